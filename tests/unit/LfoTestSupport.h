#pragma once

#include "engine/dsp/StereoComplexLFO.h"

#include <cmath>
#include <utility>
#include <vector>

namespace vn::Zorch2::test
{

/** A host play head whose position the test sets block by block. */
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

inline juce::AudioPlayHead::PositionInfo makePosition (double bpm, int sigNumerator, int sigDenominator)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { sigNumerator, sigDenominator });
    return info;
}

inline juce::AudioPlayHead::PositionInfo
    makePlayingPosition (double bpm, int sigNumerator, int sigDenominator, double ppq, int64_t timeInSamples)
{
    auto info = makePosition (bpm, sigNumerator, sigDenominator);
    info.setIsPlaying (true);
    info.setPpqPosition (ppq);
    info.setTimeInSamples (timeInSamples);
    return info;
}

/** The ideal sine the table approximates, at a position in table points. */
inline float idealSine (double tablePosition)
{
    return (float) (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * tablePosition / 4096.0));
}

/** One LFO with its companions. The smoothing filters are left at their default identity
    coefficients unless a test sets them, so that the buffer shows the raw values.
*/
struct LfoRig
{
    explicit LfoRig (float sampleRate = 48000.0f) { lfo.prepare (sampleRate); }

    struct Block
    {
        std::vector<float> left, right;
    };

    Block render (int numSamples)
    {
        if (buffer.getNumSamples() < numSamples)
            buffer.setSize (2, numSamples);

        lfo.render (hasPlayHead ? &host : nullptr, positionInfo, numSamples, tempo, buffer, smoothing, settings);

        Block block;
        block.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples);
        block.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + numSamples);
        return block;
    }

    /** The host moves on: play head and captured position both report this position. */
    void setHostPosition (const juce::AudioPlayHead::PositionInfo& position)
    {
        hasPlayHead = true;
        host.position = position;
        positionInfo = position;
    }

    StereoComplexLFO lfo;
    LfoTempoSync tempo;
    LfoSmoothing smoothing;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    FakePlayHead host;
    bool hasPlayHead = false;
    juce::AudioPlayHead::PositionInfo positionInfo;
    StereoComplexLFO::BlockSettings settings;
};

} // namespace vn::Zorch2::test

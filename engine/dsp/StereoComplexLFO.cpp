#include "engine/dsp/StereoComplexLFO.h"

#include <cmath>

namespace vn::Zorch2
{

StereoComplexLFO::StereoComplexLFO()
    : leftOscillator (std::make_unique<LfoOscillator>()),
      rightOscillator (std::make_unique<LfoOscillator>())
{
    // Both channels draw the same shared levels at the same instants.
    leftOscillator->commonRandom.setSeed (0);
    rightOscillator->commonRandom.setSeed (0);
}

int32_t StereoComplexLFO::getShapeCode (int waveformIndex) noexcept
{
    switch (waveformIndex)
    {
        case 0:
            return LfoOscillator::sineShape;
        case 1:
            return LfoOscillator::squareShape;
        case 2:
            return LfoOscillator::triangleShape;
        case 3:
            return LfoOscillator::randomShape;
        case 4:
            return LfoOscillator::risingRampShape;
        default:
            return LfoOscillator::fallingRampShape;
    }
}

void StereoComplexLFO::prepare (float sampleRate) noexcept
{
    appliedSettingsValid = false;

    leftOscillator->prepare (sampleRate);
    rightOscillator->prepare (sampleRate);
}

void StereoComplexLFO::alignToHost (const juce::AudioPlayHead::PositionInfo& positionInfo,
                                    const LfoTempoSync& tempo) noexcept
{
    if (! positionInfo.getIsPlaying())
        return;

    const auto quarterNotes = positionInfo.getPpqPosition();

    // A position that is not finite says nothing about where the host is.
    if (! quarterNotes || ! std::isfinite (*quarterNotes))
        return;

    const auto x = *quarterNotes / (double) getBeatsPerNote (tempo);
    auto cycles = (float) (x - std::floor (x));

    if (! (cycles >= 0.0f && cycles < 1.0f))
        cycles = 0.0f;

    leftOscillator->setCyclePosition (cycles);
    rightOscillator->setCyclePosition (cycles);
}

void StereoComplexLFO::render (juce::AudioPlayHead* playHead,
                               const juce::AudioPlayHead::PositionInfo& positionInfo,
                               int numSamples,
                               LfoTempoSync& tempo,
                               juce::AudioBuffer<float>& output,
                               LfoSmoothing& smoothing,
                               const BlockSettings& settings)
{
    jassert (output.getNumChannels() >= 2 && numSamples <= output.getNumSamples());
    numSamples = std::min (numSamples, output.getNumSamples());

    if (numSamples < 1)
        return;

    // Settings met block after block cost nothing: the tempo record, shape, frequency and
    // phase offset are set only when something they depend on moved. A synced LFO asks the
    // play head every block.
    const auto unchanged = ! settings.sync && appliedSettingsValid && settings == appliedSettings
                           && &tempo == appliedTempo && ! tempo.syncing && tempo.periodSeconds == appliedPeriodSeconds
                           && leftOscillator->shapeCode == appliedShapeCode;

    if (! unchanged)
    {
        const auto frequency = updateLfoTempo (tempo, playHead, settings.sync, settings.noteIndex, settings.freeRateHz);

        const auto code = getShapeCode (settings.waveformIndex);
        shape.store (code, std::memory_order_relaxed);
        leftOscillator->selectShape (code);
        rightOscillator->selectShape (code);

        leftOscillator->setFrequency (frequency);
        rightOscillator->setFrequency (frequency);

        rightOscillator->setPhaseOffset (settings.phaseOffsetPercent * 0.01f);

        if (settings.sync)
            alignToHost (positionInfo, tempo);

        appliedSettings = settings;
        appliedTempo = &tempo;
        appliedPeriodSeconds = tempo.periodSeconds;
        appliedShapeCode = leftOscillator->shapeCode;
        appliedSettingsValid = true;
    }

    const auto numChannels = std::min (output.getNumChannels(), 2);

    if (numChannels == 2)
    {
        auto* left = output.getWritePointer (0);
        auto* right = output.getWritePointer (1);

        LfoOscillator::getNextValuePairs (*leftOscillator, *rightOscillator, left, right, numSamples);
        lastLeftValue.store (left[numSamples - 1], std::memory_order_relaxed);
        lastRightValue.store (right[numSamples - 1], std::memory_order_relaxed);
        LfoSmoothingFilter::processAndClipPair (smoothing[0], smoothing[1], left, right, numSamples);
        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& oscillator = channel == 0 ? *leftOscillator : *rightOscillator;
        auto* samples = output.getWritePointer (channel);

        oscillator.getNextValues (samples, numSamples);

        (channel == 0 ? lastLeftValue : lastRightValue).store (samples[numSamples - 1], std::memory_order_relaxed);

        smoothing[(size_t) channel].processAndClip (samples, numSamples);
    }
}

} // namespace vn::Zorch2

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
    appliedKey.tempo = nullptr;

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

    applySettings (playHead, positionInfo, tempo, settings);
    renderValues (numSamples, output, smoothing);
}

void StereoComplexLFO::renderPair (juce::AudioPlayHead* playHead,
                                   const juce::AudioPlayHead::PositionInfo& positionInfo,
                                   int numSamples,
                                   StereoComplexLFO& first,
                                   const Target& firstTarget,
                                   StereoComplexLFO& second,
                                   const Target& secondTarget)
{
    const auto firstSamples = std::min (numSamples, firstTarget.output.getNumSamples());
    const auto secondSamples = std::min (numSamples, secondTarget.output.getNumSamples());
    const auto together = firstSamples == secondSamples && firstTarget.output.getNumChannels() >= 2
                          && secondTarget.output.getNumChannels() >= 2;

    if (! together)
    {
        first.render (playHead, positionInfo, numSamples, firstTarget.tempo, firstTarget.output, firstTarget.smoothing,
                      firstTarget.settings);
        second.render (playHead, positionInfo, numSamples, secondTarget.tempo, secondTarget.output,
                       secondTarget.smoothing, secondTarget.settings);
        return;
    }

    if (firstSamples < 1)
        return;

    // The two LFOs share nothing, so settling both before rendering either changes no value.
    first.applySettings (playHead, positionInfo, firstTarget.tempo, firstTarget.settings);
    second.applySettings (playHead, positionInfo, secondTarget.tempo, secondTarget.settings);

    const std::array<float*, 4> channels { firstTarget.output.getWritePointer (0),
                                           firstTarget.output.getWritePointer (1),
                                           secondTarget.output.getWritePointer (0),
                                           secondTarget.output.getWritePointer (1) };

    LfoOscillator::getNextValueGroup<4> ({ first.leftOscillator.get(), first.rightOscillator.get(),
                                           second.leftOscillator.get(), second.rightOscillator.get() },
                                         channels, firstSamples);

    first.publishLastValues (channels[0], channels[1], firstSamples);
    second.publishLastValues (channels[2], channels[3], firstSamples);

    LfoSmoothingFilter::processAndClipGroup<4> ({ &firstTarget.smoothing[0], &firstTarget.smoothing[1],
                                                  &secondTarget.smoothing[0], &secondTarget.smoothing[1] },
                                                channels, firstSamples);
}

void StereoComplexLFO::applyChangedSettings (juce::AudioPlayHead* playHead,
                                             const juce::AudioPlayHead::PositionInfo& positionInfo,
                                             LfoTempoSync& tempo,
                                             const BlockSettings& settings)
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

    appliedKey = AppliedKey::of (settings, tempo, leftOscillator->shapeCode);
}

void StereoComplexLFO::publishLastValues (const float* left, const float* right, int numSamples) noexcept
{
    lastLeftValue.store (left[numSamples - 1], std::memory_order_relaxed);
    lastRightValue.store (right[numSamples - 1], std::memory_order_relaxed);
}

void StereoComplexLFO::renderValues (int numSamples, juce::AudioBuffer<float>& output, LfoSmoothing& smoothing)
{
    const auto numChannels = std::min (output.getNumChannels(), 2);

    if (numChannels == 2)
    {
        const std::array<float*, 2> channels { output.getWritePointer (0), output.getWritePointer (1) };

        LfoOscillator::getNextValueGroup<2> ({ leftOscillator.get(), rightOscillator.get() }, channels, numSamples);
        publishLastValues (channels[0], channels[1], numSamples);
        LfoSmoothingFilter::processAndClipGroup<2> ({ &smoothing[0], &smoothing[1] }, channels, numSamples);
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

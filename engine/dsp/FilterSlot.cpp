#include "engine/dsp/FilterSlot.h"

#include "core/ApproxEqual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vn::Zorch2
{

namespace
{
    bool isRunning (const FilterBase& filter) noexcept
    {
        return filter.gain.getTargetValue() > 0.0f || filter.gain.isSmoothing();
    }

    bool haveSameBits (float a, float b) noexcept
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }

    /** values[i] *= 1 - depth * modulation[i]: moves each value linearly towards 0. */
    void reduceBy (float* values, const float* modulation, float depth, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            values[i] *= 1.0f - depth * modulation[i];
    }
} // namespace

FilterSlot::FilterSlot() = default;

template <typename Function>
void FilterSlot::forEachFilter (Function&& function)
{
    for (auto& filter : lowPass)
        function (static_cast<FilterBase&> (filter), lowPassType);

    for (auto& filter : bandPass)
        function (static_cast<FilterBase&> (filter), bandPassType);

    for (auto& filter : highPass)
        function (static_cast<FilterBase&> (filter), highPassType);

    for (auto& filter : comb)
        function (static_cast<FilterBase&> (filter), combType);
}

void FilterSlot::sizeScratchBuffers (int numSamples)
{
    numSamples = std::max (numSamples, 0);

    // Blocks mostly come at one length: only a new one needs the buffers resized.
    if (numSamples == scratchBufferLength)
        return;

    frequencyBuffer.setSize (numChannels, numSamples, false, false, true);
    resonanceBuffer.setSize (numChannels, numSamples, false, false, true);
    scratchBufferLength = numSamples;
    frequencyHeld = resonanceHeld = {};
}

void FilterSlot::prepare (double newSampleRate, int maximumBlockSize)
{
    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;

        if (const float setting = frequency.load(); std::isfinite (setting))
            smoothedFrequency.setTargetValue (setting);

        if (const float setting = resonance.load(); std::isfinite (setting))
            smoothedResonance.setTargetValue (setting);

        smoothedFrequency.reset (sampleRate, 0.01);
        smoothedResonance.reset (sampleRate, 0.01);

        // Strictly below half the rate: the state-variable filter rejects a cutoff at Nyquist.
        maximumCutoff = std::nextafter ((float) sampleRate * 0.5f, 0.0f);
    }

    sizeScratchBuffers (maximumBlockSize);

    // The gains jump to their targets: whether any stage runs is to be seen again.
    idle = false;
    fading = true;

    forEachFilter ([this, maximumBlockSize] (FilterBase& filter, int) {
        // The single-precision 10 ms gives 440 samples at 44.1 kHz and 479 at 48 kHz.
        filter.gain.reset (sampleRate, (double) 0.01f);
        filter.prepare ((float) sampleRate, maximumBlockSize);
    });
}

void FilterSlot::reset()
{
    forEachFilter ([] (FilterBase& filter, int) { filter.reset(); });
}

void FilterSlot::fillFromSmoother (juce::SmoothedValue<float>& smoother,
                                   juce::AudioBuffer<float>& destination,
                                   HeldValue& held,
                                   int numSamples)
{
    auto* first = destination.getWritePointer (0);
    auto* second = destination.getWritePointer (1);

    if (smoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            first[i] = second[i] = smoother.getNextValue();

        held = {};
        return;
    }

    // A settled value the buffer already holds (to the bit) needs no writing again.
    const auto value = smoother.getTargetValue();

    if (held.length >= numSamples && haveSameBits (held.value, value))
        return;

    // A plain loop: the vector library's set-up outweighs a short block.
    for (int i = 0; i < numSamples; ++i)
        first[i] = second[i] = value;

    held = { value, numSamples };
}

template <typename Ladder>
void FilterSlot::runLadderStage (std::array<Ladder, numChannels>& filters,
                                 juce::AudioBuffer<float>& block,
                                 int channels,
                                 int numSamples)
{
    // The ladders take both channels at once; each channel's filter is a long serial chain.
    if (channels == numChannels)
        Ladder::processStereo (filters, block.getArrayOfWritePointers(), frequencyBuffer.getArrayOfReadPointers(),
                               resonanceBuffer.getArrayOfReadPointers(), minimumCutoff, maximumCutoff, numSamples);
    else
        runStage (filters, block, channels, numSamples);
}

template <typename Filter>
void FilterSlot::runStage (std::array<Filter, numChannels>& filters,
                           juce::AudioBuffer<float>& block,
                           int channels,
                           int numSamples)
{
    // Sample by sample with the channels side by side, so that their chains overlap.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            auto& filter = filters[(size_t) channel];
            float cutoff = frequencyBuffer.getReadPointer (channel)[i];

            if (cutoff < minimumCutoff)
                cutoff = minimumCutoff;

            if (cutoff > maximumCutoff)
                cutoff = maximumCutoff;

            // A value that is not a number is ignored by the filters: they keep their last one.
            filter.setFrequency (cutoff, false);
            filter.setResonance (resonanceBuffer.getReadPointer (channel)[i]);

            auto& sample = block.getWritePointer (channel)[i];
            const float x = sample;
            const float g = filter.gain.getNextValue();
            sample = g * filter.processSample (x) + (1.0f - g) * x;
        }
    }
}

void FilterSlot::processAwake (juce::AudioBuffer<float>& block,
                               const juce::AudioBuffer<float>& frequencyModulation,
                               const juce::AudioBuffer<float>& resonanceModulation,
                               float frequencyModulationDepth,
                               float resonanceModulationDepth)
{
    const bool isActive = active.load (std::memory_order_relaxed);
    const int selectedType = type.load (std::memory_order_relaxed);

    // Only this sets the crossfade targets: the same choice as last time leaves them as they are.
    if (isActive != targetsActive || selectedType != targetsType)
    {
        targetsActive = isActive;
        targetsType = selectedType;
        idle = false;
        fading = true;

        forEachFilter ([isActive, selectedType] (FilterBase& filter, int code) {
            setTargetIfChanged (filter.gain, isActive && selectedType == code ? 1.0f : 0.0f);
        });
    }

    // Every gain settled at 0 stays there until the targets change or a prepare.
    if (idle)
        return;

    // With no gain moving and the targets as they were, the same stages run as last time.
    if (fading)
    {
        runningStages =
            (isRunning (lowPass[0]) ? 1u << lowPassType : 0u) | (isRunning (bandPass[0]) ? 1u << bandPassType : 0u)
            | (isRunning (highPass[0]) ? 1u << highPassType : 0u) | (isRunning (comb[0]) ? 1u << combType : 0u);

        fading = lowPass[0].gain.isSmoothing() || bandPass[0].gain.isSmoothing() || highPass[0].gain.isSmoothing()
                 || comb[0].gain.isSmoothing();
    }

    if (runningStages == 0)
    {
        idle = true;
        return;
    }

    // Only a slot at work reads its scratch buffers.
    const int numSamples = block.getNumSamples();

    if (numSamples != scratchBufferLength)
        sizeScratchBuffers (numSamples);

    const float frequencySetting = frequency.load();
    const float resonanceSetting = resonance.load();

    if (! holdsSettled (frequencySetting, resonanceSetting, frequencyModulationDepth, resonanceModulationDepth,
                        numSamples))
        updateCutoffsAndResonances (frequencySetting, resonanceSetting, frequencyModulation, resonanceModulation,
                                    frequencyModulationDepth, resonanceModulationDepth, numSamples);

    const int channels = std::min (numChannels, block.getNumChannels());

    if (channels < 1 || numSamples < 1)
        return;

    // A stage faded out costs only this test.
    if ((runningStages & (1u << lowPassType)) != 0)
        runLadderStage (lowPass, block, channels, numSamples);

    if ((runningStages & (1u << highPassType)) != 0)
        runLadderStage (highPass, block, channels, numSamples);

    if ((runningStages & (1u << bandPassType)) != 0)
        runStage (bandPass, block, channels, numSamples);

    if ((runningStages & (1u << combType)) != 0)
        runStage (comb, block, channels, numSamples);
}

bool FilterSlot::holdsSettled (float frequencySetting,
                               float resonanceSetting,
                               float frequencyModulationDepth,
                               float resonanceModulationDepth,
                               int numSamples) const noexcept
{
    // A held value came from a settled smoother's target, which only ever takes finite settings.
    // Only a depth of +0 counts as none here: any other takes the full path, which handles every value.
    return haveSameBits (frequencyModulationDepth, 0.0f) && haveSameBits (resonanceModulationDepth, 0.0f)
           && ! smoothedFrequency.isSmoothing() && ! smoothedResonance.isSmoothing()
           && frequencyHeld.length >= numSamples && resonanceHeld.length >= numSamples
           && haveSameBits (frequencyHeld.value, frequencySetting)
           && haveSameBits (resonanceHeld.value, resonanceSetting);
}

void FilterSlot::updateCutoffsAndResonances (float frequencySetting,
                                             float resonanceSetting,
                                             const juce::AudioBuffer<float>& frequencyModulation,
                                             const juce::AudioBuffer<float>& resonanceModulation,
                                             float frequencyModulationDepth,
                                             float resonanceModulationDepth,
                                             int numSamples)
{
    // Cutoff. With modulation the smoothed value is the distance above the 20 Hz floor.
    if (std::isfinite (frequencySetting))
    {
        const float target = frequencyModulationDepth != 0.0f ? frequencySetting - minimumCutoff : frequencySetting;

        if (std::abs (target - smoothedFrequency.getTargetValue()) <= 1.0f)
        {
            // A change of at most 1 Hz applies at once; a ramp under way runs to its end (its
            // target is within 1 Hz) and a later block snaps to the setting.
            if (! smoothedFrequency.isSmoothing())
                smoothedFrequency.setCurrentAndTargetValue (target);
        }
        else
        {
            smoothedFrequency.setTargetValue (target);
        }
    }

    fillFromSmoother (smoothedFrequency, frequencyBuffer, frequencyHeld, numSamples);

    if (frequencyModulationDepth != 0.0f)
    {
        frequencyHeld = {};

        const int modulated = std::min (numSamples, frequencyModulation.getNumSamples());

        for (int channel = 0; channel < std::min (numChannels, frequencyModulation.getNumChannels()); ++channel)
        {
            auto* cutoffs = frequencyBuffer.getWritePointer (channel);
            reduceBy (cutoffs, frequencyModulation.getReadPointer (channel), frequencyModulationDepth, modulated);

            for (int i = 0; i < modulated; ++i)
                cutoffs[i] += minimumCutoff;
        }
    }

    // Resonance: only ever reduced by modulation.
    if (std::isfinite (resonanceSetting))
        setTargetIfChanged (smoothedResonance, resonanceSetting);

    fillFromSmoother (smoothedResonance, resonanceBuffer, resonanceHeld, numSamples);

    if (resonanceModulationDepth != 0.0f)
    {
        resonanceHeld = {};

        const int modulated = std::min (numSamples, resonanceModulation.getNumSamples());

        for (int channel = 0; channel < std::min (numChannels, resonanceModulation.getNumChannels()); ++channel)
            reduceBy (resonanceBuffer.getWritePointer (channel), resonanceModulation.getReadPointer (channel),
                      resonanceModulationDepth, modulated);
    }
}

} // namespace vn::Zorch2

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vn::Zorch2
{

/** What juce::AudioBuffer::applyGain does to a channel that holds samples: nothing at a gain of
    1, silence at 0, else the product; in a plain loop, without the vector library's set-up.
*/
inline void applySettledGain (float* samples, float gain, int numSamples) noexcept
{
    if (gain == 1.0f)
        return;

    if (gain == 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.0f;

        return;
    }

    for (int i = 0; i < numSamples; ++i)
        samples[i] *= gain;
}

/** What juce::SmoothedValue::applyGain does to a buffer, with the settled case in plain loops:
    a short block cannot carry the vector library's set-up for every channel.
*/
inline void applyGain (juce::SmoothedValue<float>& gain, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (gain.isSmoothing())
    {
        gain.applyGain (buffer, numSamples);
        return;
    }

    // A buffer marked clear is left alone, as JUCE leaves it.
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        applySettledGain (buffer.getWritePointer (channel), gain.getTargetValue(), numSamples);
}

/** The same on channels given by their pointers, which hold samples. */
inline void applyGain (juce::SmoothedValue<float>& gain, float* const* channels, int numChannels, int numSamples)
{
    if (gain.isSmoothing())
    {
        juce::AudioBuffer<float> view (channels, numChannels, numSamples);
        gain.applyGain (view, numSamples);
        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        applySettledGain (channels[channel], gain.getTargetValue(), numSamples);
}

} // namespace vn::Zorch2

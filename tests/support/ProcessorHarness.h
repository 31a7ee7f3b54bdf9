#pragma once

#include "engine/PluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vn::test
{

/** A product processor set to a neutral chain (nothing but the fixed latency acting on the
    wet path, both levels at 0 dB), with helpers to set parameters in their own units and to
    push audio through it the way a host does.
*/
class ProcessorHarness
{
public:
    ProcessorHarness()
    {
        set ("dry", 0.0f);
        set ("wet", 0.0f);
        set ("filterEnabled", 0.0f);
        set ("compEnabled", 0.0f);
    }

    /** Sets a parameter to a plain value (dB, %, Hz, choice index, 0/1). */
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void prepare (int maximumBlockSize, double sampleRate = 48000.0)
    {
        processor.prepareToPlay (sampleRate, maximumBlockSize);
    }

    /** Lets the drive's start-up ramps settle on silence. */
    void settle (int numSamples = 2048, int blockSize = 256)
    {
        std::vector<float> silence ((size_t) numSamples, 0.0f);
        process (silence, silence, blockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Processes two channels in blocks of at most blockSize samples, in place. */
    void process (std::vector<float>& left, std::vector<float>& right, int blockSize)
    {
        const auto total = (int) left.size();

        for (int start = 0; start < total; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, total - start);
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> block (channels, 2, length);
            processBlock (block);
        }
    }

    /** Processes the same signal on both channels and returns the left output. */
    std::vector<float> processMono (const std::vector<float>& input, int blockSize)
    {
        auto left = input, right = input;
        process (left, right, blockSize);
        return left;
    }

    Zorch2::PluginAudioProcessor processor;
};

inline std::vector<float> impulse (int length, int position = 0)
{
    std::vector<float> samples ((size_t) length, 0.0f);
    samples[(size_t) position] = 1.0f;
    return samples;
}

inline std::vector<float> sine (int length, double cyclesPerSample, float amplitude = 0.5f)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i);
    return samples;
}

} // namespace vn::test

// What the host tells the plug-in about its transport on the audio thread: tempo, time
// signature, positions and play state of each block (any of them missing, or no play head at
// all), the block lengths it sends, its automation and, now and then, a new sample rate and
// block size.

#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <iterator>

namespace
{
constexpr int largestPreparedBlock = 1024;

struct FuzzedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

// A value that is often ordinary and sometimes anything at all (NaN and infinities included).
double anyDouble (FuzzedDataProvider& input, double ordinaryLow, double ordinaryHigh)
{
    return input.ConsumeBool() ? input.ConsumeFloatingPointInRange (ordinaryLow, ordinaryHigh)
                               : input.ConsumeFloatingPoint<double>();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> positionFrom (FuzzedDataProvider& input)
{
    if (input.ConsumeBool())
        return {};

    juce::AudioPlayHead::PositionInfo info;

    if (input.ConsumeBool())
        info.setBpm (anyDouble (input, 1.0, 999.0));
    if (input.ConsumeBool())
        info.setTimeSignature (
            juce::AudioPlayHead::TimeSignature { input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>() });
    if (input.ConsumeBool())
        info.setPpqPosition (anyDouble (input, -16.0, 1.0e6));
    if (input.ConsumeBool())
        info.setPpqPositionOfLastBarStart (anyDouble (input, -16.0, 1.0e6));
    if (input.ConsumeBool())
        info.setTimeInSamples (input.ConsumeIntegral<juce::int64>());
    if (input.ConsumeBool())
        info.setTimeInSeconds (anyDouble (input, -1.0, 1.0e5));
    if (input.ConsumeBool())
        info.setLoopPoints (
            juce::AudioPlayHead::LoopPoints { anyDouble (input, 0.0, 64.0), anyDouble (input, 0.0, 64.0) });

    info.setIsPlaying (input.ConsumeBool());
    info.setIsLooping (input.ConsumeBool());
    info.setIsRecording (input.ConsumeBool());
    return info;
}

double sampleRateFrom (FuzzedDataProvider& input)
{
    static constexpr double common[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 8000.0, 22050.0 };

    if (input.ConsumeBool())
        return common[input.ConsumeIntegralInRange<size_t> (0, std::size (common) - 1)];

    return input.ConsumeFloatingPointInRange (1.0, 768000.0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = vn::fuzz::sharedProcessor();
    static FuzzedPlayHead playHead;
    static int preparedBlock = 256;
    static juce::AudioBuffer<float> buffer (2, largestPreparedBlock * 2);

    FuzzedDataProvider input (data, size);

    if (input.ConsumeBool())
    {
        preparedBlock = input.ConsumeIntegralInRange (1, largestPreparedBlock);
        processor.prepareToPlay (sampleRateFrom (input), preparedBlock);
    }

    // The settings that decide what the transport drives: LFO sync, note values, modulation.
    for (const auto* id : { "lfo0SyncOrFree", "lfo1SyncOrFree", "driveModDepth", "crushModDepth", "downsampModDepth",
                            "filterFreqModDepth", "filterResModDepth", "lfo0SyncedPeriod", "lfo1SyncedPeriod",
                            "lfo0Waveform", "lfo1Waveform", "lfo0PhaseDiff", "oversampling", "compEnabled" })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (input.ConsumeProbability<float>());

    // A host's automation, normalised values out of range and NaN included.
    for (int i = input.ConsumeIntegralInRange (0, 4); --i >= 0;)
        if (auto* parameter =
                processor.getParameters()[input.ConsumeIntegralInRange (0, processor.getParameters().size() - 1)])
            parameter->setValue (input.ConsumeBool() ? input.ConsumeProbability<float>()
                                                     : input.ConsumeFloatingPoint<float>());

    const auto withPlayHead = input.ConsumeBool();
    processor.setPlayHead (withPlayHead ? &playHead : nullptr);

    juce::MidiBuffer midi;
    juce::Random noise (1);

    for (int block = input.ConsumeIntegralInRange (1, 8); --block >= 0 && input.remaining_bytes() > 0;)
    {
        playHead.position = positionFrom (input);

        // Mostly within the announced size; hosts also send empty and larger blocks.
        const auto length = input.ConsumeBool() ? input.ConsumeIntegralInRange (0, preparedBlock)
                                                : input.ConsumeIntegralInRange (0, 2 * preparedBlock);
        juce::AudioBuffer<float> audio (buffer.getArrayOfWritePointers(), 2, 0, length);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, 2.0f * noise.nextFloat() - 1.0f);

        processor.processBlock (audio, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                if (const auto sample = audio.getSample (channel, i); ! (std::abs (sample) <= 4.0f))
                    vn::fuzz::fail ("output sample " + juce::String (sample) + " at " + juce::String (i) + " of "
                                    + juce::String (length));
    }

    processor.setPlayHead (nullptr);
    vn::fuzz::pumpMessages();
    return 0;
}

// The processor as JUCE's wrappers hand it audio. Blocks longer than the prepared maximum
// break the VST3 contract (the host-level stress test keeps to it), but JUCE's LV2 and
// standalone wrappers pass on whatever the host sends, so the processor must take them: here
// up to four times the maximum, with every parameter automated at random, bad input samples
// and bypass.

#include "HostileInput.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace vn::test;

TEST (ProcessorStress, OutputStaysSafeWithBlocksBeyondThePreparedMaximum)
{
    const ScopedCleanSettings settings;
    auto processor = makeProcessor();
    // A fixed seed gives the same lengths, values and samples in every run, so a failing block can
    // be reproduced.
    juce::Random random (424242);

    // The rounds go from a maximum of a single sample at 8 kHz to 1024 samples, with 17 as a size
    // that is no power of two. Long blocks get fewer repeats to keep the running time down.
    const struct
    {
        double sampleRate;
        int maximumBlock, numBlocks;
        bool monoInput;
    } rounds[] = {
        { 44100.0, 64, 40, false }, { 8000.0, 1, 80, false },    { 384000.0, 512, 8, false },
        { 22050.0, 17, 40, true },  { 96000.0, 256, 16, false }, { 48000.0, 1024, 6, true },
    };

    juce::MidiBuffer midi;

    for (const auto& round : rounds)
    {
        // The order matters: the bus layout is changed while the processor is released, and the
        // rate and block size are stored before prepareToPlay, which does not store them itself.
        processor->releaseResources();
        const auto input = round.monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor->setBusesLayout ({ { input }, { juce::AudioChannelSet::stereo() } }));

        processor->setRateAndBufferSizeDetails (round.sampleRate, round.maximumBlock);
        processor->prepareToPlay (round.sampleRate, round.maximumBlock);

        // Two channels are needed even with mono input, because the output is stereo and shares
        // the buffer.
        juce::AudioBuffer<float> buffer (2, 4 * round.maximumBlock);

        for (int block = 0; block < round.numBlocks; ++block)
        {
            const auto longest = 4 * round.maximumBlock;
            // One block in four takes an extreme length, either 0 or the full four times maximum;
            // the rest are spread over the whole range. With a maximum of 64 that means 0 or 256,
            // otherwise anything from 0 to 256.
            const auto length = random.nextInt (4) == 0 ? random.nextInt (2) * longest : random.nextInt (longest + 1);

            for (auto* parameter : processor->getParameters())
            {
                // About a quarter of the values come from parsing random text, so getValueForText
                // is fed nonsense and its result goes straight into the parameter.
                const auto value = random.nextInt (4) == 0 ? parameter->getValueForText (randomText (random))
                                                           : randomNormalised (random);
                parameter->setValueNotifyingHost (value);
            }

            if (random.nextInt (30) == 0)
                processor->reset();

            fillInput (buffer, length, random);
            // Refers to the first length samples of buffer without copying, so the output
            // overwrites the input in place.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

            const auto bypassed = random.nextInt (5) == 0;

            if (bypassed)
                processor->processBlockBypassed (view, midi);
            else
                processor->processBlock (view, midi);

            ASSERT_TRUE (outputIsSafe (view, length, bypassed))
                << "at " << round.sampleRate << " Hz, block " << block << " of " << length << " samples (maximum "
                << round.maximumBlock << ")";
        }
    }
}

TEST (ProcessorStress, HugeInputSamplesLeaveNoTraceInTheChain)
{
    const ScopedCleanSettings settings;
    juce::MidiBuffer midi;

    // Near the float range, the oversampling filters once summed to infinity and the drive
    // shaper was handed NaN; a state keeping it would stay silent.
    for (const auto* oversampling : { "off", "x2", "x8" })
    {
        // A new processor for each setting, so nothing left in the filters by one round can help
        // or harm the next.
        auto processor = makeProcessor();
        auto& choice = parameter (*processor, "oversampling");
        choice.setValueNotifyingHost (choice.getValueForText (oversampling));
        setPlain (*processor, "driveCharacter", 83.0f);
        setPlain (*processor, "compEnabled", 1.0f);
        processor->prepareToPlay (44100.0, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        // Flipping the sign at every sample gives the fastest swing there is between the two ends
        // of the float range.
        for (int i = 0; i < 64; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, (i % 2 == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max());

        processor->processBlock (buffer, midi);
        ASSERT_TRUE (outputIsSafe (buffer, 64)) << oversampling;

        // Overwritten by each block, so only the last one is judged. The chain thus gets 100
        // blocks of 64 samples, about 145 ms at 44.1 kHz, to recover.
        auto level = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            // The phase counts on across blocks, so the sine has no jumps at their borders. Its
            // own RMS is about 0.35, far above the 0.01 that tells sound from silence.
            for (int i = 0; i < 64; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.5f * std::sin ((float) (block * 64 + i) * 0.05f));

            processor->processBlock (buffer, midi);
            level = buffer.getRMSLevel (0, 0, 64);
        }

        EXPECT_GT (level, 0.01f) << oversampling;
    }
}

TEST (ProcessorStress, BlocksBeforeAnyPreparationPassUntouched)
{
    const ScopedCleanSettings settings;
    auto processor = makeProcessor();
    // Switched on so that any processing would alter the samples; the comparison below is exact
    // and has no tolerance.
    setPlain (*processor, "compEnabled", 1.0f);
    setPlain (*processor, "compPhat", 1.0f);

    for (const auto numSamples : { 1, 512, 4096 })
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.3f * std::sin (0.01f * (float) (i + channel)));
        // AudioBuffer copies its samples, so this keeps the input while processBlock works in
        // place.
        const auto input = buffer;

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i)) << numSamples;
    }
}

/*
 * Holds the oversampler to JUCE's own oversampling as a reference, sample for sample and without a
 * tolerance. Both get the same noise in the same blocks, go up, have the raised samples bent in
 * the same way and come back down. The filters carry their state from block to block, so the
 * blocks must run in order through the same pair of objects, and one differing state would show in
 * later samples.
 */
#include "engine/dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vn::Zorch2::Oversampler;

namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

// Two channels, the polyphase IIR half-band filters, not at maximum quality, with the latency
// brought to a whole number of samples. Each stage doubles the rate, so three stages give a factor
// of 8.
std::unique_ptr<JuceOversampling> makeReference (int numStages)
{
    return std::make_unique<JuceOversampling> (2, (size_t) numStages, JuceOversampling::filterHalfBandPolyphaseIIR,
                                               false, true);
}

/** Noise with a quiet stretch and a silent one, so that the states also pass near zero. */
juce::AudioBuffer<float> testSignal (int numChannels, int length)
{
    juce::AudioBuffer<float> signal (numChannels, length);
    // The fixed seed gives the same noise on each call, while the second channel continues the
    // sequence and so differs from the first.
    juce::Random random (11);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
        {
            // For 64 samples, indices 0 to 31 are loud, 32 to 47 are at 1e-7 and 48 to 63 are
            // silent.
            const auto level = i < length / 2 ? 0.8f : (i < 3 * length / 4 ? 1.0e-7f : 0.0f);
            signal.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));
        }

    return signal;
}

/** What the drive does between the two directions: anything that changes the samples. */
void bend (juce::dsp::AudioBlock<float> block)
{
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            auto& x = block.getChannelPointer (channel)[i];
            // The offset depends on the channel, so even silent input leaves channel 1 at 0.01 and
            // channel 0 at 0.
            x = std::tanh (3.0f * x) + 0.01f * (float) channel;
        }
}

/** Runs the signal through both in blocks of the given lengths, expecting identical samples. */
void expectSameAsJuce (int numStages, int numChannels, const std::vector<int>& blockLengths)
{
    Oversampler oversampler (numStages);
    auto reference = makeReference (numStages);
    // 128 is the longest block in the lists below; both sides must be told the maximum before they
    // process.
    oversampler.initProcessing (128);
    reference->initProcessing (128);

    EXPECT_TRUE (oversampler.hasStereoPath()) << "JUCE's design has the expected sections";
    ASSERT_EQ (oversampler.getLatencyInSamples(), reference->getLatencyInSamples());
    EXPECT_EQ (oversampler.getFilterLatency() + oversampler.getFractionalDelay(), reference->getLatencyInSamples());

    const auto factor = 1 << numStages;
    int total = 0;
    for (auto length : blockLengths)
        total += length;

    const auto input = testSignal (numChannels, total);
    auto ours = input, theirs = input;
    int start = 0;

    for (auto length : blockLengths)
    {
        // The blocks are views of the two buffers, so the way down overwrites the input with the
        // result that is compared at the end.
        juce::dsp::AudioBlock<float> oursBlock (ours), theirsBlock (theirs);
        auto oursPart = oursBlock.getSubBlock ((size_t) start, (size_t) length);
        auto theirsPart = theirsBlock.getSubBlock ((size_t) start, (size_t) length);

        auto oursUp = oversampler.processSamplesUp (oursPart);
        auto theirsUp = reference->processSamplesUp (theirsPart);

        ASSERT_EQ (oursUp.getNumSamples(), (size_t) (length * factor));
        ASSERT_EQ (theirsUp.getNumSamples(), (size_t) (length * factor));

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length * factor; ++i)
                ASSERT_EQ (oursUp.getSample (channel, i), theirsUp.getSample (channel, i))
                    << "up, stages " << numStages << ", channel " << channel << ", sample " << start * factor + i;

        // Bends as many channels as the input has, so that a mono run leaves any further channel
        // of the raised block alone.
        bend (oursUp.getSubsetChannelBlock (0, (size_t) numChannels));
        bend (theirsUp.getSubsetChannelBlock (0, (size_t) numChannels));

        oversampler.processSamplesDown (oursPart);
        reference->processSamplesDown (theirsPart);
        start += length;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (ours.getSample (channel, i), theirs.getSample (channel, i))
                << "down, stages " << numStages << ", channel " << channel << ", sample " << i;
}
} // namespace

TEST (Oversampler, StereoGivesJucesSamplesAtEveryFactor)
{
    // Odd, single-sample and empty blocks stand between full ones. They add up to 1239 samples, so
    // the quiet stretch starts at index 619 and the silence at 929.
    const std::vector<int> lengths { 128, 17, 1, 0, 100, 128, 64, 128, 128, 33, 128, 128, 128, 128 };

    for (int numStages = 1; numStages <= 3; ++numStages)
        expectSameAsJuce (numStages, 2, lengths);
}

TEST (Oversampler, MonoBlocksGiveJucesSamples)
{
    for (int numStages = 1; numStages <= 3; ++numStages)
        expectSameAsJuce (numStages, 1, { 128, 7, 128, 128, 128 });
}

TEST (Oversampler, StartsAfreshAfterResetLikeJuce)
{
    Oversampler oversampler (3);
    auto reference = makeReference (3);
    oversampler.initProcessing (64);
    reference->initProcessing (64);

    auto ours = testSignal (2, 64);
    auto theirs = ours;

    // The second pass takes the first one's output as its input, so state left over after the
    // reset on one side alone would make the results differ.
    const auto twiceWithResetBetween = [] (auto& processor, juce::AudioBuffer<float>& buffer) {
        juce::dsp::AudioBlock<float> block (buffer);
        processor.processSamplesUp (block);
        processor.processSamplesDown (block);
        processor.reset();
        processor.processSamplesUp (block);
        processor.processSamplesDown (block);
    };

    twiceWithResetBetween (oversampler, ours);
    twiceWithResetBetween (*reference, theirs);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (ours.getSample (channel, i), theirs.getSample (channel, i)) << channel << ", " << i;
}

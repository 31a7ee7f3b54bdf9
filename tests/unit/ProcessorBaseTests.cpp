/*
 * Exercises the plug-in base class through a tiny product that adds no processing: the bypassed
 * path, the reporting of latency, the hand-over of restored state and the creation of the bank
 * folders. Each test declares its temporary folder before the processor, so the folder outlives
 * everything that points into it. The bypass tests prepare the processor, report a latency, push
 * blocks through processBlockBypassed in place and compare the result with the input shifted by
 * that latency. The product's two public fields link the base to the tests: one bounds the delay,
 * the other counts the restored states handed over.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace vn::test;

namespace
{

/** The smallest product: one parameter, latency set by the test, no processing. */
class MinimalProcessor : public vn::pluginCore::PluginProcessor
{
public:
    // The output is stereo either way; monoInput changes the input bus alone. The initial preset's
    // path lies inside the factory folder, but nothing here writes that file.
    MinimalProcessor (bool monoInput, const juce::File& banks)
        : PluginProcessor (
            BusesProperties()
                .withInput ("Input", monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)
                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
            makeLayout(),
            banks.getChildFile ("factory"),
            banks.getChildFile ("user"),
            banks.getChildFile ("designer"),
            banks.getChildFile ("factory/Init.vnpreset"),
            ".vnpreset",
            {},
            {})
    {}

    // Static because it supplies an argument to the base constructor, which runs before this
    // object's own members exist.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (
            std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        return layout;
    }

    juce::String getReleaseNotesUrl() const override { return "https://example.invalid/notes"; }
    juce::String getProductPageUrl() const override { return "https://example.invalid/product"; }
    void prepareDsp (double, int) override {}
    // The same bound whatever the spec. It limits how far the bypassed path can delay: with 8
    // here, a reported latency of 20 still delays by 8.
    int getMaximumLatencySamples (const juce::dsp::ProcessSpec&) override { return maximumLatency; }
    void processDsp (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    vn::pluginCore::PluginEditor* createPluginEditor() override { return nullptr; }
    // Counts instead of acting, so a test can tell a missing hand-over from a repeated one.
    void handleStateRestored() override { ++restoredCalls; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }

    int maximumLatency = 8;
    int restoredCalls = 0;
};

// Names for the constructor's monoInput argument, which is why stereo is the false one.
constexpr bool stereo = false, monoToStereo = true;

/** Steps of 0.25 from 0.25 on the left, a constant on the right. */
juce::AudioBuffer<float> ramp (int numSamples, float rightValue)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // Multiples of 0.25 are exact in a float, and no sample is zero, so the silence a delay
        // puts in front cannot be mistaken for signal.
        buffer.setSample (0, i, 0.25f * (float) (i + 1));
        buffer.setSample (1, i, rightValue);
    }
    return buffer;
}

} // namespace

TEST (ProcessorBase, BypassDelaysByTheReportedLatencyUpToTheLinesCapacity)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (stereo, banks.get());
    processor.prepareToPlay (48000.0, 16);

    struct Case
    {
        int latency, expectedDelay;
    };

    // No delay, a delay within the line, and one beyond its capacity of 8.
    for (const auto& c : { Case { 0, 0 }, Case { 3, 3 }, Case { 20, 8 } })
    {
        processor.prepareToPlay (48000.0, 16); // clears the line
        processor.reportLatency (c.latency);

        auto buffer = ramp (16, 0.0f);
        juce::MidiBuffer midi;
        processor.processBlockBypassed (buffer, midi);

        // With latency 3, samples 0 to 2 are silent and sample 3 holds the ramp's first value,
        // 0.25 * (3 + 1 - 3) = 0.25. With latency 20 the same value appears at sample 8.
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (0, i),
                             i < c.expectedDelay ? 0.0f : 0.25f * (float) (i + 1 - c.expectedDelay))
                << "latency " << c.latency << " sample " << i;
    }
}

// Telling the host takes locks and posts messages, which the audio thread must not: from there
// the bypassed path and the latency a host reads follow at once, and the host hears of the change
// from the message thread.
TEST (ProcessorBase, LatencyReportedOnTheAudioThreadReachesTheHostFromTheMessageThread)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other kinds of change are left out, so the size of heard is the number of latency
            // notices.
            if (details.latencyChanged)
                heard.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
        }

        std::vector<bool> heard; // per notice: whether it came on the message thread
    };

    const ScopedTempFolder banks;
    MinimalProcessor processor (stereo, banks.get());
    processor.prepareToPlay (48000.0, 8);
    LatencyListener host;
    // Added only after the preparation, so that notices sent while preparing are not in the count.
    processor.addListener (&host);
    processor.reportLatency (1);
    ASSERT_EQ (processor.getLatencySamples(), 1);
    ASSERT_EQ (host.heard, std::vector<bool> { true }) << "the message thread tells the host at once";

    // Any thread other than the message thread serves as the audio thread here. It reports 3 after
    // the 1 reported above, so there is a change to pass on.
    std::thread audio ([&] {
        processor.reportLatency (3);
        EXPECT_EQ (processor.getLatencySamples(), 3) << "a host reads the new latency at once";
    });
    audio.join();
    EXPECT_EQ (processor.getLatencySamples(), 3);

    // The bypassed path already delays by the new latency: an impulse comes out 3 samples later.
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 1.0f);

    // The test itself runs on the message thread, so a posted notice can arrive only while it
    // serves the message loop. The wait ends with the second notice or at the deadline.
    EXPECT_TRUE (pollUntil ([&] { return host.heard.size() == 2; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (host.heard, (std::vector<bool> { true, true })) << "not told from the audio thread";
    // The listener is declared after the processor and is destroyed first; the processor must not
    // keep a pointer to it.
    processor.removeListener (&host);
}

// Bits are compared through memcmp because == would accept 0 for -0, and the smallest denormals
// show whether anything flushes them to zero.
TEST (ProcessorBase, BypassPassesEveryFiniteSampleBitForBitAndSilencesOnlyNonFiniteOnes)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (stereo, banks.get());
    processor.prepareToPlay (48000.0, 8);
    processor.reportLatency (2);

    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto largest = std::numeric_limits<float>::max();
    constexpr auto denormal = std::numeric_limits<float>::denorm_min();

    // Peaks far above full scale are legitimate in a floating-point session.
    const float input[] = { 1.0e30f, -7.0f, nan,       inf,  -inf,        largest,   -largest, denormal,
                            -0.0f,   4.5f,  -denormal, 0.1f, 123456.789f, -1.0e-30f, 16.0f,    3.0f };
    constexpr int blockSize = 8, numBlocks = 2, latency = 2;

    std::vector<float> output;
    juce::MidiBuffer midi;

    // One silent block more than the input fills: with a latency of 2, the last two input samples
    // only come out in that third block.
    for (int block = 0; block < numBlocks + 1; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();

        for (int i = 0; i < blockSize && block < numBlocks; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, input[block * blockSize + i]);

        processor.processBlockBypassed (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            // Both channels got the same input, so they must agree to the bit; after that,
            // collecting the left one is enough.
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (0, i), buffer.getReadPointer (1, i), sizeof (float)), 0);
            output.push_back (buffer.getSample (0, i));
        }
    }

    for (size_t i = 0; i < std::size (input); ++i)
    {
        // Input sample i is found at output i + 2. The highest index read is 15 + 2 = 17, well
        // inside the 24 samples collected.
        const auto expected = std::isfinite (input[i]) ? input[i] : 0.0f;
        EXPECT_EQ (std::memcmp (&output[i + latency], &expected, sizeof (float)), 0)
            << "sample " << i << ": " << output[i + latency] << " instead of " << expected;
    }

    // Before the first input sample comes the silence the line held after preparation.
    EXPECT_EQ (output[0], 0.0f);
    EXPECT_EQ (output[1], 0.0f);
}

// Without prepareToPlay even the right channel's constant has to come back exactly as it went in.
TEST (ProcessorBase, AnUnpreparedBypassLeavesTheAudioUntouched)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (stereo, banks.get());

    auto buffer = ramp (16, 0.5f);
    // A second, equal buffer, since the bypass works in place and overwrites the first.
    const auto before = ramp (16, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (buffer.getSample (channel, i), before.getSample (channel, i));
}

TEST (ProcessorBase, BypassWithAMonoInputFillsTheSecondOutputLikeProcessing)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (monoToStereo, banks.get());
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    processor.prepareToPlay (48000.0, 16);
    processor.reportLatency (2);

    auto buffer = ramp (16, 99.0f); // the second channel holds whatever the host left there
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 16; ++i)
    {
        // Sample 2 is the ramp's first value, 0.25 * (2 - 1) = 0.25, on both channels; a 99
        // anywhere on the right would be the host's leftover coming through.
        const auto expected = i < 2 ? 0.0f : 0.25f * (float) (i - 1);
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), expected);
    }
}

TEST (ProcessorBase, EachAppliedStateIsHandedToTheAudioThreadOnce)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (stereo, banks.get());
    processor.loadDefaultPreset();
    processor.prepareToPlay (48000.0, 16);

    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;

    processor.processBlock (buffer, midi);
    // Loading the default preset and preparing must leave no hand-over waiting for the first
    // block.
    EXPECT_EQ (processor.restoredCalls, 0);

    restoreState (processor, saveState (processor));
    processor.processBlock (buffer, midi);
    // The second block is the point of the test: the first takes the restored state over, and this
    // one must not do so again.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.restoredCalls, 1);

    // A state of another plug-in applies nothing and hands nothing over.
    auto foreign = processor.createStateXml (true);
    // Only the root tag differs from a state the processor would accept, so the tag alone has to
    // cause the refusal.
    foreign->setTagName ("Other");
    processor.restoreStateFromXml (*foreign, true);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.restoredCalls, 1);
}

TEST (ProcessorBase, CreatesTheThreeBankFolders)
{
    const ScopedTempFolder banks;
    // Construction alone has to create the folders; nothing is prepared or loaded.
    const MinimalProcessor processor (stereo, banks.get());

    for (const auto* name : { "factory", "user", "designer" })
        EXPECT_TRUE ((banks / name).isDirectory()) << name;
    // The folder is made, but the preset file whose path was passed in is not.
    EXPECT_FALSE ((banks / "factory/Init.vnpreset").exists());
}

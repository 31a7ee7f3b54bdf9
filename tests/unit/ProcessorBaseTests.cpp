#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vn::test;

namespace
{

/** The smallest product: one parameter, latency set by the test, no processing. */
class MinimalProcessor : public vn::pluginCore::PluginProcessor
{
public:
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
    int getMaximumLatencySamples (const juce::dsp::ProcessSpec&) override { return maximumLatency; }
    void processDsp (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    vn::pluginCore::PluginEditor* createPluginEditor() override { return nullptr; }
    void handleStateRestored() override { ++restoredCalls; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }

    int maximumLatency = 8;
    int restoredCalls = 0;
};

constexpr bool stereo = false, monoToStereo = true;

/** Steps of 0.25 from 0.25, inside the output range that the bypass keeps. */
juce::AudioBuffer<float> ramp (int numSamples, float rightValue)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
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

    for (const auto& c : { Case { 0, 0 }, Case { 3, 3 }, Case { 20, 8 } })
    {
        processor.prepareToPlay (48000.0, 16); // clears the line
        processor.setLatencySamples (c.latency);

        auto buffer = ramp (16, 0.0f);
        juce::MidiBuffer midi;
        processor.processBlockBypassed (buffer, midi);

        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (0, i),
                             i < c.expectedDelay ? 0.0f : 0.25f * (float) (i + 1 - c.expectedDelay))
                << "latency " << c.latency << " sample " << i;
    }
}

TEST (ProcessorBase, BypassOutputIsFiniteAndInsideTheOutputRange)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (stereo, banks.get());
    processor.prepareToPlay (48000.0, 8);
    processor.setLatencySamples (2);

    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float input[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -7.0f, 0.5f, 4.0f, -4.0f };
    const float expected[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, -4.0f, 0.5f };

    juce::AudioBuffer<float> buffer (2, 8);
    for (int i = 0; i < 8; ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, input[i]);

    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 8; ++i)
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (buffer.getSample (channel, i), expected[i]) << "sample " << i;

    // What went into the line as NaN comes out as silence, also in the next block.
    buffer.clear();
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 0), 4.0f);
    EXPECT_EQ (buffer.getSample (0, 1), -4.0f);
    EXPECT_EQ (buffer.getSample (0, 2), 0.0f);
}

TEST (ProcessorBase, BypassWithAMonoInputFillsTheSecondOutputLikeProcessing)
{
    const ScopedTempFolder banks;
    MinimalProcessor processor (monoToStereo, banks.get());
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    processor.prepareToPlay (48000.0, 16);
    processor.setLatencySamples (2);

    auto buffer = ramp (16, 99.0f); // the second channel holds whatever the host left there
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 16; ++i)
    {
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
    EXPECT_EQ (processor.restoredCalls, 0);

    restoreState (processor, saveState (processor));
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.restoredCalls, 1);

    // A state of another plug-in applies nothing and hands nothing over.
    auto foreign = processor.createStateXml (true);
    foreign->setTagName ("Other");
    processor.restoreStateFromXml (*foreign, true);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.restoredCalls, 1);
}

TEST (ProcessorBase, CreatesTheThreeBankFolders)
{
    const ScopedTempFolder banks;
    const MinimalProcessor processor (stereo, banks.get());

    for (const auto* name : { "factory", "user", "designer" })
        EXPECT_TRUE ((banks / name).isDirectory()) << name;
    EXPECT_FALSE ((banks / "factory/Init.vnpreset").exists());
}

// JUCE's LV2 wrapper sends the host a parameter's value only when it hears of a change; the
// processor makes it hear every value once after start, each activation, state restore and
// preset load.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace vn::test;

namespace
{

/** Records what a wrapper listening to the processor hears, per parameter index. */
struct HeardValues : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> heard;
};

std::unique_ptr<vn::Zorch2::PluginAudioProcessor> makeProcessorWrappedAs (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

class ParameterAnnouncement : public ::testing::Test
{
protected:
    ParameterAnnouncement()
    {
        processor->prepareToPlay (48000.0, 256);
        processor->addListener (&listener);
    }

    ~ParameterAnnouncement() override { processor->removeListener (&listener); }

    /** Runs one block (processed or bypassed) and returns what the wrapper heard during it. */
    std::map<int, float> runBlock (bool bypassed = false)
    {
        listener.heard.clear();
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;

        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        return listener.heard;
    }

    void expectEveryCurrentValue (const std::map<int, float>& heard)
    {
        const auto& parameters = processor->getParameters();
        ASSERT_EQ (heard.size(), (size_t) parameters.size());

        for (auto* parameter : parameters)
            EXPECT_EQ (heard.at (parameter->getParameterIndex()), parameter->getValue()) << parameter->getName (100);
    }

    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor =
        makeProcessorWrappedAs (juce::AudioProcessor::wrapperType_LV2);
    HeardValues listener;
};

} // namespace

TEST_F (ParameterAnnouncement, EveryValueIsAnnouncedOnceAfterStartActivationRestoreAndPresetLoad)
{
    expectEveryCurrentValue (runBlock());
    EXPECT_TRUE (runBlock().empty()); // steady state: nothing more

    auto source = makeProcessor();
    setPlain (*source, "drive", 61.0f);
    setPlain (*source, "filterFreq", 2500.0f);
    restoreState (*processor, saveState (*source));
    expectEveryCurrentValue (runBlock());
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 61.0f);
    EXPECT_TRUE (runBlock().empty());

    const ScopedTempFolder folder;
    const auto preset = folder / "Announced.vnpreset";
    setPlain (*source, "drive", 17.0f);
    writePreset (*source, preset);
    processor->presetsManager.loadPresetFile (preset, nullptr);
    expectEveryCurrentValue (runBlock (true)); // also while the host bypasses the plug-in
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 17.0f);
    EXPECT_TRUE (runBlock().empty());

    // A host's latency probe block may have heard the last announcement: a new activation
    // (prepare) announces again.
    processor->prepareToPlay (48000.0, 256);
    expectEveryCurrentValue (runBlock());
    EXPECT_TRUE (runBlock().empty());
}

TEST (ParameterAnnouncementElsewhere, OtherFormatsHearNothingTheyWouldTakeForAnEdit)
{
    const ScopedCleanSettings settings;

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                             juce::AudioProcessor::wrapperType_Undefined })
    {
        auto processor = makeProcessorWrappedAs (type);
        processor->prepareToPlay (48000.0, 64);
        HeardValues listener;
        processor->addListener (&listener);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (listener.heard.empty()) << juce::AudioProcessor::getWrapperTypeDescription (type);

        restoreState (*processor, saveState (*processor));
        listener.heard.clear();
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (listener.heard.empty()) << juce::AudioProcessor::getWrapperTypeDescription (type);
        processor->removeListener (&listener);
    }
}

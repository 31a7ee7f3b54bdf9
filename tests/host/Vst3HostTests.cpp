// The built VST3, loaded the way a host loads it.

#include "HostedPlugin.h"
#include "ProcessorTestSupport.h"

#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

using namespace vn::test;

namespace
{
// Gives each test a newly loaded instance of the built VST3, so parameter changes and bus layouts
// set in one test do not carry over through the plugin object.
class Vst3Host : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use plugin
    // without checking it for null.
    void SetUp() override
    {
        plugin = loadPlugin (format, ZORCH2_VST3_PATH);
        ASSERT_NE (plugin, nullptr);
    }

    // A disabled set adds no bus at all, so that side of the layout has an empty bus list.
    static juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input,
                                                       const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (! input.isDisabled())
            layout.inputBuses.add (input);
        if (! output.isDisabled())
            layout.outputBuses.add (output);
        return layout;
    }

    // Declared before plugin and so destroyed after it: the format outlives the instance made from
    // it.
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (Vst3Host, ExposesTheLayoutsParametersAndTheWrappersBypass)
{
    // The same processor built straight into the test program serves as the expectation, so names,
    // labels, defaults and texts need no table here.
    vn::Zorch2::PluginAudioProcessor reference;
    const auto& expected = reference.getParameters();
    const auto& hosted = plugin->getParameters();

    // Fatal, because the fixed indices below, up to 44 for the bypass, need the full list.
    ASSERT_EQ (hosted.size(), 45);
    EXPECT_EQ (hosted[44]->getName (100), "Bypass");
    EXPECT_EQ (findVst3Parameter (*plugin, "dry"), hosted[0]);
    EXPECT_EQ (findVst3Parameter (*plugin, "lfo1Depth"), hosted[29]);
    EXPECT_EQ (findVst3Parameter (*plugin, "oversampling"), hosted[43]);

    // Pairs the parameters by index, so a changed order shows up as mismatched names. The
    // reference cast throws if a local parameter is not a RangedAudioParameter.
    for (int i = 0; i < expected.size(); ++i)
    {
        const auto& local = *expected[i];
        auto& remote = *hosted[i];
        const auto id = dynamic_cast<const juce::RangedAudioParameter&> (local).getParameterID();

        EXPECT_EQ (remote.getName (100), local.getName (100)) << id;
        EXPECT_EQ (remote.getLabel(), local.getLabel()) << id;
        EXPECT_FLOAT_EQ (remote.getDefaultValue(), local.getDefaultValue()) << id;

        for (const auto normalised : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            // Both sides parse the local text, and their results are compared with each other, not
            // with the value it was made from, since a text may round. For 0.25, both must give
            // the same number to within 0.0001, even if that is not 0.25 itself.
            const auto text = local.getText (normalised, 1024);
            EXPECT_EQ (remote.getText (normalised, 1024), text) << id << " at " << normalised;
            EXPECT_NEAR (remote.getValueForText (text), local.getValueForText (text), 1.0e-4f)
                << id << " parsing " << text;
        }
    }
}

TEST_F (Vst3Host, AcceptsMonoOrStereoInToStereoOutOnly)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        Set input, output;
        bool supported;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },         { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },          { Set::mono(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::create5point1(), false },
    };

    // Only asks whether each layout would be accepted; the instance keeps the one it has.
    for (const auto& c : cases)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
}

TEST_F (Vst3Host, ReportsItsLatencyAndDelaysBothPathsByIt)
{
    // Goes through the parameter's own text parser, so the table can name a choice such as "x2"
    // without knowing its normalised value.
    const auto set = [this] (const char* id, const char* text) {
        auto* parameter = findVst3Parameter (*plugin, id);
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    };

    set ("filterEnabled", "Off"); // keep the impulse sharp
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    // One path at a time: the dry path is delayed by exactly the latency, the wet path's
    // impulse (smeared by the oversampling filters) peaks there too.
    const struct
    {
        // The tolerance is in samples. With 0 the peak must lie exactly at the latency; with 2, a
        // latency of 60 would allow peaks from 58 to 62.
        const char *oversampling, *dry, *wet;
        int tolerance;
    } cases[] = {
        { "off", "On", "Off", 0 }, { "off", "Off", "On", 0 }, { "x2", "On", "Off", 0 }, { "x2", "Off", "On", 2 },
        { "x4", "On", "Off", 0 },  { "x4", "Off", "On", 2 },  { "x8", "On", "Off", 0 }, { "x8", "Off", "On", 2 },
    };

    for (const auto& c : cases)
    {
        set ("oversampling", c.oversampling);
        set ("dryEnabled", c.dry);
        set ("wetEnabled", c.wet);

        // Each call renders 2048 samples as four blocks of 512, enough for the new choice to take
        // effect before the latency is looked at.
        auto settle = makeImpulse (2048);
        renderInBlocks (*plugin, settle, 512); // a changed choice is reported from the next block on
        renderInBlocks (*plugin, settle, 512);

        // The wrapper tells the host about a new latency on the message thread: wait for the
        // latency the same processor reports in this process.
        const ScopedCleanSettings settings;
        // Only the oversampling is matched to the hosted instance, with the same sample rate and
        // block size; the path switches stay at this processor's own values.
        auto reference = makeProcessor();
        auto& oversampling = parameter (*reference, "oversampling");
        oversampling.setValueNotifyingHost (oversampling.getValueForText (c.oversampling));
        reference->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 2; ++i) // a changed choice is reported from the next block on
        {
            // processBlock writes its output into the same buffer, so it is emptied again before
            // the second round.
            block.clear();
            reference->processBlock (block, midi);
        }
        const auto expectedLatency = reference->getLatencySamples();
        EXPECT_TRUE (pollUntil ([&] { return plugin->getLatencySamples() == expectedLatency; }, messageLoopDeadline,
                                serveMessageLoop))
            << c.oversampling;

        // Read again after the wait, so that the peaks are held against what the host is told, not
        // against the reference's number.
        const auto latency = plugin->getLatencySamples();
        EXPECT_GE (latency, 2) << c.oversampling;
        EXPECT_LE (latency, vn::Zorch2::PluginAudioProcessor::maximumLatencySamples);

        // Clears what the settling impulses left in the delays and filters, which could otherwise
        // be found as the peak.
        plugin->reset();
        auto impulse = makeImpulse (4096);
        renderInBlocks (*plugin, impulse, 512);

        // Both channels are checked, as a delay applied to one side alone would pass on the other.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (findPeak (impulse, channel), latency, c.tolerance) << c.oversampling << " dry " << c.dry;
    }
}

TEST_F (Vst3Host, MonoInputFeedsBothOutputs)
{
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    plugin->prepareToPlay (48000.0, 256);

    // The buffer has two channels because the stereo output is written into it. Only channel 0
    // gets the sine; channel 1 stays silent, so a right output fed from it would differ from the
    // left.
    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

    renderInBlocks (*plugin, buffer, 256);

    // Compares the samples exactly, with no tolerance, and stops at the first difference instead
    // of reporting up to 1024 of them.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
}

TEST_F (Vst3Host, StateRoundTripsThroughAFreshInstance)
{
    // Covers number, choice and switch parameters, given as a user would type them: "2.5k" tests
    // the parsing of a suffix as well.
    const std::pair<const char*, const char*> settings[] = {
        { "drive", "42" },       { "filterType", "Comb" }, { "filterFreq", "2.5k" }, { "lfo1Waveform", "ramp up" },
        { "compEnabled", "On" }, { "dry", "-12" },
    };

    for (const auto& [id, text] : settings)
    {
        auto* parameter = findVst3Parameter (*plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto restored = loadPlugin (format, ZORCH2_VST3_PATH);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    // Compares what the two instances display, not the text in the table, which the plug-in may
    // format differently from how it was typed.
    for (const auto& [id, text] : settings)
        EXPECT_EQ (findVst3Parameter (*restored, id)->getCurrentValueAsText(),
                   findVst3Parameter (*plugin, id)->getCurrentValueAsText())
            << id;

    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);

    // The host's state is XML whose IComponent element holds the component's own state as Base64,
    // which is again XML in JUCE's binary form. Both layers are unpacked, so the comparison covers
    // the processor's state and not the wrapping around it.
    const auto componentState = [] (const juce::MemoryBlock& hostState) {
        auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;
        component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText());
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    };

    // Saving, loading and saving again must give the same XML. This also catches differences in
    // values that the six settings above do not look at.
    const auto first = componentState (saved), second = componentState (savedAgain);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getTagName(), "Zorch2");
    EXPECT_EQ (first->toString(), second->toString());
}

TEST_F (Vst3Host, AStateRestoreReturnsBeforeTheControllerAsksTheHostToRestart)
{
    // A host may hold a lock during its own state or preset load that its restartComponent
    // also takes (Ardour 7 does): the controller must not call back into it from there. JUCE's
    // hosting tells its listeners of every restart as a program and parameter-info change.
    struct Restarts : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Both flags together mark a restart; a change that sets just one of them, or only the
            // latency, is not counted.
            if (details.programChanged && details.parameterInfoChanged)
                ++count;
        }

        int count = 0;
    } restarts;

    findVst3Parameter (*plugin, "drive")->setValueNotifyingHost (0.42f);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto restored = loadPlugin (format, ZORCH2_VST3_PATH);
    ASSERT_NE (restored, nullptr);
    // Added after loading and before the restore, so that restarts from the loading itself are not
    // delivered to it during that call.
    restored->addListener (&restarts);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    // Checked before the message loop is served: a count above 0 here would mean that the restart
    // came from within setStateInformation. The value, in contrast, must already be in place at
    // this point.
    EXPECT_EQ (restarts.count, 0);
    EXPECT_FLOAT_EQ (findVst3Parameter (*restored, "drive")->getValue(), 0.42f);

    // The restart still comes, from the message loop.
    EXPECT_TRUE (pollUntil ([&] { return restarts.count > 0; }, messageLoopDeadline, serveMessageLoop));
    restored->removeListener (&restarts);
}

// The built VST3 and LV2, loaded by this test host as a workstation loads them, must not touch
// the heap on the audio thread once the first block has run: the wrappers JUCE builds around
// the processor included, which tests calling processBlock directly never see. Parameter
// changes reach the plug-in as a host sends them (VST3: parameter changes in the process data;
// LV2: patch messages on the atom input), and the message thread restores states, loads presets
// or shows the editor meanwhile.

#include "HostedPlugin.h"
#include "PluginHeapCalls.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace vn::test;

namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* nameOf (Format format) { return format == Format::vst3 ? "Vst3" : "Lv2"; }

struct Scenario
{
    const char* name;
    bool randomLengths = false;
    bool lfosOnEveryTarget = false;
    bool automateEveryParameter = false;
    bool switchOversampling = false;
    bool restoreStatesAndPresets = false;
    bool editorOpen = false;
};

constexpr int maximumBlock = 512;
constexpr int minimumBlocks = 300;
constexpr double sampleRate = 48000.0;

/** The transport plays on at a tempo, for the synced LFOs. */
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (128.0);
        info.setTimeSignature (TimeSignature {});
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / sampleRate * 128.0 / 60.0);
        return info;
    }

    juce::int64 samples = 0;
};

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();

    return std::make_unique<juce::LV2PluginFormat>();
}

juce::File bundleOf (Format format) { return juce::File (format == Format::vst3 ? ZORCH2_VST3_PATH : ZORCH2_LV2_PATH); }

/** What JUCE's hosting loads the plug-in by. */
juce::String identifierOf (Format format)
{
    if (format == Format::vst3)
        return ZORCH2_VST3_PATH;

    return linkLv2BundleForJucesHosting (bundleOf (format), ZORCH2_LV2_URI);
}

/** The hosted parameter for a parameter ID of the plug-in, in either format. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, Format format, const juce::String& id)
{
    return format == Format::vst3 ? findVst3Parameter (plugin, id) : findLv2Parameter (plugin, ZORCH2_LV2_URI, id);
}

struct RunResult
{
    int blocks = 0, blocksWithHeapCalls = 0, messageThreadRounds = 0, programs = 0;
    PluginHeapCalls::Counts firstBlock, later;
};

class HostSession
{
public:
    HostSession (Format formatToUse, const Scenario& scenarioToRun)
        : format (formatToUse),
          scenario (scenarioToRun)
    {
        const auto identifier = identifierOf (format);
        pluginFormat = makeFormat (format);
        plugin = loadPlugin (*pluginFormat, identifier, sampleRate, maximumBlock);

        if (plugin == nullptr)
            return;

        plugin->enableAllBuses();
        plugin->prepareToPlay (sampleRate, maximumBlock);
        plugin->setPlayHead (&transport);

        for (auto* parameter : plugin->getParameters())
            if (parameter != plugin->getBypassParameter())
                automated.add (parameter);

        for (const auto* target : { "drive", "crush", "downsamp", "filterFreq", "filterRes" })
            modSources.add (findParameter (*plugin, format, juce::String (target) + "ModSource"));

        // Every stage on.
        set ("drive", 0.7f);
        set ("crush", 0.4f);
        set ("downsamp", 0.3f);
        set ("compEnabled", 1.0f);
        set ("compAmount", 0.5f);
        set ("filterEnabled", 1.0f);

        if (scenario.lfosOnEveryTarget)
        {
            for (const auto* target : { "drive", "crush", "downsamp", "filterFreq", "filterRes" })
                set (juce::String (target) + "ModDepth", 0.8f);

            set ("lfo0Waveform", 0.3f);
            set ("lfo1Waveform", 0.6f);
            set ("lfo1SyncOrFree", 1.0f);
            set ("lfo0FreeRate", 0.6f);
        }

        input.setSize (2, maximumBlock);
        juce::Random noise (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < maximumBlock; ++i)
                input.setSample (channel, i, 0.5f * (noise.nextFloat() * 2.0f - 1.0f));

        PluginHeapCalls::watchLibrariesIn (bundleOf (format));
    }

    ~HostSession()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool isLoaded() const { return plugin != nullptr && automated.size() == 44 && ! modSources.contains (nullptr); }

    juce::AudioPluginInstance& getPlugin() { return *plugin; }

    void set (const juce::String& id, float normalisedValue)
    {
        if (auto* parameter = findParameter (*plugin, format, id))
            parameter->setValue (normalisedValue);
        else
            ADD_FAILURE() << "no parameter " << id;
    }

    /** Plays on an audio thread of its own while the message thread does the scenario's work. */
    RunResult run()
    {
        std::vector<juce::MemoryBlock> states;

        if (scenario.restoreStatesAndPresets)
        {
            for (const auto drive : { 0.2f, 0.9f })
            {
                set ("drive", drive);
                set ("filterType", drive);
                states.emplace_back();
                plugin->getStateInformation (states.back());
            }
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<gui::TestWindow> window;

        if (scenario.editorOpen)
        {
            editor.reset (plugin->createEditorIfNeeded());

            if (editor == nullptr)
            {
                ADD_FAILURE() << "the plug-in has no editor in this host";
                return {};
            }

            window = std::make_unique<gui::TestWindow> (*editor, "Zorch2 editor");

            if (! window->waitUntilShowing())
                ADD_FAILURE() << "the editor's window did not show";
        }

        RunResult result;
        std::atomic<int> blocksDone { 0 };
        std::atomic<bool> stop { false };
        std::thread audioThread ([&] { play (result, blocksDone, stop); });

        // The message thread's share, until the audio thread has played enough.
        if (scenario.restoreStatesAndPresets)
        {
            // A host's preset is a state it restores; the plug-in's programs are loaded too.
            result.programs = plugin->getNumPrograms();
            const auto deadline = juce::Time::getMillisecondCounter() + 120000;

            for (;; ++result.messageThreadRounds)
            {
                const auto& state = states[(size_t) result.messageThreadRounds % states.size()];
                plugin->setStateInformation (state.getData(), (int) state.getSize());

                if (plugin->getNumPrograms() > 0)
                    plugin->setCurrentProgram (result.messageThreadRounds % plugin->getNumPrograms());

                gui::dispatchPendingMessages();

                if ((blocksDone.load() >= minimumBlocks && result.messageThreadRounds >= 20)
                    || juce::Time::getMillisecondCounter() > deadline)
                    break;
            }
        }
        else
        {
            gui::waitUntil ([&] { return blocksDone.load() >= minimumBlocks; }, 120000);
        }

        stop = true;
        audioThread.join();

        EXPECT_GE (result.blocks, minimumBlocks) << "the audio thread did not play in time";

        if (editor != nullptr)
        {
            window.reset();
            plugin->editorBeingDeleted (editor.get());
            editor.reset();
        }

        return result;
    }

private:
    void play (RunResult& result, std::atomic<int>& blocksDone, std::atomic<bool>& stop)
    {
        const PluginHeapCalls::ScopedAudioThread audioThread;
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;
        auto* oversampling = findParameter (*plugin, format, "oversampling");
        PluginHeapCalls::Counts start;

        // With the editor open the blocks come at an audio device's pace, so that the editor's
        // timers and repaints run all along.
        const auto startTime = std::chrono::steady_clock::now();
        juce::int64 samplesPlayed = 0;

        for (int block = 0; ! stop.load() || block < minimumBlocks; ++block)
        {
            // What a host's automation does: new values just before the block they belong to.
            if (scenario.automateEveryParameter)
                for (auto* parameter : automated)
                    parameter->setValue (random.nextFloat());

            // Each target follows LFO A, then LFO B, and so on.
            if (scenario.lfosOnEveryTarget && block % 40 == 0)
                for (auto* source : modSources)
                    source->setValue ((float) ((block / 40) % 2));

            // Off, x2, x4 and x8 in turn, of the eight choices the parameter has.
            if (scenario.switchOversampling && block % 25 == 0)
                oversampling->setValue ((float) ((block / 25) % 4) / 7.0f);

            const auto length = scenario.randomLengths ? 1 + random.nextInt (maximumBlock) : maximumBlock;

            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input, channel, 0, length);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            const auto before = PluginHeapCalls::getTotals();

            {
                // As JUCE's own players do: state restores wait for the block to end.
                const juce::ScopedLock lock (plugin->getCallbackLock());
                plugin->processBlock (view, midi);
            }

            const auto after = PluginHeapCalls::getTotals();
            transport.samples += length;
            samplesPlayed += length;

            if (scenario.editorOpen)
                std::this_thread::sleep_until (
                    startTime
                    + std::chrono::microseconds ((juce::int64) ((double) samplesPlayed * 1.0e6 / sampleRate)));

            if (block == 0)
            {
                PluginHeapCalls::recordFromNowOn();
                result.firstBlock = { after.allocations - before.allocations, after.frees - before.frees };
                start = after;
            }
            else if (after.allocations != before.allocations || after.frees != before.frees)
            {
                ++result.blocksWithHeapCalls;
            }

            result.later = { after.allocations - start.allocations, after.frees - start.frees };
            result.blocks = block + 1;
            blocksDone = block + 1;
        }
    }

    Format format;
    Scenario scenario;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> automated, modSources;
    PlayingTransport transport;
    juce::AudioBuffer<float> input;
};

using Case = std::tuple<Format, Scenario>;

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return std::string (nameOf (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
}

void runAndExpectNoHeapCalls (Format format, const Scenario& scenario)
{
    HostSession session (format, scenario);
    ASSERT_TRUE (session.isLoaded());

    const auto result = session.run();
    std::cout << nameOf (format) << " " << scenario.name << ": " << result.blocks << " blocks, "
              << result.messageThreadRounds << " message-thread rounds (states restored; " << result.programs
              << " programs loaded in turn); first block " << result.firstBlock.allocations << " allocations, "
              << result.firstBlock.frees << " frees; after it " << result.later.allocations << " allocations and "
              << result.later.frees << " frees in " << result.blocksWithHeapCalls << " blocks\n";

    if (! PluginHeapCalls::isAvailable())
        GTEST_SKIP() << "heap calls cannot be counted in this build; the scenario ran";

    EXPECT_EQ (result.later.allocations, 0);
    EXPECT_EQ (result.later.frees, 0);

    if (result.later.allocations + result.later.frees + result.firstBlock.allocations + result.firstBlock.frees > 0)
        std::cout << "first heap calls of the plug-in on the audio thread:\n"
                  << PluginHeapCalls::describeFirstCalls().joinIntoString ("\n\n") << "\n";
}

const Scenario scenarios[] = {
    { "SteadyBlocks" },
    { "BothLfosOnEveryTarget", false, true },
    { "EveryParameterAutomatedEveryBlock", false, true, true },
    { "RandomBlockLengths", true, true },
    { "OversamplingSwitchedWhilePlaying", true, true, false, true },
    { "StatesRestoredAndPresetsLoadedMeanwhile", true, true, true, false, true },
};

class PluginOnTheAudioThread : public testing::TestWithParam<Case>
{};

class PluginOnTheAudioThreadWithItsEditor : public testing::TestWithParam<Format>
{};
} // namespace

class PluginHeapCallsCountingInPlugin : public testing::TestWithParam<Format>
{};

TEST_P (PluginHeapCallsCountingInPlugin, SeesThePluginsCallsOnAnAudioThreadAndNoOtherCalls)
{
    if (! PluginHeapCalls::isAvailable())
        GTEST_SKIP() << "heap calls cannot be counted in this build";

    HostSession session (GetParam(), { "Counting" });
    ASSERT_TRUE (session.isLoaded());
    auto& plugin = session.getPlugin();

    // Saving its state makes the plug-in allocate: counted on an audio thread, and only there.
    const auto before = PluginHeapCalls::getTotals();
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto afterMessageThread = PluginHeapCalls::getTotals();

    // JUCE's VST3 hosting takes the message thread's lock for this: the message loop runs on.
    std::atomic<bool> saved { false };
    PluginHeapCalls::Counts afterHostsOwnCalls;
    std::thread audioThread ([&] {
        const PluginHeapCalls::ScopedAudioThread marked;

        // The host's own calls, directly and through libc, are not the plug-in's.
        auto values = std::make_unique<std::vector<float>> (100);
        values.reset();
        std::free (::strdup ("a text libc copies"));
        afterHostsOwnCalls = PluginHeapCalls::getTotals();

        plugin.getStateInformation (state);
        saved = true;
    });
    EXPECT_TRUE (gui::waitUntil ([&] { return saved.load(); }, 20000));
    audioThread.join();
    const auto afterAudioThread = PluginHeapCalls::getTotals();

    EXPECT_EQ (afterMessageThread.allocations, before.allocations);
    EXPECT_EQ (afterHostsOwnCalls.allocations, before.allocations);
    EXPECT_EQ (afterHostsOwnCalls.frees, before.frees);
    EXPECT_GT (afterAudioThread.allocations, afterHostsOwnCalls.allocations);
    EXPECT_GT (afterAudioThread.frees, afterHostsOwnCalls.frees);
}

INSTANTIATE_TEST_SUITE_P (HostRealtime,
                          PluginHeapCallsCountingInPlugin,
                          testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

TEST_P (PluginOnTheAudioThread, MakesNoHeapCallsAfterTheFirstBlock)
{
    runAndExpectNoHeapCalls (std::get<0> (GetParam()), std::get<1> (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (HostRealtime,
                          PluginOnTheAudioThread,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2), testing::ValuesIn (scenarios)),
                          caseName);

TEST_P (PluginOnTheAudioThreadWithItsEditor, MakesNoHeapCallsAfterTheFirstBlock)
{
    runAndExpectNoHeapCalls (GetParam(), { "EditorOpen", true, true, true, false, false, true });
}

INSTANTIATE_TEST_SUITE_P (HostRealtime,
                          PluginOnTheAudioThreadWithItsEditor,
                          testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

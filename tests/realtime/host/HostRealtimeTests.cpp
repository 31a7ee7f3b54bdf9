// The built VST3 and LV2, loaded by this test host as a workstation loads them, must neither touch
// the heap, nor block (lock or wait), nor make system calls on the audio thread: the wrappers JUCE
// builds around the processor included, which tests calling processBlock directly never see.
// JUCE's own per-block callback lock and its parameter listener locks are let through by name
// (PluginBlockingCalls), and so is the eventfd write that wakes the plug-in's message thread
// (PluginSystemCalls).
// The host spreads its audio over several audio threads, one after another, as a host with a pool
// of workers does; every block of each is counted, its first included. Parameter changes reach the plug-in as a host sends them (VST3:
// parameter changes in the process data; LV2: patch messages on the atom input), and the
// message thread restores states, loads presets or shows the editor meanwhile. A block, a turn of
// the message loop or a call of the message thread's that has not returned after 25 s ends the
// test, naming it: each stretch lasts until its work is done, however slow the machine. The host's
// calls before the audio starts and after it ends (loading, the editor's teardown, releasing and
// destroying the instance) are watched too.

#include "CallAttribution.h"
#include "CallDurations.h"
#include "EditorHeaderPlaces.h"
#include "HangWatchdog.h"
#include "HostedPlugin.h"
#include "PluginBlockingCalls.h"
#include "PluginHeapCalls.h"
#include "PluginSystemCalls.h"
#include "PluginWindowCover.h"
#include "PollUntil.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include "core/ProductInfo.h"
#include "presets/PresetFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <linux/futex.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <semaphore.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace vn::test;

namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* nameOf (Format format) { return format == Format::vst3 ? "Vst3" : "Lv2"; }

/** What goes on while the plug-in plays. */
enum Activity : unsigned
{
    randomLengths = 1u << 0,
    lfosOnEveryTarget = 1u << 1,
    automateEveryParameter = 1u << 2,
    switchOversampling = 1u << 3,
    restoreStates = 1u << 4,
    toggleBypass = 1u << 5,
    reactivate = 1u << 6,
    oversizedBlocks = 1u << 7,
    editorOpen = 1u << 8,
    loadPresetsInTheEditor = 1u << 9
};

struct Scenario
{
    const char* name;
    unsigned activities = 0;

    bool has (Activity activity) const { return (activities & activity) != 0; }
};

constexpr int maximumBlock = 512;
constexpr int longestOversizedBlock = 4 * maximumBlock;
constexpr double sampleRate = 48000.0;

// A host's pool of audio workers: each thread is new to the plug-in, and plays at least this
// many blocks.
constexpr int numAudioThreads = 4;
constexpr int blocksPerThread = 80;

// The message thread's work while each audio thread plays.
constexpr int stateRestoresPerThread = 5;
constexpr int presetLoadsPerThread = 2;

// How long a click on the next preset arrow may take to reach the host as the preset's drive: ten
// times the longest seen under full load (9.7 s: the sanitizer build, three sessions at once on two
// cores that stress-ng also loads). A lost click waits this long, then fails.
constexpr auto presetLoadDeadline = std::chrono::seconds (100);

// How long one round of the message loop delivers messages. With the editor open and every
// parameter automated, the editor's updates come in as fast as the message thread handles them,
// so a round that waited for the queue to empty could take the whole stretch on a busy machine.
constexpr juce::uint32 messageRoundMilliseconds = 100;

// Bypass is switched on and off every this many blocks.
constexpr int blocksPerBypassSwitch = 16;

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
    return format == Format::vst3 ? findVst3Parameter (plugin, id) : findLv2Parameter (plugin, id);
}

PluginHeapCalls::Counts operator- (const PluginHeapCalls::Counts& a, const PluginHeapCalls::Counts& b)
{
    return { a.allocations - b.allocations, a.frees - b.frees, a.unattributed - b.unattributed };
}

bool isZero (const PluginHeapCalls::Counts& counts)
{
    return counts.allocations == 0 && counts.frees == 0 && counts.unattributed == 0;
}

/** Whether any blocking call but JUCE's allowed locks was made. */
bool hasBlockingCalls (const PluginBlockingCalls::Counts& counts)
{
    return counts.blocking != 0 || counts.unattributed != 0;
}

/** Whether this build has the system call traps but the machine refused them, under CI (the test
    command's runs set CI too): the run counts as green only when every check ran, as the Ardour
    test's, so a skip fails instead. A build without the traps (the sanitizers') skips everywhere.
*/
bool systemCallTrapsRefusedUnderCi()
{
    return ! PluginSystemCalls::isAvailable() && PluginSystemCalls::isBuiltIn()
           && juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty();
}

/** Whether any system call but the allowed ones was made. */
bool hasSystemCalls (const PluginSystemCalls::Counts& counts)
{
    return counts.systemCalls != 0 || counts.unattributed != 0;
}

float energyOf (const juce::AudioBuffer<float>& buffer, int length)
{
    float sum = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            sum += buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return sum;
}

/** What the audio threads did. */
struct AudioResult
{
    int blocks = 0, blocksWithHeapCalls = 0, blocksWithBlockingCalls = 0, blocksWithSystemCalls = 0;
    int oversizedBlocks = 0;
    int bypassedBlocks = 0, bypassedBlocksLikeTheInput = 0, unsafeBlocks = 0;
    float peaks[numAudioThreads] {};
    PluginHeapCalls::Counts firstBlocks;
    long firstBlocksBlockingCalls = 0;
};

/** What the message thread did. */
struct MessageThreadResult
{
    int audioThreads = 0, reactivations = 0, statesRestored = 0, presetsLoaded = 0;
};

/** A thread that waits for one job, then ends. */
class WaitingThread
{
public:
    WaitingThread()
        : thread ([this] {
              std::function<void()> toRun;

              {
                  std::unique_lock<std::mutex> lock (mutex);
                  woken.wait (lock, [this] { return job != nullptr || isCancelled; });
                  toRun = std::move (job);
              }

              if (toRun != nullptr)
                  toRun();
          })
    {}

    ~WaitingThread()
    {
        if (thread.joinable())
            join();
    }

    void run (std::function<void()> jobToRun)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            job = std::move (jobToRun);
        }

        woken.notify_one();
    }

    /** Waits for the job to end; without a job, the thread ends at once. */
    void join()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            isCancelled = true;
        }

        woken.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    std::function<void()> job;
    bool isCancelled = false;
    std::thread thread;
};

class HostSession
{
public:
    HostSession (Format formatToUse, const Scenario& scenarioToRun)
        : format (formatToUse),
          scenario (scenarioToRun)
    {
        // Presets in the user's bank, each with another drive, for the editor's arrows to step through.
        if (scenario.has (loadPresetsInTheEditor))
        {
            auto processor = makeProcessor();

            for (const auto drive : presetDrives)
            {
                parameter (*processor, "drive").setValueNotifyingHost (drive);
                writePreset (*processor, presetFile (drive));
            }
        }

        const auto identifier = identifierOf (format);
        pluginFormat = makeFormat (format);
        plugin = hostCalls.during ("loadPlugin",
                                   [&] { return loadPlugin (*pluginFormat, identifier, sampleRate, maximumBlock); });

        if (plugin == nullptr)
            return;

        hostCalls.during ("enableAllBuses", [this] { return plugin->enableAllBuses(); });
        hostCalls.during ("prepareToPlay", [this] { plugin->prepareToPlay (sampleRate, maximumBlock); });
        hostCalls.during ("setPlayHead", [this] { plugin->setPlayHead (&transport); });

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

        if (scenario.has (lfosOnEveryTarget))
        {
            for (const auto* target : { "drive", "crush", "downsamp", "filterFreq", "filterRes" })
                set (juce::String (target) + "ModDepth", 0.8f);

            set ("lfo0Waveform", 0.3f);
            set ("lfo1Waveform", 0.6f);
            set ("lfo1SyncOrFree", 1.0f);
            set ("lfo0FreeRate", 0.6f);
        }

        input.setSize (2, longestOversizedBlock);
        juce::Random noise (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < longestOversizedBlock; ++i)
                input.setSample (channel, i, 0.5f * (noise.nextFloat() * 2.0f - 1.0f));

        CallAttribution::watchLibrariesIn (bundleOf (format));
        PluginHeapCalls::watch();
        PluginBlockingCalls::watch();
        PluginSystemCalls::watch();
    }

    ~HostSession()
    {
        if (plugin != nullptr)
        {
            hostCalls.during ("releaseResources", [this] { plugin->releaseResources(); });
            hostCalls.during ("the instance's destructor", [this] { plugin.reset(); });
        }

        if (scenario.has (loadPresetsInTheEditor))
            for (const auto drive : presetDrives)
                presetFile (drive).deleteFile();
    }

    bool isLoaded() const
    {
        return plugin != nullptr && automated.size() == 44 && ! modSources.contains (nullptr)
               && plugin->getBypassParameter() != nullptr;
    }

    juce::AudioPluginInstance& getPlugin() { return *plugin; }

    void set (const juce::String& id, float normalisedValue)
    {
        if (auto* parameter = findParameter (*plugin, format, id))
            hostCalls.during ("setValue", [&] { parameter->setValue (normalisedValue); });
        else
            ADD_FAILURE() << "no parameter " << id;
    }

    /** Plays on one new audio thread after another while the message thread does the
        scenario's work; re-activates the plug-in between two of them if asked.
    */
    void run()
    {
        std::vector<juce::MemoryBlock> states;

        if (scenario.has (restoreStates))
        {
            for (const auto drive : { 0.2f, 0.9f })
            {
                set ("drive", drive);
                set ("filterType", drive);
                states.emplace_back();
                hostCalls.during ("getStateInformation", [&] { plugin->getStateInformation (states.back()); });
            }
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<gui::TestWindow> window;

        if (scenario.has (editorOpen))
        {
            editor.reset (hostCalls.during ("createEditorIfNeeded", [this] { return plugin->createEditorIfNeeded(); }));

            if (editor == nullptr)
            {
                ADD_FAILURE() << "the plug-in has no editor in this host";
                return;
            }

            window = hostCalls.during ("the editor's window shown",
                                       [&] { return std::make_unique<gui::TestWindow> (*editor, "Zorch2 editor"); });
            const gui::XDisplay display;

            if (! pollUntil (CallsUnderWay::eachStep (hostCalls, "a turn of the host's message loop",
                                                           [&] { return window->showsNow (display); }), messageLoopDeadline, serveMessageLoop))
                ADD_FAILURE() << "the editor's window did not show";
        }

        std::optional<juce::Point<int>> nextPresetArrow;

        if (scenario.has (loadPresetsInTheEditor) && editor != nullptr)
        {
            mouse = std::make_unique<gui::XInputDriver>();

            if (mouse->isAvailable())
                nextPresetArrow = waitForThePluginsWindowAt (*window, *editor);
            else
                ADD_FAILURE() << "no X display with the XTest extension";
        }

        const auto before = PluginHeapCalls::getTotals();
        const auto blockingBefore = PluginBlockingCalls::getTotals();
        const auto systemBefore = PluginSystemCalls::getTotals();
        PluginHeapCalls::recordFromNowOn();
        PluginBlockingCalls::recordFromNowOn();
        PluginSystemCalls::recordFromNowOn();

        for (int thread = 0; thread < numAudioThreads; ++thread)
        {
            // A host re-activates a plug-in while no audio thread plays it (VST3: setActive false,
            // then setupProcessing and setActive true; JUCE's LV2 hosting deactivates, makes a new
            // instance with the old one's state and activates that).
            if (thread > 0 && scenario.has (reactivate))
            {
                hostCalls.during ("releaseResources", [this] { plugin->releaseResources(); });
                hostCalls.during ("prepareToPlay", [this] { plugin->prepareToPlay (sampleRate, maximumBlock); });
                ++messageThread.reactivations;
            }

            std::atomic<int> blocksDone { 0 };
            std::atomic<bool> stop { false };
            const auto playThisStretch = [&, thread] { play (thread, blocksDone, stop); };
            std::thread audioThread;

            // The first thread was waiting before the plug-in was loaded; the others are started now.
            if (thread == 0)
                threadOlderThanThePlugin.run (playThisStretch);
            else
                audioThread = std::thread (playThisStretch);

            ++messageThread.audioThreads;
            const auto clicksThisThread = nextPresetArrow.has_value() ? presetLoadsPerThread : 0;
            auto clicks = 0;
            auto isDone = false;

            auto round = 0;

            // Until the stretch's work is done, however slow the machine: a call that hangs is
            // named by the watchdog.
            for (; ! isDone; ++round)
            {
                if (scenario.has (restoreStates) && round < stateRestoresPerThread)
                {
                    const auto& state = states[(size_t) messageThread.statesRestored % states.size()];
                    stateRestores.time ([&] {
                        plugin->setStateInformation (state.getData(), (int) state.getSize());
                        return true;
                    });
                    ++messageThread.statesRestored;
                }

                // An LV2 host hands its own parameter changes to the plug-in with the next block:
                // the values this session set before playing arrive with the first one. A preset
                // loaded in the editor before that block would have its drive set back by them, a
                // change the host made earlier but delivered later, so the clicks wait for it.
                if (clicks < clicksThisThread && blocksDone.load() > 0)
                {
                    ++clicks;

                    if (presetLoads.time ([&] { return loadNextPreset (*nextPresetArrow); }))
                        ++messageThread.presetsLoaded;
                }

                for (const auto roundEnd = juce::Time::getMillisecondCounter() + messageRoundMilliseconds;
                     juce::Time::getMillisecondCounter() < roundEnd
                     && messageLoopTurns.time ([] { return juce::dispatchNextMessageOnSystemQueue (true); });)
                {}

                isDone = blocksDone.load() >= blocksPerThread && round + 1 >= stateRestoresPerThread
                         && clicks >= clicksThisThread;
                std::this_thread::yield();
            }

            stop = true;

            if (thread == 0)
                threadOlderThanThePlugin.join();
            else
                audioThread.join();
        }

        calls = PluginHeapCalls::getTotals() - before;
        blockingCalls = PluginBlockingCalls::getTotals() - blockingBefore;
        systemCalls = PluginSystemCalls::getTotals() - systemBefore;

        if (editor != nullptr)
        {
            hostCalls.during ("the editor's window closed", [&] { window.reset(); });
            hostCalls.during ("editorBeingDeleted", [&] { plugin->editorBeingDeleted (editor.get()); });
            hostCalls.during ("the editor's destructor", [&] { editor.reset(); });
        }
    }

    AudioResult audio;
    MessageThreadResult messageThread;
    PluginHeapCalls::Counts calls;
    PluginBlockingCalls::Counts blockingCalls;
    CallDurations blockCalls { "a block on the audio thread", 1 << 14 },
        messageLoopTurns { "a turn of the host's message loop", 1 << 14 }, stateRestores { "a state restore", 64 },
        presetLoads { "a click on the next preset arrow", 64 };
    PluginSystemCalls::Counts systemCalls;

private:
    /** The message thread's other calls into the plug-in, and each turn of its message loop in a
        wait for the editor (a preset click's included: timed whole in presetLoads, which is not
        watched, as its turns' waits would add up there).
    */
    CallsUnderWay hostCalls;
    // No call of the audio threads' or of the message thread's may hang, from the plug-in's loading
    // to its instance's end.
    const HangWatchdog watchdog { { &blockCalls.getCallsUnderWay(), &messageLoopTurns.getCallsUnderWay(),
                                    &stateRestores.getCallsUnderWay(), &hostCalls } };

private:
    // Each other than the drive the session starts with.
    static constexpr float presetDrives[] = { 0.15f, 0.45f, 0.95f };

    static juce::File presetFile (float drive)
    {
        return vn::pluginCore::getPluginDataFolder (vn::pluginCore::ProductInfo::makerName,
                                                    vn::pluginCore::ProductInfo::productName)
            .getChildFile ("presets")
            .getChildFile ("Realtime " + juce::String (drive) + ".vnpreset");
    }

    /** The screen position of the next preset arrow, once the plug-in's own window covers it
        (the X server then hands the click to it).
    */
    std::optional<juce::Point<int>> waitForThePluginsWindowAt (gui::TestWindow& window,
                                                               juce::AudioProcessorEditor& editor)
    {
        const auto arrow = window.toScreen (editor, gui::nextPresetArrowCentre (editor.getLocalBounds()));
        const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        const gui::XDisplay display;

        if (gui::waitUntilThePlugInsWindowCovers (
                display, hostWindow, [&] (juce::Point<int>) { return std::vector { arrow }; }, messageLoopDeadline,
                [this] { hostCalls.during ("a turn of the host's message loop", serveMessageLoop); }))
            return arrow;

        ADD_FAILURE() << "the plug-in's window did not show";
        return {};
    }

    /** Clicks the next preset arrow and waits until the host hears of the other drive that
        preset has (nothing else moves drive meanwhile).
    */
    bool loadNextPreset (juce::Point<int> arrow)
    {
        auto* drive = findParameter (*plugin, format, "drive");
        const auto before = drive->getValue();
        // The input driver serves the message loop until the pointer is there: a scope of its own,
        // the pointer's short waits in it.
        hostCalls.during ("a click on the next preset arrow", [&] { mouse->click (arrow); });
        const auto loaded = pollUntil (
            CallsUnderWay::eachStep (hostCalls, "a turn of the host's message loop, after a click",
                                     [&] { return std::abs (drive->getValue() - before) > 1.0e-3f; }),
            presetLoadDeadline, serveMessageLoop);

        if (! loaded)
            ADD_FAILURE() << "a click on the next preset arrow at " << arrow.toString() << " left the drive at "
                          << drive->getValue() << " for "
                          << std::chrono::duration_cast<std::chrono::seconds> (presetLoadDeadline).count() << " s";

        return loaded;
    }

    void play (int thread, std::atomic<int>& blocksDone, const std::atomic<bool>& stop)
    {
        const CallAttribution::ScopedAudioThread audioThread;
        juce::Random random (42 + thread);
        juce::AudioBuffer<float> buffer (2, longestOversizedBlock);
        juce::MidiBuffer midi;
        auto* oversampling = findParameter (*plugin, format, "oversampling");
        auto* bypass = plugin->getBypassParameter();
        auto wasBypassed = false;

        // With the editor open the blocks come at an audio device's pace, so that the editor's
        // timers and repaints run all along.
        const auto startTime = std::chrono::steady_clock::now();
        juce::int64 samplesPlayed = 0;

        for (int block = 0; ! stop.load() || block < blocksPerThread; ++block)
        {
            const auto index = audio.blocks;

            // What a host's automation does: new values just before the block they belong to.
            if (scenario.has (automateEveryParameter))
                for (auto* parameter : automated)
                    parameter->setValue (random.nextFloat());

            // Each target follows LFO A, then LFO B, and so on.
            if (scenario.has (lfosOnEveryTarget) && index % 40 == 0)
                for (auto* source : modSources)
                    source->setValue ((float) ((index / 40) % 2));

            // Off, x2, x4 and x8 in turn, of the eight choices the parameter has.
            if (scenario.has (switchOversampling) && index % 25 == 0)
                oversampling->setValue ((float) ((index / 25) % 4) / 7.0f);

            const auto isBypassed = scenario.has (toggleBypass) && (index / blocksPerBypassSwitch) % 2 == 1;

            if (scenario.has (toggleBypass) && index % blocksPerBypassSwitch == 0)
                bypass->setValue (isBypassed ? 1.0f : 0.0f);

            // Every other block longer than the host announced, up to four times as long.
            auto length = scenario.has (randomLengths) ? 1 + random.nextInt (maximumBlock) : maximumBlock;

            if (scenario.has (oversizedBlocks) && index % 2 == 1)
            {
                length = random.nextInt ({ maximumBlock + 1, longestOversizedBlock + 1 });
                ++audio.oversizedBlocks;
            }

            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input, channel, 0, length);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            const auto before = PluginHeapCalls::getTotals();
            const auto blockingBefore = PluginBlockingCalls::getTotals();
            const auto systemBefore = PluginSystemCalls::getTotals();

            blockCalls.time ([&] {
                // As JUCE's own players do: state restores wait for the block to end.
                const juce::ScopedLock lock (plugin->getCallbackLock());
                plugin->processBlock (view, midi);
                return true;
            });

            const auto after = PluginHeapCalls::getTotals();
            const auto blocking = PluginBlockingCalls::getTotals() - blockingBefore;
            const auto system = PluginSystemCalls::getTotals() - systemBefore;

            if (block == 0)
            {
                const auto first = after - before;
                audio.firstBlocks = { audio.firstBlocks.allocations + first.allocations,
                                      audio.firstBlocks.frees + first.frees,
                                      audio.firstBlocks.unattributed + first.unattributed };
                audio.firstBlocksBlockingCalls += blocking.blocking + blocking.unattributed;
            }

            if (! isZero (after - before))
                ++audio.blocksWithHeapCalls;

            if (hasBlockingCalls (blocking))
                ++audio.blocksWithBlockingCalls;

            if (hasSystemCalls (system))
                ++audio.blocksWithSystemCalls;

            checkOutput (view, length, isBypassed && wasBypassed, audio.peaks[thread]);
            wasBypassed = isBypassed;
            transport.samples += length;
            samplesPlayed += length;
            audio.blocks = index + 1;
            blocksDone = block + 1;

            if (scenario.has (editorOpen))
                std::this_thread::sleep_until (
                    startTime
                    + std::chrono::microseconds ((juce::int64) ((double) samplesPlayed * 1.0e6 / sampleRate)));
        }
    }

    /** Output must be finite and bounded. A block whose previous block was bypassed too plays the
        same input delayed by the latency: a turn of it, with the input's energy.
    */
    void checkOutput (const juce::AudioBuffer<float>& output, int length, bool isWhollyBypassed, float& peak)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto sample = output.getSample (channel, i);

                if (! std::isfinite (sample) || std::abs (sample) > 8.0f)
                {
                    ++audio.unsafeBlocks;
                    return;
                }

                peak = juce::jmax (peak, std::abs (sample));
            }
        }

        if (! isWhollyBypassed)
            return;

        ++audio.bypassedBlocks;
        const auto inputEnergy = energyOf (input, length);

        if (length == maximumBlock && std::abs (energyOf (output, length) - inputEnergy) < 1.0e-3f * inputEnergy)
            ++audio.bypassedBlocksLikeTheInput;
    }

    // Started before the plug-in is loaded, as a host's pool of audio workers may be.
    WaitingThread threadOlderThanThePlugin;
    Format format;
    Scenario scenario;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> automated, modSources;
    PlayingTransport transport;
    juce::AudioBuffer<float> input;
    std::unique_ptr<gui::XInputDriver> mouse;
};

using Case = std::tuple<Format, Scenario>;

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return std::string (nameOf (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
}

void runAndExpectNoHeapBlockingOrSystemCalls (Format format, const Scenario& scenario)
{
    HostSession session (format, scenario);
    ASSERT_TRUE (session.isLoaded());

    session.run();
    const auto& audio = session.audio;
    const auto& messageThread = session.messageThread;
    std::cout << nameOf (format) << " " << scenario.name << ": " << audio.blocks << " blocks on "
              << messageThread.audioThreads << " audio threads (" << audio.oversizedBlocks << " oversized, "
              << audio.bypassedBlocks << " wholly bypassed); " << messageThread.reactivations << " re-activations, "
              << messageThread.statesRestored << " states restored, " << messageThread.presetsLoaded
              << " presets loaded meanwhile; the threads' first blocks " << audio.firstBlocks.allocations
              << " allocations, " << audio.firstBlocks.frees << " frees; all blocks " << session.calls.allocations
              << " allocations, " << session.calls.frees << " frees and " << session.calls.unattributed
              << " unattributed heap calls in " << audio.blocksWithHeapCalls << " blocks; the threads' first blocks "
              << audio.firstBlocksBlockingCalls << " blocking calls; all blocks " << session.blockingCalls.blocking
              << " blocking and " << session.blockingCalls.unattributed << " unattributed blocking calls in "
              << audio.blocksWithBlockingCalls << " blocks, and " << session.blockingCalls.allowed
              << " locks of JUCE's allowed by name; " << session.systemCalls.systemCalls << " system and "
              << session.systemCalls.unattributed << " unattributed system calls in " << audio.blocksWithSystemCalls
              << " blocks, and " << session.systemCalls.allowed << " allowed by name\n";
    std::cout << "turns of the host's message loop: " << session.messageLoopTurns.describe()
              << "; blocks: " << session.blockCalls.describe() << "\n";
    if (scenario.has (loadPresetsInTheEditor))
        std::cout << "clicks on the next preset arrow, each until the host hears the preset's drive: "
                  << session.presetLoads.describe() << "\n";

    EXPECT_EQ (audio.unsafeBlocks, 0) << "blocks with output that is not finite or beyond 8";
    for (int thread = 0; thread < numAudioThreads; ++thread)
        EXPECT_GT (audio.peaks[thread], 0.01f) << "the plug-in played silence on audio thread " << thread;

    if (scenario.has (toggleBypass))
    {
        EXPECT_GT (audio.bypassedBlocksLikeTheInput, 0) << "no bypassed block passed the input on";
    }

    if (scenario.has (loadPresetsInTheEditor))
    {
        EXPECT_EQ (messageThread.presetsLoaded, numAudioThreads * presetLoadsPerThread)
            << "a click on the next preset arrow did not load a preset";
    }

    if (! PluginHeapCalls::isAvailable() || ! PluginBlockingCalls::isAvailable())
        GTEST_SKIP() << "heap and blocking calls cannot be counted in this build; the scenario ran";

    EXPECT_EQ (session.calls.allocations, 0);
    EXPECT_EQ (session.calls.frees, 0);
    EXPECT_EQ (session.calls.unattributed, 0) << "heap calls on the audio thread that nobody could be charged with";

    if (! isZero (session.calls))
        std::cout << "first heap calls of the plug-in or of nobody on the audio threads:\n"
                  << PluginHeapCalls::describeFirstCalls().joinIntoString ("\n\n") << "\n";

    const auto sites = PluginBlockingCalls::describeBlockingSites().joinIntoString ("\n");
    EXPECT_EQ (session.blockingCalls.blocking, 0) << "the plug-in locked or waited on the audio threads:\n" << sites;
    EXPECT_EQ (session.blockingCalls.unattributed, 0)
        << "blocking calls on the audio threads that nobody could be charged with:\n"
        << sites;

    if (session.blockingCalls.allowed > 0)
        std::cout << "JUCE's locks allowed by name:\n"
                  << PluginBlockingCalls::describeAllowedSites().joinIntoString ("\n") << "\n";

    ASSERT_FALSE (systemCallTrapsRefusedUnderCi())
        << "this machine refused the system call traps (seccomp): under CI that fails, as a skip would leave the "
           "system calls unchecked";

    if (! PluginSystemCalls::isAvailable())
        GTEST_SKIP() << "system calls cannot be trapped in this build or on this machine; heap and blocking calls "
                        "were counted";

    const auto systemCallSites = PluginSystemCalls::describeSystemCallSites().joinIntoString ("\n");
    EXPECT_EQ (session.systemCalls.systemCalls, 0) << "the plug-in made system calls on the audio threads:\n"
                                                   << systemCallSites;
    EXPECT_EQ (session.systemCalls.unattributed, 0)
        << "system calls on the audio threads that nobody could be charged with:\n"
        << systemCallSites;

    if (session.systemCalls.allowed > 0)
        std::cout << "system calls allowed by name:\n"
                  << PluginSystemCalls::describeAllowedSites().joinIntoString ("\n") << "\n";
}

const Scenario scenarios[] = {
    { "SteadyBlocks" },
    { "BothLfosOnEveryTarget", lfosOnEveryTarget },
    { "EveryParameterAutomatedEveryBlock", lfosOnEveryTarget | automateEveryParameter },
    { "RandomBlockLengths", randomLengths | lfosOnEveryTarget },
    { "OversamplingSwitchedWhilePlaying", randomLengths | lfosOnEveryTarget | switchOversampling },
    { "StatesRestoredMeanwhile", randomLengths | lfosOnEveryTarget | automateEveryParameter | restoreStates },
    { "BypassSwitchedWhilePlaying", lfosOnEveryTarget | toggleBypass },
    { "ReactivatedBetweenAudioThreads", randomLengths | lfosOnEveryTarget | automateEveryParameter | reactivate },
    { "BlocksLongerThanThePreparedMaximum", lfosOnEveryTarget | automateEveryParameter | oversizedBlocks },
};

const Scenario editorScenarios[] = {
    { "EditorOpen", randomLengths | lfosOnEveryTarget | automateEveryParameter | editorOpen },
    { "PresetsLoadedInTheEditorMeanwhile", randomLengths | lfosOnEveryTarget | editorOpen | loadPresetsInTheEditor },
};

class PluginOnTheAudioThread : public testing::TestWithParam<Case>
{};

class PluginOnTheAudioThreadWithItsEditor : public testing::TestWithParam<Case>
{};

/** A block of silence, played as the wrappers play one: under JUCE's callback lock. */
void playSilentBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, maximumBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (plugin.getCallbackLock());
    plugin.processBlock (buffer, midi);
}

/** One kind of call the host counts on its audio threads, as the counting test reads it: three
    totals, the last of them the calls nobody could be charged with, and what each step of the
    test must do to them. On an audio thread the host makes calls of its own, which count for
    nobody, then the plug-in plays blocks (where the kind has some to play), then saves its state.
*/
struct CallCounting
{
    using Totals = std::array<long, 3>;
    static constexpr int unattributed = 2;

    const char* name;
    std::array<const char*, 3> totalNames;
    bool (*isAvailable)();
    const char* unavailable;
    /** True where a skip must fail instead (under CI, on a machine that refused what counts). */
    bool (*refusedUnderCi)();
    void (*recordFromNowOn)();
    Totals (*getTotals)();
    juce::StringArray (*describeSites)();
    juce::StringArray (*describeAllowedSites)();

    /** The host's own calls on the audio thread. */
    void (*makeHostsOwnCalls)();

    /** Blocks on the audio thread (none where null), returning what to print of them; they must
        raise one total, leave another as it was and show a site among the allowed ones.
    */
    std::string (*playBlocks) (juce::AudioPluginInstance&, Format);
    int grownByTheBlocks, unchangedByTheBlocks;
    const char* (*allowedSiteOfTheBlocks) (Format);

    /** The state saved on the audio thread must raise these totals, leave that one as it was
        (-1: none) and show the site (where not null).
    */
    std::vector<int> grownByTheSave;
    int unchangedByTheSave;
    const char* siteOfTheSave;

    /** How long the message loop runs until the audio thread has saved the state. */
    std::chrono::seconds saveDeadline;
};

const CallCounting callCountings[] = {
    {
        "HeapCalls",
        { "allocations", "frees", "unattributed heap calls" },
        PluginHeapCalls::isAvailable,
        "heap calls cannot be counted in this build",
        [] { return false; },
        PluginHeapCalls::recordFromNowOn,
        [] {
            const auto counts = PluginHeapCalls::getTotals();
            return CallCounting::Totals { counts.allocations, counts.frees, counts.unattributed };
        },
        PluginHeapCalls::describeFirstCalls,
        [] { return juce::StringArray(); },
        // The host's own calls, directly and through libc, are not the plug-in's.
        [] {
            auto values = std::make_unique<std::vector<float>> (100);
            values.reset();
            std::free (::strdup ("a text libc copies"));
        },
        nullptr,
        -1,
        -1,
        nullptr,
        // Saving its state makes the plug-in allocate.
        { 0, 1 },
        -1,
        nullptr,
        std::chrono::seconds (20),
    },
    {
        "BlockingCalls",
        { "blocking calls", "locks allowed by name", "unattributed blocking calls" },
        PluginBlockingCalls::isAvailable,
        "blocking calls cannot be counted in this build",
        [] { return false; },
        PluginBlockingCalls::recordFromNowOn,
        [] {
            const auto counts = PluginBlockingCalls::getTotals();
            return CallCounting::Totals { counts.blocking, counts.allowed, counts.unattributed };
        },
        PluginBlockingCalls::describeBlockingSites,
        PluginBlockingCalls::describeAllowedSites,
        // The host's own locks and waits, directly and through libstdc++, are not the plug-in's.
        [] {
            std::mutex mutex;
            std::condition_variable condition;
            std::unique_lock<std::mutex> lock (mutex);
            auto isNotified = false;
            std::thread notifier ([&] {
                const std::lock_guard<std::mutex> notifierLock (mutex);
                isNotified = true;
                condition.notify_one();
            });
            condition.wait (lock, [&] { return isNotified; });
            lock.unlock();
            notifier.join();

            pthread_rwlock_t readWriteLock = PTHREAD_RWLOCK_INITIALIZER;
            pthread_rwlock_rdlock (&readWriteLock);
            pthread_rwlock_unlock (&readWriteLock);

            sem_t semaphore;
            sem_init (&semaphore, 0, 1);
            sem_wait (&semaphore);
            sem_destroy (&semaphore);

            // A wait for a value the word does not hold returns at once.
            int word = 0;
            ::syscall (SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
        },
        // A block takes JUCE's callback lock, allowed by name.
        [] (juce::AudioPluginInstance& plugin, Format) {
            playSilentBlock (plugin);
            return std::string ("one block");
        },
        1,
        -1,
        [] (Format format) {
            return format == Format::vst3 ? "JuceVST3Component::processAudioPiece" : "LV2PluginInstance::processPiece";
        },
        // Saving its state makes the plug-in lock its parameter tree.
        { 0 },
        -1,
        "getStateInformation",
        std::chrono::seconds (20),
    },
    {
        "SystemCalls",
        { "system calls", "system calls allowed by name", "unattributed system calls" },
        PluginSystemCalls::isAvailable,
        "system calls cannot be trapped in this build or on this machine",
        systemCallTrapsRefusedUnderCi,
        PluginSystemCalls::recordFromNowOn,
        [] {
            const auto counts = PluginSystemCalls::getTotals();
            return CallCounting::Totals { counts.systemCalls, counts.allowed, counts.unattributed };
        },
        PluginSystemCalls::describeSystemCallSites,
        PluginSystemCalls::describeAllowedSites,
        // The host's own system calls: through libc, through the program's replacements of the
        // heap, blocking and clock functions (syscall() among them), and a write to an eventfd of
        // its own.
        [] {
            ::syscall (SYS_getpid);
            [[maybe_unused]] const auto now = std::chrono::steady_clock::now();
            [[maybe_unused]] const auto seconds = ::time (nullptr);
            std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::microseconds (100));

            int word = 0;
            ::syscall (SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);

            // Beyond glibc's largest threshold for serving an allocation from a mapping of its
            // own: glibc maps and unmaps memory inside the program's malloc and free.
            std::free (std::malloc (40 << 20));

            const auto wakeUpFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
            ::eventfd_write (wakeUpFd, 1);
            ::close (wakeUpFd);
        },
        // Blocks that switch the oversampling make the plug-in post its new latency to its
        // message thread: the first post after the mailboxes' poller went to sleep wakes it with
        // the allowed eventfd write. The message thread runs meanwhile, so the poller sleeps
        // again soon after each post.
        [] (juce::AudioPluginInstance& plugin, Format format) {
            auto* oversampling = findParameter (plugin, format, "oversampling");
            const auto allowedBefore = PluginSystemCalls::getTotals().allowed;
            auto blocksPlayed = 0;
            pollUntil ([&] { return PluginSystemCalls::getTotals().allowed != allowedBefore; },
                       std::chrono::seconds (20),
                       [&] {
                oversampling->setValue ((float) (blocksPlayed % 2) / 7.0f);
                playSilentBlock (plugin);
                ++blocksPlayed;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            });

            return std::to_string (blocksPlayed) + " blocks until the plug-in woke its message thread";
        },
        1,
        0,
        [] (Format) { return "write in vn::pluginCore::MessageThreadMailboxPoller::wakeUp"; },
        // A state saved on the audio thread leaves the plug-in's code gate, which wakes the message
        // thread with a write to JUCE's eventfd: the same system call, made by another function.
        { 0 },
        1,
        "write in juce::wakeUpThreadSleepingOnSystemQueue",
        std::chrono::seconds (40),
    },
};

void PrintTo (const CallCounting& counting, std::ostream* stream) { *stream << counting.name; }
} // namespace

class PluginCallsCountingInPlugin : public testing::TestWithParam<std::tuple<CallCounting, Format>>
{};

TEST_P (PluginCallsCountingInPlugin, SeesThePluginsCallsOnAnAudioThreadAndNoOtherCalls)
{
    const auto& counting = std::get<0> (GetParam());
    const auto format = std::get<1> (GetParam());

    ASSERT_FALSE (counting.refusedUnderCi())
        << "this machine refused what counts these calls: under CI that fails, as a skip would leave them unchecked";

    if (! counting.isAvailable())
        GTEST_SKIP() << counting.unavailable;

    HostSession session (format, { "Counting" });
    ASSERT_TRUE (session.isLoaded());
    auto& plugin = session.getPlugin();
    counting.recordFromNowOn();

    // Saving its state on the message thread makes calls nobody counts.
    const auto before = counting.getTotals();
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto afterMessageThread = counting.getTotals();

    std::atomic<bool> saved { false };
    CallCounting::Totals afterHostsOwnCalls {}, afterBlocks {};
    std::string blocksPlayed;
    std::thread audioThread ([&] {
        const CallAttribution::ScopedAudioThread marked;
        counting.makeHostsOwnCalls();
        afterHostsOwnCalls = counting.getTotals();

        if (counting.playBlocks != nullptr)
            blocksPlayed = counting.playBlocks (plugin, format);

        afterBlocks = counting.getTotals();
        plugin.getStateInformation (state);
        saved = true;
    });

    // JUCE's VST3 hosting takes the message thread's lock to save a state: the message loop runs on.
    EXPECT_TRUE (pollUntil ([&] { return saved.load(); }, counting.saveDeadline, serveMessageLoop));
    audioThread.join();
    const auto afterState = counting.getTotals();
    const auto sites = counting.describeSites().joinIntoString ("\n");
    const auto allowedSites = counting.describeAllowedSites().joinIntoString ("\n");
    std::cout << blocksPlayed << "; the plug-in's calls:\n" << sites << "\nallowed:\n" << allowedSites << "\n";

    const auto sitesOf = [&] (int total) { return total == 1 ? allowedSites : sites; };

    for (const auto& [totals, when] : { std::pair (afterMessageThread, "on the message thread"),
                                        std::pair (afterHostsOwnCalls, "of the host's own") })
    {
        for (int total = 0; total < 3; ++total)
        {
            EXPECT_EQ (totals[(size_t) total], before[(size_t) total])
                << counting.totalNames[(size_t) total] << " counted for calls " << when << ":\n"
                << sitesOf (total);
        }
    }

    if (counting.playBlocks != nullptr)
    {
        const auto grown = (size_t) counting.grownByTheBlocks;
        EXPECT_GT (afterBlocks[grown], afterHostsOwnCalls[grown])
            << "no " << counting.totalNames[grown] << " seen in " << blocksPlayed;
        EXPECT_TRUE (allowedSites.contains (counting.allowedSiteOfTheBlocks (format))) << allowedSites;

        if (const auto unchanged = counting.unchangedByTheBlocks; unchanged >= 0)
        {
            EXPECT_EQ (afterBlocks[(size_t) unchanged], afterHostsOwnCalls[(size_t) unchanged])
                << counting.totalNames[(size_t) unchanged] << " in " << blocksPlayed << ":\n"
                << sitesOf (unchanged);
        }
    }

    for (const auto grown : counting.grownByTheSave)
    {
        EXPECT_GT (afterState[(size_t) grown], afterBlocks[(size_t) grown])
            << "the state saved on the audio thread made no " << counting.totalNames[(size_t) grown];
    }

    if (const auto unchanged = counting.unchangedByTheSave; unchanged >= 0)
    {
        EXPECT_EQ (afterState[(size_t) unchanged], afterBlocks[(size_t) unchanged])
            << counting.totalNames[(size_t) unchanged] << " in the state saved on the audio thread:\n"
            << sitesOf (unchanged);
    }

    if (counting.siteOfTheSave != nullptr)
    {
        EXPECT_TRUE (sites.contains (counting.siteOfTheSave)) << "the plug-in's sites are not named:\n" << sites;
    }

    EXPECT_EQ (afterState[CallCounting::unattributed], before[CallCounting::unattributed]) << sites;
}

INSTANTIATE_TEST_SUITE_P (HostRealtime,
                          PluginCallsCountingInPlugin,
                          testing::Combine (testing::ValuesIn (callCountings),
                                            testing::Values (Format::vst3, Format::lv2)),
                          [] (const auto& testCase) {
    return std::string (std::get<0> (testCase.param).name) + nameOf (std::get<1> (testCase.param));
});

// On an allowed lock's word, only what locking and unlocking it makes passes: a wait that gives up
// after a time, or any other operation there, is a system call of the plug-in's.
TEST (PluginSystemCallsOnAnAllowedLock, OnlyTheLocksOwnWaitAndWakePass)
{
    const timespec aSecond { 1, 0 };
    const struct
    {
        const char* name;
        long operation;
        const timespec* timeout;
        bool passes;
    } cases[] = {
        { "a wait, as the lock is contended", FUTEX_WAIT_PRIVATE, nullptr, true },
        { "a wake, as it is let go for a waiting thread", FUTEX_WAKE_PRIVATE, nullptr, true },
        { "a wait that gives up after a second", FUTEX_WAIT_PRIVATE, &aSecond, false },
        { "a bitset wait, a condition's", FUTEX_WAIT_BITSET_PRIVATE, nullptr, false },
        { "a priority-inheriting lock", FUTEX_LOCK_PI_PRIVATE, nullptr, true },
        { "a priority-inheriting lock that gives up after a second", FUTEX_LOCK_PI_PRIVATE, &aSecond, false },
        { "a priority-inheriting unlock", FUTEX_UNLOCK_PI_PRIVATE, nullptr, true },
        { "a requeue", FUTEX_CMP_REQUEUE_PRIVATE, nullptr, false },
    };

    int word = 0;

    for (const auto& c : cases)
    {
        const long arguments[6] = { (long) &word, c.operation, 1, (long) c.timeout, 0, 0 };
        EXPECT_EQ (PluginSystemCalls::isLockOwnFutexCall (arguments), c.passes) << c.name;
    }
}

TEST_P (PluginOnTheAudioThread, MakesNoHeapOrBlockingCalls)
{
    runAndExpectNoHeapBlockingOrSystemCalls (std::get<0> (GetParam()), std::get<1> (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (HostRealtime,
                          PluginOnTheAudioThread,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2), testing::ValuesIn (scenarios)),
                          caseName);

TEST_P (PluginOnTheAudioThreadWithItsEditor, MakesNoHeapOrBlockingCalls)
{
    runAndExpectNoHeapBlockingOrSystemCalls (std::get<0> (GetParam()), std::get<1> (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (HostRealtime,
                          PluginOnTheAudioThreadWithItsEditor,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2),
                                            testing::ValuesIn (editorScenarios)),
                          caseName);

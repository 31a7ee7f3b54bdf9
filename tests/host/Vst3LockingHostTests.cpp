// The built VST3 in a host modelled on Ardour 7.3, which keeps one lock of its own around a
// plug-in's state. Its UI thread holds the lock around each state load (setState, then
// setComponentState) and each save (getState); its other threads hold it around parameter
// writes (setParamNormalized); and it takes the lock in the calls the plug-in makes back into
// it: begin/perform/endEdit, and restartComponent, which for a latency change stops processing
// and deactivates and reactivates the component on the calling thread. The lock is not
// recursive, as Ardour's is not: a call back into the host made from inside one of the host's
// own calls, on the same thread, would wait for itself there. This host counts such a call and
// goes on. Its audio thread only tries the lock, and skips a block it cannot have.
//
// For a minute the audio thread switches the oversampling (a latency change each time), the UI
// thread loads states and the host's parameter thread writes parameters, while the editor is
// open and real X clicks make the plug-in edit from its message thread: the next-preset arrow
// loads a preset that changes every parameter (performEdit each), the randomise button sends a
// gesture for each parameter (begin/perform/endEdit). The UI thread loads no state while a click's
// edits are on their way: a load withdraws the plug-in's edits not sent yet, whose values it
// replaces, and the click would look lost. It runs once with a frame that offers no
// run loop, where the plug-in runs its editor on a thread of its own, and once with the host's
// run loop, which the host's UI thread serves between its loads.
//
// Limits. Each call is timed as the host sees it, less what is not a wait of the call's for the
// plug-in: the time the calling thread waited for a CPU, and the time the plug-in's message
// thread, whose current callback a host call may have to let finish first, ran on a CPU or
// waited for one meanwhile. That callback is mostly a repaint of the whole editor after a preset
// load, the editor's own work, which benchmarks measure; it took up to 25 ms of CPU in the
// optimised build on two cores. What counts is the call's own work and its waits for threads
// that do nothing meanwhile: a message thread inside the host, or one blocked in a callback of
// its own (on the X server or the disk, say). In the optimised build 99 % of each kind's calls
// count at most 20 ms and none more than 80 ms: on a quiet machine the longest counted 6-16 ms,
// on one loaded with other builds up to 59 ms (the UI thread's own state loads and the message
// thread's blocked callbacks grow with the load), while 99 % stayed under 3 ms. A call that
// waits 100 ms for a thread inside the host fails the bound of the longest, and calls that often
// do fail the other too. The sanitizer build (unoptimised, AddressSanitizer) does the plug-in's
// own work 10 to 30 times slower, a state load counting up to 60 ms there and one of the editor's
// callbacks on the host's run loop up to 350 ms, which a host call may wait for: 100 ms for 99 %
// and 1 s for the longest, which still fails a call that waits seconds for another thread (the old
// hold's 2 s). A call still under way after 10 s on the clock
// fails the test at once, naming the call: the host and the plug-in wait for each other. Each
// click must reach the host as edits within 10 s. Every kind's count, p50, p99 and longest
// (counted, and on the clock) are printed and recorded.
//
// The host talks to the VST3 interfaces directly (JUCE's hosting keeps its component handler
// to itself), through the SDK JUCE bundles.

#include "CallDurations.h"
#include "EditorHeaderPlaces.h"
#include "HostRunLoop.h"
#include "ProcessorTestSupport.h"
#include "SchedulerTimes.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"
#include "Vst3OneParameterChange.h"
#include "Vst3SilentBlock.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include "core/ProductInfo.h"
#include "presets/PresetFolders.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Steinberg;
using namespace vn::test;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr auto raceLength = std::chrono::seconds (60);
// What 99 % of each kind's calls count at most, and what the longest counts at most.
#ifdef NDEBUG
constexpr auto typicalCall = std::chrono::milliseconds (20);
constexpr auto longestCall = std::chrono::milliseconds (80);
#else
constexpr auto typicalCall = std::chrono::milliseconds (100);
constexpr auto longestCall = std::chrono::milliseconds (1000);
#endif
constexpr auto hangLimit = std::chrono::seconds (10);
constexpr auto clickDeadline = std::chrono::seconds (10);

// A fast user's clicks: each at least this long after the one before.
constexpr auto clickInterval = std::chrono::milliseconds (100);

// The UI thread's turn between two state loads: serving the run loop, or idle.
constexpr auto uiTurn = std::chrono::milliseconds (5);

enum Call
{
    setState,
    setComponentState,
    getState,
    setParamNormalized,
    restartComponent,
    setActive,
    beginEdit,
    performEdit,
    endEdit,
    process,
    numCalls
};

constexpr const char* callNames[numCalls] = {
    "setState",    "setComponentState", "getState", "setParamNormalized", "restartComponent", "setActive", "beginEdit",
    "performEdit", "endEdit",           "process"
};

/** The host's lock, as Ardour's: not recursive. A thread asking for it while holding it would
    wait for itself; this one counts that, by the call it happened in, and goes on without it.
*/
class HostLock
{
public:
    class Scoped
    {
    public:
        Scoped (HostLock& lockToTake, Call call)
            : lock (lockToTake),
              owns (lock.take (call))
        {}

        ~Scoped()
        {
            if (owns)
                lock.give();
        }

    private:
        HostLock& lock;
        const bool owns;

        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };

    /** For the audio thread, which never waits for it. */
    bool tryTake()
    {
        if (! mutex.try_lock())
            return false;

        owner = std::this_thread::get_id();
        return true;
    }

    void give()
    {
        owner = std::thread::id();
        mutex.unlock();
    }

    int getReentries (Call call) const { return reentries[call].load(); }

private:
    bool take (Call call)
    {
        if (owner.load() == std::this_thread::get_id())
        {
            ++reentries[call];
            return false;
        }

        mutex.lock();
        owner = std::this_thread::get_id();
        return true;
    }

    std::mutex mutex;
    std::atomic<std::thread::id> owner {};
    std::array<std::atomic<int>, numCalls> reentries {};
};

/** What the plug-in's calls into the host did: each takes the host's lock. */
class LockingHost : public Vst::IComponentHandler
{
public:
    /** Times a call of the host's into the plug-in, leaving out what is not a wait of the call's
        for the plug-in: the time the calling thread waited for a CPU, and the time the plug-in's
        message thread (which the call may wait for, when it is another thread) waited for a CPU
        or worked on one. A host call may have to wait for one callback of the message thread to
        end (a repaint of the editor, mostly): that work is the editor's, measured by benchmarks.
        What is left is the call's own work and its waits for threads that do nothing meanwhile:
        one inside the host, or one waiting for another.
    */
    template <typename Function>
    auto intoThePlugin (Call call, Function&& function)
    {
        return durations[call].time (std::forward<Function> (function), [this] { return notWaitingForThePlugin(); });
    }

    /** Times a call the plug-in makes into the host, leaving out the time the calling thread
        waited for a CPU.
    */
    template <typename Function>
    auto intoTheHost (Call call, Function&& function)
    {
        return durations[call].time (std::forward<Function> (function),
                                     [] { return SchedulerTimes::ofThisThread().waitingForCpu; });
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return edit (Call::beginEdit, id, 0.0); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return edit (Call::performEdit, id, value);
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return edit (Call::endEdit, id, 0.0); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        return intoTheHost (Call::restartComponent, [&] {
            notePluginCall();
            const HostLock::Scoped held { lock, Call::restartComponent };

            if ((flags & Vst::kLatencyChanged) != 0)
            {
                ++latencyRestarts;
                processor->setProcessing (false);
                intoThePlugin (setActive, [&] { return component->setActive (false); });
                intoThePlugin (setActive, [&] { return component->setActive (true); });
                processor->setProcessing (true);
            }

            return kResultOk;
        });
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid)
            || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives as long as the test; the plug-in's references do not own it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** A preset's drive that a performEdit brought: a preset loaded in the editor reached the host. */
    bool isDriveOfAPreset (Vst::ParamID id, Vst::ParamValue value) const
    {
        return id == driveId && std::any_of (presetDrives.begin(), presetDrives.end(), [value] (float drive) {
                   return std::abs (value - drive) < 1.0e-3;
               });
    }

    HostLock lock;
    std::array<CallDurations, numCalls> durations;

    // Set before the plug-in plays.
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::ParamID driveId = Vst::kNoParamId;
    std::vector<float> presetDrives;

    /** The thread that alone may call into the host; none before a run loop is attached. */
    std::atomic<std::thread::id> pluginsCallingThread {};

    std::atomic<int> latencyRestarts { 0 }, presetDrivesHeard { 0 }, driveGesturesEnded { 0 },
        callsFromAnotherThread { 0 };

private:
    tresult edit (Call call, Vst::ParamID id, Vst::ParamValue value)
    {
        return intoTheHost (call, [&] {
            notePluginCall();
            const HostLock::Scoped held { lock, call };

            if (call == Call::performEdit && isDriveOfAPreset (id, value))
                ++presetDrivesHeard;

            if (call == Call::endEdit && id == driveId)
                ++driveGesturesEnded;

            return kResultOk;
        });
    }

    void notePluginCall()
    {
        const auto expected = pluginsCallingThread.load();

        if (expected != std::thread::id() && expected != std::this_thread::get_id())
            ++callsFromAnotherThread;

        // The plug-in calls the host from its message thread: its times are left out of the host's
        // calls that may wait for it (see intoThePlugin).
        if (const auto thread = gettid(); thread != messageThread.load())
        {
            const std::lock_guard<std::mutex> held { messageThreadsMutex };
            messageThreads.push_back (std::make_unique<SchedulerTimes> (thread));
            messageThreadTimes = messageThreads.back().get();
            messageThread = thread;
        }
    }

    /** A running total of what a host call's time leaves out (see intoThePlugin). */
    std::chrono::nanoseconds notWaitingForThePlugin() const
    {
        auto total = SchedulerTimes::ofThisThread().waitingForCpu;

        if (messageThread.load() != gettid())
            if (const auto* times = messageThreadTimes.load())
            {
                const auto [onCpu, waitingForCpu] = times->get();
                total += onCpu + waitingForCpu;
            }

        return total;
    }

    std::atomic<pid_t> messageThread { 0 };
    std::atomic<const SchedulerTimes*> messageThreadTimes { nullptr };
    std::mutex messageThreadsMutex;
    std::vector<std::unique_ptr<SchedulerTimes>> messageThreads;
};

/** The state the component writes, kept to be read again any number of times. */
struct SavedState
{
    IPtr<MemoryStream> stream = owned (new MemoryStream());

    IBStream* rewound()
    {
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        return stream;
    }
};

/** The editor's buttons that make the plug-in edit its parameters, clicked in turn whenever the
    host has heard the edits of the click before.
*/
class EditorClicks
{
public:
    EditorClicks (const LockingHost& hostToWatch, juce::Point<int> nextPresetArrow, juce::Point<int> randomiseButton)
        : host (hostToWatch),
          targets { { { "next preset", nextPresetArrow, &LockingHost::presetDrivesHeard },
                      { "randomise", randomiseButton, &LockingHost::driveGesturesEnded } } }
    {}

    /** Clicks the next button once the edits of the last click have reached the host and a
        fast user's pause has passed, or notes that click as lost when its edits have not come
        within the deadline.
    */
    void step()
    {
        if (pending.has_value())
        {
            auto& target = targets[pending->target];

            if ((host.*target.heard).load() > pending->heardBefore)
                ++target.answered;
            else if (Clock::now() - pending->madeAt > clickDeadline)
                ++target.lost;
            else
                return;

            pending.reset();
        }

        if (Clock::now() - lastClick < clickInterval)
            return;

        const auto next = (clicks++) % targets.size();
        lastClick = Clock::now();
        pending = Pending { next, lastClick, (host.*targets[next].heard).load() };
        mouse.clickWithoutDispatching (targets[next].position);
    }

    struct Target
    {
        const char* name;
        juce::Point<int> position;
        std::atomic<int> LockingHost::*heard;
        int answered = 0, lost = 0;
    };

    const std::array<Target, 2>& getTargets() const { return targets; }
    bool canClick() const { return mouse.isAvailable(); }
    /** Whether the edits of the last click have not reached the host yet. */
    bool awaitsEdits() const { return pending.has_value(); }

private:
    struct Pending
    {
        size_t target;
        Clock::time_point madeAt;
        int heardBefore;
    };

    const LockingHost& host;
    std::array<Target, 2> targets;
    std::optional<Pending> pending;
    Clock::time_point lastClick;
    size_t clicks = 0;
    gui::XInputDriver mouse;
};

/** Stops the process when a call has not come back: a hang would otherwise hold the test run
    until its time limit and say nothing about where. Names every call under way for more than
    a second then, with its age, and what each kind of call did until then.
*/
void failOnHang (const LockingHost& host)
{
    const auto ageOf = [&host] (int call) { return host.durations[(size_t) call].getAgeOfCallUnderWay(); };

    std::string underWay;
    auto isHanging = false;

    for (int call = 0; call < numCalls; ++call)
    {
        isHanging = isHanging || ageOf (call) > hangLimit;

        if (ageOf (call) > std::chrono::seconds (1))
            underWay +=
                std::string (underWay.empty() ? "" : ", ") + callNames[call] + " for " + inMilliseconds (ageOf (call));
    }

    if (! isHanging)
        return;

    std::fprintf (stderr,
                  "a call has not returned for %d s: the host and the plug-in wait for each other (under way: %s)\n",
                  (int) std::chrono::duration_cast<std::chrono::seconds> (hangLimit).count(), underWay.c_str());

    for (int call = 0; call < numCalls; ++call)
        std::fprintf (stderr, "%s until then: %zu calls, longest %s\n", callNames[call],
                      host.durations[(size_t) call].getCount(),
                      inMilliseconds (host.durations[(size_t) call].getLongest()).c_str());

    std::fflush (stderr);
    std::_Exit (1);
}

struct EditorCase
{
    const char* name;
    bool withRunLoop;
};

/** Names the case in the test's listing. */
void PrintTo (const EditorCase& editorCase, std::ostream* stream) { *stream << editorCase.name; }

class Vst3LockingHost : public ::testing::TestWithParam<EditorCase>
{
protected:
    void SetUp() override
    {
        writePresets();

        ASSERT_NE (hostContext, nullptr);
        instance = std::make_unique<Vst3Instance> (module, hostContext);
        ASSERT_TRUE (instance->problem.isEmpty()) << instance->problem << " (the VST3 at " << ZORCH2_VST3_PATH << ")";
        component = instance->component;
        controller = instance->controller;

        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        ASSERT_TRUE (processor);

        oversamplingId = findParameter ("Oversampling");
        ASSERT_NE (oversamplingId, Vst::kNoParamId);
        host.driveId = findParameter ("Drive");
        ASSERT_NE (host.driveId, Vst::kNoParamId);
        host.component = component;
        host.processor = processor;
        ASSERT_EQ (controller->setComponentHandler (&host), kResultOk);
    }

    void TearDown() override
    {
        if (controller != nullptr)
            controller->setComponentHandler (nullptr);

        processor = nullptr;
        instance.reset();

        for (const auto& file : presetFiles)
            file.deleteFile();
    }

    /** Presets in the user's bank, for the editor's arrow to step through: each sets every
        parameter (the bypass and the oversampling aside) to a value of its own.
    */
    void writePresets()
    {
        auto reference = makeProcessor();
        const auto folder = vn::pluginCore::getPluginDataFolder (vn::pluginCore::ProductInfo::makerName,
                                                                 vn::pluginCore::ProductInfo::productName)
                                .getChildFile ("presets");

        for (const auto& [drive, others] : { std::pair { 0.15f, 0.2f }, { 0.45f, 0.5f }, { 0.95f, 0.8f } })
        {
            for (auto* each : reference->getParameters())
                if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (each))
                    if (each != reference->getBypassParameter() && withId->getParameterID() != "oversampling")
                        each->setValueNotifyingHost (withId->getParameterID() == "drive" ? drive : others);

            presetFiles.push_back (folder.getChildFile ("Locking host " + juce::String (drive) + ".vnpreset"));
            writePreset (*reference, presetFiles.back());
            host.presetDrives.push_back (drive);
        }
    }

    Vst::ParamID findParameter (const char* title) { return findParameterTitled (*controller, title); }

    /** What the host's parameter thread writes: every parameter but the bypass, the oversampling
        (the audio thread's) and the drive (the sign of the editor's edits).
    */
    std::vector<Vst::ParamID> writableParameters()
    {
        std::vector<Vst::ParamID> ids;

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly)) == 0
                && info.id != oversamplingId && info.id != host.driveId)
                ids.push_back (info.id);
        }

        return ids;
    }

    /** A state with the oversampling and the drive at values of its own, none a preset's drive
        (before playing, the controller's values reach the processor directly).
    */
    SavedState stateWith (int oversamplingChoice, double drive)
    {
        controller->setParamNormalized (oversamplingId, oversamplingChoice / 7.0);
        controller->setParamNormalized (host.driveId, drive);
        SavedState state;
        EXPECT_EQ (component->getState (state.stream), kResultOk);
        return state;
    }

    void startPlaying()
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, sampleRate };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);
    }

    void stopPlaying()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    /** Blocks of silence at an audio device's pace; every tenth moves the oversampling on to the
        next choice, carried by the next block the host's lock lets through. A block that comes
        back late leaves the periods it missed out, as a device does.
    */
    void play (const std::atomic<bool>& keepPlaying)
    {
        Vst3SilentBlock<blockLength> silence;
        auto& data = silence.data;

        const auto period =
            std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockLength / sampleRate));
        auto nextBlock = Clock::now();
        auto sentChoice = -1;

        for (int block = 0; keepPlaying; ++block)
        {
            const auto choice = (block / 10) % 4;

            if (host.lock.tryTake())
            {
                OneParameterChange change { oversamplingId, choice / 7.0 };
                data.inputParameterChanges = choice != sentChoice ? &change : nullptr;
                host.durations[process].time ([&] { return processor->process (data); },
                                              [] { return SchedulerTimes::ofThisThread().waitingForCpu; });
                sentChoice = choice;
                host.lock.give();
            }
            else
            {
                ++skippedBlocks;
            }

            nextBlock += period;

            if (const auto now = Clock::now(); nextBlock < now)
                nextBlock += period * ((now - nextBlock) / period + 1);

            std::this_thread::sleep_until (nextBlock);
        }
    }

    /** The host's parameter thread: a write of a random value to a random parameter every five
        milliseconds, under the host's lock.
    */
    void writeParameters (const std::atomic<bool>& keepWriting)
    {
        const auto ids = writableParameters();
        std::minstd_rand random (7);
        std::uniform_real_distribution<double> value (0.0, 1.0);

        while (keepWriting && ! ids.empty())
        {
            const auto id = ids[random() % ids.size()];

            {
                const HostLock::Scoped held { host.lock, setParamNormalized };
                host.intoThePlugin (setParamNormalized,
                                    [&] { return controller->setParamNormalized (id, value (random)); });
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    // Kept by the test, not by references: the plug-in may keep one past its own end.
    Vst::HostApplication hostApplication;
    Vst::IHostApplication* hostContext = &hostApplication;
    Vst3Module module { juce::File (ZORCH2_VST3_PATH) };
    LockingHost host;
    HostRunLoop runLoop;
    std::unique_ptr<Vst3Instance> instance;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    Vst::ParamID oversamplingId = Vst::kNoParamId;
    std::vector<juce::File> presetFiles;
    std::atomic<int> skippedBlocks { 0 };
    static constexpr int32 blockLength = 256;
    static constexpr double sampleRate = 48000.0;
};
} // namespace

TEST_P (Vst3LockingHost, NoHostCallWaitsForThePluginsMessageThread)
{
    const auto withRunLoop = GetParam().withRunLoop;

    std::vector<SavedState> states;

    for (const auto& [choice, drive] : { std::pair { 0, 0.3 }, { 3, 0.6 }, { 1, 0.8 }, { 2, 0.05 } })
        states.push_back (stateWith (choice, drive));

    startPlaying();

    // The UI thread serves the run loop (when the plug-in has it) between its own work.
    const auto serve = [&] (Vst3EditorView& view) {
        if (withRunLoop)
            runLoop.runFor (uiTurn);
        else
            std::this_thread::sleep_for (uiTurn);

        view.drainHostWindow();
    };

    auto view = std::make_unique<Vst3EditorView> (*controller, withRunLoop ? &runLoop : nullptr);
    ASSERT_TRUE (view->problem.isEmpty()) << view->problem;

    if (withRunLoop)
        host.pluginsCallingThread = std::this_thread::get_id();

    // Real clicks reach the plug-in once its own window covers the buttons, wherever the window
    // manager put the host's window.
    const gui::XDisplay display;
    juce::Point<int> nextPresetArrow, randomiseButton;

    for (const auto shownBy = Clock::now() + clickDeadline;;)
    {
        const auto topLeft = display.getScreenPosition (view->getHostWindow()).value_or (juce::Point<int>());
        nextPresetArrow = topLeft + gui::nextPresetArrowCentre (view->getViewArea());
        randomiseButton = topLeft + gui::randomiseButtonCentre (view->getViewArea());

        if (display.showsPluginWindowAt (nextPresetArrow, view->getHostWindow())
            && display.showsPluginWindowAt (randomiseButton, view->getHostWindow()))
            break;

        ASSERT_LT (Clock::now(), shownBy) << "the plug-in's window did not show over the header's buttons";
        serve (*view);
    }

    EditorClicks clicks { host, nextPresetArrow, randomiseButton };
    ASSERT_TRUE (clicks.canClick()) << "no X display with the XTest extension";
    std::atomic<bool> keepGoing { true }, keepWatching { true };
    std::thread watchdog ([&] {
        while (keepWatching)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            failOnHang (host);
        }
    });
    std::thread audioThread ([&] { play (keepGoing); });
    std::thread parameterThread ([&] { writeParameters (keepGoing); });

    // The host's UI thread: a state load under the host's lock after each turn, now and then a
    // save, and a click whenever the last one has been heard.
    int loads = 0;

    for (const auto end = Clock::now() + raceLength; Clock::now() < end;)
    {
        serve (*view);

        // A state load withdraws the plug-in's edits not sent yet, whose values it replaces: no
        // load while a click's edits are on their way, so that each click shows whether they come.
        if (! clicks.awaitsEdits())
        {
            auto& state = states[(size_t) loads++ % states.size()];
            const HostLock::Scoped held { host.lock, setState };
            host.intoThePlugin (setState, [&] { return component->setState (state.rewound()); });
            host.intoThePlugin (setComponentState, [&] { return controller->setComponentState (state.rewound()); });

            if (loads % 10 == 0)
            {
                SavedState saved;
                host.intoThePlugin (getState, [&] { return component->getState (saved.stream); });
            }
        }

        clicks.step();
    }

    keepGoing = false;
    parameterThread.join();
    audioThread.join();

    // Without its view the plug-in runs its messages on a thread of its own again.
    host.pluginsCallingThread = std::thread::id();
    view.reset();
    stopPlaying();
    keepWatching = false;
    watchdog.join();

    std::printf ("%s: %d state loads, %d blocks skipped while the host held its lock, %d latency restarts\n",
                 GetParam().name, loads, skippedBlocks.load(), host.latencyRestarts.load());

    for (const auto& target : clicks.getTargets())
    {
        std::printf ("clicks on %s: %d heard, %d lost\n", target.name, target.answered, target.lost);
        EXPECT_EQ (target.lost, 0) << "clicks on " << target.name << " whose edits did not reach the host within "
                                   << clickDeadline.count() << " s";
        EXPECT_GE (target.answered, 10) << "clicks on " << target.name << " whose edits reached the host";
    }

    EXPECT_GT (host.latencyRestarts.load(), 100) << "the latency changes reached the host";

    if (withRunLoop)
    {
        EXPECT_EQ (host.callsFromAnotherThread.load(), 0)
            << "calls into the host not made on the thread running its run loop";

        // What the host's calls may wait for: the plug-in's own work on the UI thread.
        std::printf ("the plug-in's callbacks on the host's run loop: %s\n", runLoop.getCallbacks().describe().c_str());
        RecordProperty ("runLoopCallbacks", runLoop.getCallbacks().describe());
    }

    for (int call = 0; call < numCalls; ++call)
    {
        const auto& durations = host.durations[(size_t) call];
        const auto name = callNames[call];
        std::printf ("%s: %s\n", name, durations.describe().c_str());
        RecordProperty (name, durations.describe());

        EXPECT_TRUE (durations.getPercentile (0.99) <= typicalCall)
            << name << ": 1 % of the calls took more than " << inMilliseconds (durations.getPercentile (0.99))
            << " of their own work and waits, more than " << inMilliseconds (typicalCall);
        EXPECT_TRUE (durations.getLongest() <= longestCall)
            << name << " took " << inMilliseconds (durations.getLongest()) << " of its own work and waits ("
            << inMilliseconds (durations.getLongestAsTheClockRan()) << " on the clock), more than "
            << inMilliseconds (longestCall);
        EXPECT_EQ (host.lock.getReentries ((Call) call), 0)
            << name << " calls made inside a host call on the same thread, under the host's lock: a host whose lock "
            << "is not recursive waits for itself there";
    }
}

INSTANTIATE_TEST_SUITE_P (EditorOpen,
                          Vst3LockingHost,
                          testing::Values (EditorCase { "WithoutARunLoop", false },
                                           EditorCase { "OnTheHostsRunLoop", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

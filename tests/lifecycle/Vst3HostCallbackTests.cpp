// The built VST3 in a host whose callbacks take their time. restartComponent, which the plug-in
// calls from its own message thread (after a state load, or after a switch of the oversampling
// changed its latency), sleeps, as a host's may that waits there for something of its own (a lock
// that another of its threads holds around a call into the plug-in, say). Meanwhile other host
// threads restore, save, make and destroy instances, the one whose callback sleeps among them, also
// when it is the only one; the test wakes the callback once they are done. Their calls must all
// have returned while it slept, blocked no longer than calls that wait for no other thread; the
// instance destroyed under its callback must go cleanly (the AddressSanitizer build, which the test
// command runs, reports any use of it afterwards; a race on it shows only under ThreadSanitizer,
// which scripts/test-lifecycle-tsan runs, not the test command); and no two threads but the audio
// thread may ever run the plug-in's code at once. A call that has not returned after 25 s stops the
// test, naming it.
//
// The host talks to the VST3 interfaces directly, through the SDK JUCE bundles: JUCE's hosting
// keeps its component handler to itself. Until a host attaches its run loop (no editor here), the
// plug-in's messages run on a thread of its own.

#include "CallLog.h"
#include "EditorHeaderPlaces.h"
#include "FailureLog.h"
#include "HangWatchdog.h"
#include "HostRunLoop.h"
#include "PluginWindowCover.h"
#include "PollUntil.h"
#include "ThreadAsleep.h"
#include "Vst3EditorView.h"
#include "Vst3HostCallbacks.h"
#include "Vst3Module.h"
#include "Vst3OneParameterChange.h"
#include "Vst3SilentBlock.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/futex.h>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vn::test;
using Clock = CallLog::Clock;

namespace
{
/** How long a host callback sleeps unless the test wakes it first, which it does as soon as the
    calls that must not wait for it have returned: ten times what those calls took under full load
    in the sanitizer build (1.8 s). A call that waits for the sleeping callback returns after it.
*/
constexpr auto callbackSleep = std::chrono::milliseconds (20000);

/** Instances each of two host threads makes, restores, saves and destroys while the callback
    sleeps: with the instance destroyed under the callback, 2.4 s of work in the sanitizer build
    under full load at three cycles each, so one.
*/
constexpr int cyclesDuringTheSleep = 1;

/** How long anything the test waits for may take (a callback to come, the message thread to come
    back, the plug-in to let go of a handler): ten times the longest seen under full load (0.16 s,
    the sanitizer build with stress-ng on every core), rounded up.
*/
constexpr auto deadline = std::chrono::milliseconds (2000);

using State = std::vector<char>;

/** One instance as the host holds it, with the handler of its calls back into the host. */
struct HostedInstance
{
    SleepingComponentHandler& handler;
    std::unique_ptr<Vst3Instance> instance;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    bool playing = false;
};

class Vst3HostCallbacks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (CallLog::seesWaitsForAProcessor()) << "the kernel keeps no scheduler statistics of threads";

        auto reference = make ("reference");
        ASSERT_NE (reference, nullptr);
        oversamplingId = findParameter (*reference, "Oversampling");
        ASSERT_NE (oversamplingId, Vst::kNoParamId);

        // States with the oversampling at x2 and at x4, which differ in latency (before playing,
        // the controller's values reach the processor directly).
        for (const auto choice : { 1, 2 })
        {
            reference->instance->controller->setParamNormalized (oversamplingId, choice / 7.0);
            states.push_back (save (*reference));
            ASSERT_FALSE (states.back().empty());
        }

        destroy (std::move (reference));
    }

    void TearDown() override
    {
        // A restart or an edit may still be on its way back from the handler of an instance that
        // went; the handlers, and the log they write to, go with the test.
        EXPECT_TRUE (pollUntil (
            [this] {
            const std::lock_guard<std::mutex> lock { handlersLock };
            return std::all_of (handlers.begin(), handlers.end(), [] (const auto& h) { return h.references.areLetGo(); });
            },
            deadline))
            << "the plug-in still holds the handler of an instance that went";

        {
            const std::lock_guard<std::mutex> lock { handlersLock };

            for (const auto& handler : handlers)
                EXPECT_EQ (handler.references.whatWasLetGoAmiss(), "") << "the handler of " << handler.getName();
        }

        failures.report();
    }

    /** Makes a call into the plug-in, one at a time whichever thread calls, and notes it. */
    template <typename Function>
    auto call (const char* what, Function&& function)
    {
        const std::lock_guard<std::mutex> lock { hostLock };
        return calls.time (what, std::forward<Function> (function));
    }

    /** A new instance with a handler of its own, made as a host does ("create" in the log); null,
        with the failure noted, when it could not be made.
    */
    std::unique_ptr<HostedInstance> make (const std::string& name)
    {
        auto& handler = [&]() -> SleepingComponentHandler& {
            const std::lock_guard<std::mutex> lock { handlersLock };
            return handlers.emplace_back (callbacks, name);
        }();

        auto instance = call ("create", [&] { return std::make_unique<Vst3Instance> (module, &hostApplication); });

        if (instance->problem.isNotEmpty())
        {
            failures.add (name + ": " + instance->problem.toStdString());
            return nullptr;
        }

        call ("setComponentHandler", [&] { return instance->controller->setComponentHandler (&handler); });
        auto hosted = std::make_unique<HostedInstance> (HostedInstance { handler, std::move (instance), {} });
        hosted->processor = FUnknownPtr<Vst::IAudioProcessor> (hosted->instance->component);
        return hosted;
    }

    /** Stops it playing and destroys it ("destroy" in the log: disconnected, terminated, released). */
    void destroy (std::unique_ptr<HostedInstance> hosted)
    {
        if (hosted->playing)
        {
            call ("setProcessing", [&] { return hosted->processor->setProcessing (false); });
            call ("setActive", [&] { return hosted->instance->component->setActive (false); });
        }

        hosted->processor = nullptr;
        call ("destroy", [&] { hosted->instance.reset(); });
    }

    /** Drops the host's component ("release" in the log), as a host that goes on to drop the
        controller without terminating it does: its handler stays set.
    */
    void releaseComponent (HostedInstance& hosted)
    {
        auto& instance = *hosted.instance;
        FUnknownPtr<Vst::IConnectionPoint> componentPoint (instance.component), controllerPoint (instance.controller);
        hosted.processor = nullptr;
        call ("release", [&] {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
            componentPoint = nullptr;
            controllerPoint = nullptr;
            instance.component->terminate();
            instance.component->release();
            instance.component = nullptr;
        });
    }

    /** Drops the controller's last reference, its handler still set ("release" in the log). */
    void releaseController (HostedInstance& hosted)
    {
        call ("release", [&] { hosted.instance->controller->release(); });
        hosted.instance->controller = nullptr;
        hosted.handler.references.keepOneForGood();
    }

    void restore (HostedInstance& hosted, const State& state)
    {
        const auto load = [&] (const char* what, auto& target, auto method, bool mustAccept) {
            IPtr<MemoryStream> stream =
                owned (new MemoryStream (const_cast<char*> (state.data()), (TSize) state.size()));

            if (call (what, [&] { return (target->*method) (stream); }) != kResultOk && mustAccept)
                failures.add (hosted.handler.getName() + ": " + what + " refused the state");
        };

        // JUCE's controller returns what the SDK's EditController does: kNotImplemented.
        load ("setState", hosted.instance->component, &Vst::IComponent::setState, true);
        load ("setComponentState", hosted.instance->controller, &Vst::IEditController::setComponentState, false);
    }

    State save (HostedInstance& hosted)
    {
        IPtr<MemoryStream> stream = owned (new MemoryStream());

        if (call ("getState", [&] { return hosted.instance->component->getState (stream); }) != kResultOk)
            return {};

        return State (stream->getData(), stream->getData() + stream->getSize());
    }

    void startPlaying (HostedInstance& hosted)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, 48000.0 };
        call ("setupProcessing", [&] { return hosted.processor->setupProcessing (setup); });
        call ("setActive", [&] { return hosted.instance->component->setActive (true); });
        call ("setProcessing", [&] { return hosted.processor->setProcessing (true); });
        hosted.playing = true;
    }

    /** One block of silence, with a change of a parameter when given. */
    void playOneBlock (HostedInstance& hosted, std::optional<OneParameterChange> change = {})
    {
        Vst3SilentBlock<blockLength> block;
        block.data.inputParameterChanges = change.has_value() ? &*change : nullptr;
        hosted.processor->process (block.data);
    }

    Vst::ParamID findParameter (HostedInstance& hosted, const char* title)
    {
        return findParameterTitled (*hosted.instance->controller, title);
    }

    /** Instances made, restored, saved and destroyed, one after another. */
    void cycleInstances (int cycles, std::minstd_rand& random)
    {
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            auto hosted = make ("cycled " + std::to_string (cycle));

            if (hosted == nullptr)
                return;

            restore (*hosted, states[random() % states.size()]);

            if (save (*hosted).empty())
                failures.add ("a cycled instance saved no state");

            destroy (std::move (hosted));
        }
    }

    static constexpr int32 blockLength = 256;

    /** The host's calls into the plug-in, and the plug-in's calls back into the host. */
    CallLog calls, callbacks;
    const HangWatchdog watchdog { [this] {
        auto underWay = calls.getCallsUnderWay();
        const auto intoTheHost = callbacks.getCallsUnderWay();
        underWay.insert (underWay.end(), intoTheHost.begin(), intoTheHost.end());
        return underWay;
    } };
    FailureLog failures;
    std::mutex hostLock;
    // Declared before the module, so that they outlive every reference the plug-in keeps.
    std::mutex handlersLock;
    std::deque<SleepingComponentHandler> handlers;
    SleepingHostApplication hostApplication { callbacks };
    Vst3Module module { juce::File (ZORCH2_VST3_PATH) };

    std::vector<State> states;
    Vst::ParamID oversamplingId = Vst::kNoParamId;
};

/** Where the randomise button of a view's editor is on the screen, once the plug-in's own window
    covers it: real clicks reach the plug-in only then. Nothing if it did not show in time.
*/
std::optional<juce::Point<int>> randomiseButtonOnScreen (const gui::XDisplay& display, Vst3EditorView& view)
{
    const auto shown = gui::waitUntilThePlugInsWindowCovers (
        display, view.getHostWindow(),
        [&] (juce::Point<int> topLeft) { return std::vector { topLeft + gui::randomiseButtonCentre (view.getViewArea()) }; },
        deadline, [&] { view.drainHostWindow(); });

    if (! shown)
        return std::nullopt;

    return shown->front();
}

//==============================================================================
/** What makes the plug-in's message thread call restartComponent, the flag that call carries,
    and whether other instances live meanwhile (host threads making, restoring, saving and
    destroying them) or the sleeping one is the only instance.
*/
struct SleepingRestartCase
{
    const char* name;
    int32 flag;
    bool othersLive;
};

std::ostream& operator<< (std::ostream& stream, const SleepingRestartCase& test) { return stream << test.name; }

class Vst3SleepingRestart : public Vst3HostCallbacks,
                            public ::testing::WithParamInterface<SleepingRestartCase>
{};

TEST_P (Vst3SleepingRestart, StallsNoOtherHostThreadAndItsInstanceMayGoMeanwhile)
{
    const auto test = GetParam();
    auto bystander = test.othersLive ? make ("bystander") : nullptr;
    auto sleeper = make ("sleeper");
    ASSERT_NE (sleeper, nullptr);
    auto& handler = sleeper->handler;

    if (test.flag == Vst::kLatencyChanged)
    {
        // Playing at x2, it has told the host its latency once; the switch to x4 tells it again.
        restore (*sleeper, states[0]);
        startPlaying (*sleeper);
        playOneBlock (*sleeper);
        ASSERT_TRUE (pollUntil ([&] { return handler.countRestarts (Vst::kLatencyChanged) > 0; }, deadline))
            << "the plug-in did not report its latency when it was activated";

        handler.sleepInNextRestart (test.flag, callbackSleep);
        playOneBlock (*sleeper, OneParameterChange { oversamplingId, 2 / 7.0 });
        playOneBlock (*sleeper); // which reports the new latency
    }
    else
    {
        handler.sleepInNextRestart (test.flag, callbackSleep);
        restore (*sleeper, states[1]);
    }

    ASSERT_TRUE (pollUntil ([&] { return handler.getSleep().isAsleep(); }, deadline)) << "no restartComponent came";

    // Host threads meanwhile: one destroys the instance whose callback sleeps; while others live,
    // two more make, restore, save and destroy instances. Once they are done, the callback wakes.
    std::thread destroyer ([&] { destroy (std::move (sleeper)); });
    const auto destroyerThread = destroyer.get_id();
    std::vector<std::thread> cyclers;

    for (unsigned t = 0; test.othersLive && t < 2; ++t)
        cyclers.emplace_back ([&, t] {
            std::minstd_rand random (t + 1);
            cycleInstances (cyclesDuringTheSleep, random);
        });

    destroyer.join();

    for (auto& cycler : cyclers)
        cycler.join();

    handler.getSleep().wake();
    ASSERT_TRUE (pollUntil ([&] { return handler.getSleep().get().has_value(); }, deadline));
    const auto sleep = handler.getSleep().get();

    if (bystander != nullptr)
        destroy (std::move (bystander));

    // The message thread goes on: a state load into a new instance reaches the host as a restart.
    auto after = make ("after");
    ASSERT_NE (after, nullptr);
    restore (*after, states[0]);
    EXPECT_TRUE (pollUntil ([&] { return after->handler.countRestarts (Vst::kParamValuesChanged) > 0; }, deadline))
        << "the plug-in's message thread did not come back from the host";
    destroy (std::move (after));

    const auto log = calls.get();
    EXPECT_TRUE (std::any_of (log.begin(), log.end(), [&] (const CallLog::Call& call) {
        return call.thread == destroyerThread && call.what == "destroy" && call.start > sleep->start
               && call.end < sleep->end;
    })) << "the instance was not destroyed while its callback slept";

    // The host makes one call at a time, and the message thread is in the host: no call has another
    // thread to wait for. Each call's own work may take long in a sanitizer build on a loaded
    // machine; what counts is that it returned while the callback slept, without blocking.
    const CallsDuringASleep during (log, *sleep);
    ASSERT_GT (during.count, 0) << "no host thread called the plug-in during the sleep";
    EXPECT_TRUE (sleep->woken && during.returnedAfterTheSleep.empty())
        << "calls into the plug-in waited for the callback that slept in the host for "
        << inMilliseconds (sleep->end - sleep->start) << ": they returned only after it ("
        << during.returnedAfterTheSleep << ")";
    // Every call, the only instance's destruction too.
    EXPECT_TRUE (during.blockedLongest.has_value() && during.blockedLongest->blocked < longestBlockWhileACallbackSleeps)
        << during.describe() << ": a call waited for another thread while the message thread slept in the host"
        << " (the limit for each call is " << inMilliseconds (longestBlockWhileACallbackSleeps) << ")";

    const auto figures = "slept " + inMilliseconds (sleep->end - sleep->start) + "; " + during.describe();
    RecordProperty ("callsDuringTheSleep", figures);
    std::printf ("%s\n", figures.c_str());
}

INSTANTIATE_TEST_SUITE_P (Vst3HostCallbacks,
                          Vst3SleepingRestart,
                          ::testing::Values (SleepingRestartCase { "AfterAStateLoad", Vst::kParamValuesChanged, true },
                                             SleepingRestartCase { "AfterALatencyChange", Vst::kLatencyChanged, true },
                                             SleepingRestartCase { "AfterAStateLoadOfTheOnlyInstance",
                                                                   Vst::kParamValuesChanged, false }),
                          [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================
TEST_F (Vst3HostCallbacks, NeverTwoThreadsInsideThePluginAtOnce)
{
    // The plug-in's code would run on two threads at once if the message thread, back from the
    // host, went on while a host thread is inside one of the host's callbacks made from inside a
    // call into the plug-in: the controller's initialize asks the host's name. The message thread,
    // asleep in the host, is woken while a host thread sleeps in getName, with another instance's
    // restart waiting for it: it must not call the host for that one before the host thread has
    // left the plug-in.
    auto sleeper = make ("sleeper"), waiting = make ("waiting");
    ASSERT_TRUE (sleeper != nullptr && waiting != nullptr);

    sleeper->handler.sleepInNextRestart (Vst::kParamValuesChanged, callbackSleep);
    restore (*sleeper, states[1]);
    ASSERT_TRUE (pollUntil ([&] { return sleeper->handler.getSleep().isAsleep(); }, deadline))
        << "no restartComponent came";
    const auto waitingRestartsBefore = waiting->handler.countRestarts (Vst::kParamValuesChanged);
    const auto waitingRestartCame = [&] {
        return waiting->handler.countRestarts (Vst::kParamValuesChanged) > waitingRestartsBefore;
    };

    std::thread hostThread ([&] {
        restore (*waiting, states[1]);
        hostApplication.sleepInNextGetName (callbackSleep);

        if (auto late = make ("late"))
            destroy (std::move (late));
    });

    // With the host thread in getName, the message thread comes back from the host and goes for
    // the gate, to call the host for the waiting restart: it must be seen asleep there, however
    // long a loaded machine takes to run it, unless it called the host (which fails below).
    const auto getNameBegan = pollUntil ([&] { return hostApplication.getSleep().isAsleep(); }, deadline);
    sleeper->handler.getSleep().wake();
    const auto messageThread = sleeper->handler.getSleepingThread();
    const auto messageThreadWaitsOrCalls = getNameBegan && pollUntil ([&] {
        return waitingRestartCame()
               || (sleeper->handler.getSleep().get().has_value() && isAsleepOnACondition (messageThread));
    }, deadline);

    hostApplication.getSleep().wake();
    hostThread.join();
    ASSERT_TRUE (getNameBegan) << "the controller's initialize did not ask the host's name";
    ASSERT_TRUE (messageThreadWaitsOrCalls)
        << "the message thread (" << messageThread << "), back from the host, was seen neither waiting at the "
        << "gate nor calling the host";
    ASSERT_TRUE (pollUntil (waitingRestartCame, deadline)) << "the waiting instance's restart never came";

    // What the test relies on: the message thread came back from the host while the host thread
    // was in getName.
    const auto getName = hostApplication.getSleep().get();
    const auto messageThreadBack = sleeper->handler.getSleep().get();
    ASSERT_TRUE (getName.has_value() && messageThreadBack.has_value());
    ASSERT_TRUE (getName->start < messageThreadBack->end && messageThreadBack->end < getName->end)
        << "the message thread came back from the host " << inMilliseconds (messageThreadBack->end - getName->start)
        << " after the host thread's getName began, which lasted " << inMilliseconds (getName->end - getName->start);

    for (const auto& call : callbacks.get())
    {
        if (call.what != waiting->handler.getName() + " restartComponent" || call.start < getName->start)
            continue;

        if (call.start < getName->end)
        {
            ADD_FAILURE() << "the message thread called the host "
                          << inMilliseconds (call.start - messageThreadBack->end)
                          << " after it came back from the host, " << inMilliseconds (getName->end - call.start)
                          << " before a host thread's getName, inside the plug-in, returned";
            continue;
        }

        const auto figure = "getName began " + inMilliseconds (getName->start - messageThreadBack->start)
                            + " into the restart's sleep; the waiting restart came "
                            + inMilliseconds (call.start - getName->end) + " after getName returned";
        RecordProperty ("waitingRestart", figure);
        std::printf ("%s\n", figure.c_str());
    }

    destroy (std::move (sleeper));
    destroy (std::move (waiting));
}

//==============================================================================
TEST_F (Vst3HostCallbacks, AnInstanceReleasedWhileItsRestartIsOnItsWayGoesCleanly)
{
    // A host that drops its last references to an instance (without terminating its controller,
    // so the handler stays set) just after a state load, whose restart the message thread then
    // delivers: the instance's count has already reached zero, so nothing the delivery does can
    // keep it, and its destructor goes on as soon as the delivery calls into the host. The
    // AddressSanitizer build reports a delivery that touches the instance afterwards. Each host
    // thread's first instance is released once its restart is in the host, where it sleeps until
    // the release has returned: the delivery is then under way at the release for certain. The
    // others race the message thread, each host thread waiting a varying moment between the load
    // and the release, so that the release meets the delivery at other points now and then; the
    // host's restartComponent takes a moment there, as a host's does, for the destructor to finish
    // meanwhile.
    constexpr int racingThreads = 4, instancesEach = 150;
    constexpr auto restartInTheHost = std::chrono::milliseconds (2);
    std::atomic<int> releasedDuringADelivery { 0 };

    const auto releaseAfterALoad = [&] (int thread) {
        std::minstd_rand random { (unsigned) thread + 1 };

        for (int i = 0; i < instancesEach; ++i)
        {
            auto hosted = make ("released " + std::to_string (thread) + "." + std::to_string (i));

            if (hosted == nullptr)
                return;

            const auto duringTheDelivery = i == 0;
            auto& sleep = hosted->handler.getSleep();
            hosted->handler.sleepInNextRestart (Vst::kParamValuesChanged,
                                                duringTheDelivery ? callbackSleep : restartInTheHost);
            restore (*hosted, states[(size_t) (i % 2)]);
            releaseComponent (*hosted);

            if (duringTheDelivery)
            {
                if (pollUntil ([&] { return sleep.isAsleep(); }, deadline))
                    ++releasedDuringADelivery;

                releaseController (*hosted);
                sleep.wake();
                continue;
            }

            const auto pause = std::chrono::microseconds (random() % 400);

            for (const auto start = Clock::now(); Clock::now() - start < pause;)
                std::this_thread::yield();

            releaseController (*hosted);
        }
    };

    std::vector<std::thread> threads;

    for (int thread = 0; thread < racingThreads; ++thread)
        threads.emplace_back (releaseAfterALoad, thread);

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (releasedDuringADelivery.load(), racingThreads)
        << "the restart of a host thread's first instance never reached the host before its release";
}

//==============================================================================
TEST_F (Vst3HostCallbacks, AStateLoadedTwiceBeforeItsRestartLeavesTheHostKnowingItsValues)
{
    // The plug-in's message thread is in the host, in another instance's restart that sleeps there,
    // while the host loads a state into an instance twice, as a host that syncs does. The first
    // load changes the values and posts a restart; the second withdraws it (what it said no longer
    // holds) and changes no value. Once the message thread is back, the host must still be told to
    // read the values the plug-in now holds.
    auto sleeper = make ("sleeper");
    auto loaded = make ("loaded twice");
    ASSERT_NE (sleeper, nullptr);
    ASSERT_NE (loaded, nullptr);

    sleeper->handler.sleepInNextRestart (Vst::kParamValuesChanged, callbackSleep);
    restore (*sleeper, states[0]);
    ASSERT_TRUE (pollUntil ([&] { return sleeper->handler.getSleep().isAsleep(); }, deadline))
        << "the other instance's restart never reached the host";

    const auto restartsBefore = loaded->handler.countRestarts (Vst::kParamValuesChanged);
    restore (*loaded, states[1]);
    restore (*loaded, states[1]);
    sleeper->handler.getSleep().wake();

    EXPECT_TRUE (pollUntil ([&] { return loaded->handler.countRestarts (Vst::kParamValuesChanged) > restartsBefore; }, deadline))
        << "the host was never told of the values the loads brought";

    destroy (std::move (loaded));
    destroy (std::move (sleeper));
}

//==============================================================================
class Vst3HostCallbacksWithAKeptView : public Vst3HostCallbacks,
                                       public ::testing::WithParamInterface<Vst3EditorView::CloseOrder>
{};

TEST_P (Vst3HostCallbacksWithAKeptView, AViewKeptAfterItsEditorClosedLeavesTheMessagesServed)
{
    // A host shows the editor with its run loop, which then serves the plug-in's messages; it closes
    // the editor (removed, before or after it takes the frame back with setFrame (nullptr), or
    // without that) but keeps the view for a later opening. Its run loop no longer serves the
    // plug-in, so the plug-in's own thread must: a switch of the oversampling must still reach the
    // host as a latency restart while the view is kept.
    auto hosted = make ("kept view");
    ASSERT_NE (hosted, nullptr);
    auto& handler = hosted->handler;
    restore (*hosted, states[0]);
    startPlaying (*hosted);
    playOneBlock (*hosted);

    HostRunLoop runLoop;
    auto view = std::make_unique<Vst3EditorView> (*hosted->instance->controller, &runLoop);
    ASSERT_TRUE (view->problem.isEmpty()) << view->problem;
    ASSERT_TRUE (pollUntil ([&] {
        runLoop.runFor (std::chrono::milliseconds (10));
        return handler.countRestarts (Vst::kLatencyChanged) > 0;
    }, deadline)) << "the plug-in did not report its latency through the host's run loop";

    view->removeKeepingTheView (GetParam());
    const auto restartsBefore = handler.countRestarts (Vst::kLatencyChanged);
    playOneBlock (*hosted, OneParameterChange { oversamplingId, 2 / 7.0 });
    playOneBlock (*hosted); // which reports the new latency

    EXPECT_TRUE (pollUntil ([&] { return handler.countRestarts (Vst::kLatencyChanged) > restartsBefore; }, deadline))
        << "nothing served the plug-in's messages while the host kept the view of its closed editor";

    view.reset();
    destroy (std::move (hosted));
}

INSTANTIATE_TEST_SUITE_P (Hosts,
                          Vst3HostCallbacksWithAKeptView,
                          ::testing::Values (Vst3EditorView::CloseOrder::removedFirst,
                                             Vst3EditorView::CloseOrder::frameTakenBackFirst,
                                             Vst3EditorView::CloseOrder::frameNeverTakenBack),
                          [] (const ::testing::TestParamInfo<Vst3EditorView::CloseOrder>& order) {
    switch (order.param)
    {
        case Vst3EditorView::CloseOrder::removedFirst:        return "RemovedFirst";
        case Vst3EditorView::CloseOrder::frameTakenBackFirst: return "FrameTakenBackFirst";
        case Vst3EditorView::CloseOrder::frameNeverTakenBack: return "FrameNeverTakenBack";
    }
    return "";
});

//==============================================================================
TEST_F (Vst3HostCallbacks, AHostsWriteBetweenAUsersEditAndItsDeliveryLeavesTheControllerWithTheHost)
{
    // A click on the editor's randomise button queues an edit of each parameter it changes. The
    // first beginEdit sleeps in the host; meanwhile the host sets that parameter to a value of its
    // own. The queued performEdit then reaches the host, which holds the user's value: so must the
    // controller, or the host's later write of its own value again would be taken for no change.
    gui::XInputDriver mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";
    const gui::XDisplay display;

    auto hosted = make ("written meanwhile");
    ASSERT_NE (hosted, nullptr);
    auto& handler = hosted->handler;
    auto& controller = *hosted->instance->controller;
    handler.sleepInNextBeginEdit (callbackSleep);

    auto view = std::make_unique<Vst3EditorView> (controller, nullptr);
    ASSERT_TRUE (view->problem.isEmpty()) << view->problem;

    const auto button = randomiseButtonOnScreen (display, *view);
    ASSERT_TRUE (button) << "the plug-in's window did not show over the randomise button";

    mouse.clickWithoutDispatching (*button);
    ASSERT_TRUE (pollUntil ([&] { return handler.getEditSleep().isAsleep(); }, deadline)) << "the click made no edit";

    const auto id = handler.getSleptEditId();
    const auto usersValue = controller.getParamNormalized (id);
    const auto hostsOwn = usersValue > 0.5 ? usersValue - 0.25 : usersValue + 0.25;
    call ("setParamNormalized", [&] { return controller.setParamNormalized (id, hostsOwn); });
    handler.getEditSleep().wake();

    // The message thread takes this restart only once the edits' delivery has ended.
    auto probe = make ("probe");
    ASSERT_NE (probe, nullptr);
    restore (*probe, states[1]);
    ASSERT_TRUE (pollUntil ([&] { return probe->handler.countRestarts (Vst::kParamValuesChanged) > 0; }, deadline))
        << "the message thread never came back from the edits";

    const auto performed = handler.getLastPerformed (id);
    ASSERT_TRUE (performed.has_value()) << "the user's value never reached the host";
    EXPECT_EQ (controller.getParamNormalized (id), *performed)
        << "the host holds the user's value, the controller the host's earlier one";

    destroy (std::move (probe));
    view.reset();
    destroy (std::move (hosted));
}

//==============================================================================
TEST_F (Vst3HostCallbacks, AnInstanceReleasedWhileItsEditsAreOnTheirWayGoesCleanly)
{
    // A click on the editor's randomise button makes a gesture of every parameter on the message
    // thread: edits, queued and sent to the host one at a time, each taking a moment there as a
    // host's may. As soon as the first has reached it, the host closes the editor and drops its
    // last references to the instance (without terminating its controller, so the handler stays
    // set): the destructor goes on while the delivery is in the host, with the rest still queued.
    // The AddressSanitizer build reports a delivery that touches the instance afterwards, and no
    // edit may begin after the release returned. The editor runs on the plug-in's own thread (no
    // run loop), on the test run's display.
    constexpr int rounds = 3;
    constexpr auto editInTheHost = std::chrono::milliseconds (5);
    gui::XInputDriver mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";
    const gui::XDisplay display;

    struct Release
    {
        std::string prefix;
        Clock::time_point began, returned;
    };

    std::vector<Release> releases;

    for (int round = 0; round < rounds; ++round)
    {
        auto hosted = make ("edited " + std::to_string (round));
        ASSERT_NE (hosted, nullptr);
        auto& handler = hosted->handler;
        handler.takeTimeInEachEdit (editInTheHost);

        auto view = std::make_unique<Vst3EditorView> (*hosted->instance->controller, nullptr);
        ASSERT_TRUE (view->problem.isEmpty()) << view->problem;

        const auto button = randomiseButtonOnScreen (display, *view);
        ASSERT_TRUE (button) << "the plug-in's window did not show over the randomise button";

        mouse.clickWithoutDispatching (*button);
        ASSERT_TRUE (pollUntil ([&] { return handler.countEdits() > 0; }, deadline)) << "the click made no edit";

        view.reset();
        releaseComponent (*hosted);
        const auto began = Clock::now();
        releaseController (*hosted);
        releases.push_back ({ handler.getName() + " ", began, Clock::now() });
    }

    // The message thread takes this restart only once the last delivery has ended.
    auto probe = make ("probe");
    ASSERT_NE (probe, nullptr);
    const auto restartsBefore = probe->handler.countRestarts (Vst::kParamValuesChanged);
    restore (*probe, states[1]);
    ASSERT_TRUE (
        pollUntil ([&] { return probe->handler.countRestarts (Vst::kParamValuesChanged) > restartsBefore; }, deadline))
        << "the message thread never came back from the edits";
    destroy (std::move (probe));

    const auto madeCallbacks = callbacks.get();

    auto raced = 0;

    for (const auto& release : releases)
    {
        auto inTheHostAtTheRelease = false;

        for (const auto& call : madeCallbacks)
        {
            if (call.what.rfind (release.prefix, 0) != 0 || call.what.find ("Edit") == std::string::npos)
                continue;

            inTheHostAtTheRelease |= call.overlaps (release.began, release.returned);
            EXPECT_LE (call.start, release.returned)
                << call.what << " began " << inMilliseconds (call.start - release.returned)
                << " after the release returned";
        }

        raced += inTheHostAtTheRelease ? 1 : 0;
    }

    // Edits in the host while the last reference went show that the threads raced.
    EXPECT_GT (raced, 0) << "no edit was in the host while its instance's last reference went";
}

} // namespace

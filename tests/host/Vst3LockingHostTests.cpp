// The built VST3 in a host modelled on Ardour 7.3, which keeps one lock of its own around a
// plug-in's state (see LockingHost and LockingHostSession). Its UI thread holds the lock around
// each state load (setState, then setComponentState) and each save (getState); its other threads
// hold it around parameter writes (setParamNormalized); and it takes the lock in the calls the
// plug-in makes back into it: begin/perform/endEdit, and restartComponent, which for a latency
// change stops processing and deactivates and reactivates the component on the calling thread.
// The lock is not recursive, as Ardour's is not: a call back into the host made from inside one of
// the host's own calls, on the same thread, would wait for itself there. This host counts such a
// call and goes on. Its audio thread only tries the lock, and skips a block it cannot have. Each
// case runs once with a frame that offers no run loop, where the plug-in runs its editor on a
// thread of its own, and once with the host's run loop, which the host's UI thread serves.
//
// A host call must never wait for a callback that is in the host: the callback may be waiting
// there for the lock the calling thread holds. So each of the callbacks the plug-in makes from its
// message thread in turn sleeps in the host, holding the host's lock, until woken: restartComponent
// after a state load, performEdit of a preset the editor's arrow loaded, and beginEdit of the
// randomise button's gesture. Meanwhile another host thread saves, writes parameters and, without a
// run loop, loads a state into the component (without the host's lock, which the sleeping callback
// holds; JUCE takes states from the UI thread alone once a run loop is attached) and then wakes it. Every one of those calls must
// have returned while the callback slept (one that waits for it returns only after the sleep's
// 10 s are up), each blocked no longer than calls that wait for no other thread (see
// longestBlockWhileACallbackSleeps): a wait with a patience of that limit or more is a wait too.
//
// Nor may a host call wait for the plug-in's own message thread while that thread is in the host:
// the host holds its lock around attaching and removing a view, terminating an instance and
// leaving the module, and it hands a callback that comes on another thread than its UI thread to
// that thread, waiting until the UI thread has run it (restartComponent, begin/perform/endEdit,
// resizeView, a run loop's handlers). So while a restart from the plug-in's own thread waits in
// the host (for the lock, and for the UI thread), the UI thread, holding the lock, attaches the
// editor to its run loop (which makes it the plug-in's message thread), and later closes the
// editor, terminates and releases the instance and leaves the module. Each of those calls must
// return while the restart waits (a call that waits for it hangs, named after 25 s), the restart
// must come back once the UI thread serves it, and the plug-in's thread must end then.
//
// Nor may the plug-in call into the host from inside its own code while a host thread waits to
// call it: a host that hands the call to its UI thread hangs when that thread's own work comes
// first and calls the plug-in. So a real drag of the editor's resize corner makes the plug-in ask
// the frame for the new size (resizeView) from its message thread, JUCE's own without a run loop,
// and the UI thread, whenever a call waits for it, first saves the state and then runs the call. A
// hang is named after 25 s; the host's frame must take the editor's new size, the last asked for.
//
// Then the host's threads race for 20 s, to find the waits no one thought of: the audio thread
// switches the oversampling (a latency change each time), the UI thread loads states and saves,
// the parameter thread writes parameters, and real X clicks on the editor's next-preset arrow and
// randomise button make the plug-in edit from its message thread (the UI thread loads no state
// while a click's edits are on their way: a load withdraws the plug-in's edits not sent yet, whose
// values it replaces, and the click would look lost). The race goes on until each
// button's edits and a latency change have reached the host at least once, however slow the
// machine (for at most 200 s). A host and a plug-in that wait for each other hang: a call that has
// not returned after 25 s ends the test, naming the calls under way. Each click must reach the host
// as edits within 60 s (ten times the slowest seen, in the sanitizer build under full load), no
// call may come back into the host's lock on the thread that holds it, and with the run loop every
// callback comes on the thread that runs it. How long the calls take is measured by the locking
// host's benchmark (benchmarks/LockingHostBenchmark.cpp), not judged here: it depends on the
// machine and its load.

#include "CallLog.h"
#include "LockingHostSession.h"
#include "PollUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace vn::test;
using Clock = std::chrono::steady_clock;

namespace
{
/** How long a callback sleeps in the host unless the host thread wakes it first, which it does as
    soon as its calls have returned: far more than ten times what they take under full load (at
    most 0.2 s from the callback's sleep to the last call's return, in the sanitizer build with
    stress-ng on every core), so that a call that waits for the callback, with a patience of
    seconds too, returns only after it.
*/
constexpr auto callbackSleep = std::chrono::milliseconds (10000);

/** How long the plug-in's own thread may take to bring a restart into the host, or to end once
    back: ten times the longest either took under full load (0.24 s, the sanitizer build with
    stress-ng on every core), rounded up.
*/
constexpr auto messageThreadDeadline = std::chrono::milliseconds (3000);

/** Whether the thread of this process with the given Linux id has ended. */
bool hasEnded (pid_t thread) { return ! std::filesystem::exists ("/proc/self/task/" + std::to_string (thread)); }

/** Long enough to meet a wait that depends on how the threads meet; what the race adds with
    every further second is mostly more of the same.
*/
constexpr auto raceLength = std::chrono::seconds (20);

/** How long the race may go on until each button's edits and a latency change have reached the
    host: ten times its length.
*/
constexpr auto raceLimit = std::chrono::seconds (200);

struct SleepingCallback
{
    const char* name;
    LockingHostCall callback;
};

constexpr SleepingCallback sleepingCallbacks[] = {
    { "restartComponent after a state load", restartComponent },
    { "performEdit of a preset the editor's arrow loaded", performEdit },
    { "beginEdit of the randomise button's gesture", beginEdit },
};

struct RunLoopCase
{
    const char* name;
    bool withRunLoop;
};

/** Names the case in the test's listing. */
void PrintTo (const RunLoopCase& runLoopCase, std::ostream* stream) { *stream << runLoopCase.name; }

class Vst3LockingHost : public ::testing::TestWithParam<RunLoopCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (session.problem.empty()) << session.problem; }

    // The plug-in registers its handler with the run loop in attached and unregisters it in
    // removed, outside its gate. A descriptor of JUCE's coming or going while a view is attached
    // would make it unregister and register again in whatever call that happened, inside the gate,
    // where a run loop that takes a lock the host's other threads hold would hang.
    void TearDown() override
    {
        session.end();
        EXPECT_TRUE (session.serveUntilThePlugInLetsGoOfTheHost (messageThreadDeadline))
            << "the plug-in did not let go of the host's component handler once ended";
        EXPECT_EQ (session.host.references.whatWasLetGoAmiss(), "") << "the host's component handler";

        if (GetParam().withRunLoop)
        {
            EXPECT_EQ (session.getRunLoopUnregistrations(), session.getViewsRemoved())
                << "the plug-in changed its registration with the run loop while a view was attached";
        }
    }

    LockingHostSession session { juce::File (ZORCH2_VST3_PATH), GetParam().withRunLoop };
};
} // namespace

TEST_P (Vst3LockingHost, NoHostCallWaitsForACallbackThatSleepsInTheHost)
{
    auto& host = session.host;

    for (const auto& sleeping : sleepingCallbacks)
    {
        SCOPED_TRACE (sleeping.name);
        host.sleepInNext (sleeping.callback, callbackSleep);

        // Another host thread, once the callback sleeps: a save, parameter writes and a state load,
        // without the host's lock, which the callback holds; then it wakes the callback.
        CallLog calls;
        std::thread hostThread ([&] {
            // A click's edits reach the host within the click deadline, as in the race.
            if (! pollUntil ([&] { return host.getSleep().isAsleep(); }, LockingHostSession::clickDeadline))
                return;

            // Once a run loop is attached, JUCE takes the component's state from the UI thread alone.
            const auto withoutTheLock = LockingHostSession::Lock::leave;

            if (! GetParam().withRunLoop)
                calls.time ("a state load",
                            [&] { session.loadState (1, withoutTheLock, LockingHostSession::Halves::component); });

            calls.time ("a save", [&] { session.saveState (withoutTheLock); });

            for (size_t i = 0; i < 5; ++i)
                calls.time ("a parameter write", [&] { session.writeParameter (i, 0.2 * (double) i, withoutTheLock); });

            host.getSleep().wake();
        });

        // The UI thread makes the plug-in's message thread call the host, and serves (with the run
        // loop the callback comes, and sleeps, on this thread) until the sleep is over.
        if (sleeping.callback == restartComponent)
            session.loadState (0);
        else
            session.click (sleeping.callback == performEdit ? LockingHostSession::nextPreset
                                                            : LockingHostSession::randomise);

        pollUntil ([&] { return host.getSleep().get().has_value(); }, callbackSleep + LockingHostSession::clickDeadline,
                   [&] { session.serve(); });

        hostThread.join();
        const auto sleep = host.getSleep().get();
        ASSERT_TRUE (sleep.has_value()) << "no " << sleeping.name << " came";

        const auto log = calls.get();
        ASSERT_EQ (log.size(), GetParam().withRunLoop ? 6u : 7u) << "the host thread's calls did not all come";
        const CallsDuringASleep during (log, *sleep);
        EXPECT_TRUE (sleep->woken && during.count == (int) log.size() && during.returnedAfterTheSleep.empty())
            << "calls into the plug-in waited for the callback that slept in the host for "
            << inMilliseconds (sleep->end - sleep->start) << ": " << log.size() - (size_t) during.count
            << " began only after it, and these returned only after it: " << during.returnedAfterTheSleep;
        EXPECT_TRUE (during.blockedLongest.has_value()
                     && during.blockedLongest->blocked < longestBlockWhileACallbackSleeps)
            << during.describe() << ": a call waited for another thread while the callback slept in the host"
            << " (the limit for each call is " << inMilliseconds (longestBlockWhileACallbackSleeps) << ")";
        std::printf ("%s: slept %s; %s\n", sleeping.name, inMilliseconds (sleep->end - sleep->start).c_str(),
                     during.describe().c_str());
    }
}

TEST_P (Vst3LockingHost, NoHostCallWaitsForTheMessageThreadInTheHost)
{
    auto& host = session.host;
    const auto& restarts = host.durations[restartComponent];
    const auto withTheLockHeld = LockingHostSession::Lock::leave;

    // With the editor closed the plug-in runs its messages on a thread of its own: the restart a
    // state load asks for comes from there, and waits in the host.
    const auto restartWaitsInTheHost = [&] (size_t state) {
        session.loadState (state, withTheLockHeld);
        return pollUntil ([&] { return restarts.getAgeOfCallUnderWay() > Clock::duration(); }, messageThreadDeadline);
    };

    const auto restartComesBack = [&] { return session.serveUntilNoCallbackIsInTheHost (messageThreadDeadline); };

    session.closeEditor();

    {
        const HostLock::Scoped held { host.lock, attached };
        ASSERT_TRUE (restartWaitsInTheHost (0)) << "no restart came from the plug-in's own thread";
        session.openEditor (withTheLockHeld);
        ASSERT_TRUE (session.problem.empty()) << session.problem;
    }

    EXPECT_TRUE (restartComesBack()) << "the restart that waited while the editor was attached did not come back";

    if (GetParam().withRunLoop)
        session.closeEditor();

    pid_t pluginsOwnThread = 0;

    {
        const HostLock::Scoped held { host.lock, terminate };
        ASSERT_TRUE (restartWaitsInTheHost (1)) << "no restart came from the plug-in's own thread";
        // The thread of a restart under way, which cannot have ended: not an earlier restart's.
        pluginsOwnThread = host.restartingThread.load();
        ASSERT_NE (pluginsOwnThread, 0) << "the restart under way named no thread";
        ASSERT_NE (pluginsOwnThread, gettid()) << "the restart came on the UI thread, not the plug-in's own";
        session.end (withTheLockHeld);
    }

    EXPECT_TRUE (restartComesBack()) << "the restart that waited while the module was left did not come back";
    EXPECT_TRUE (pollUntil ([&] { return hasEnded (pluginsOwnThread); }, messageThreadDeadline))
        << "the plug-in's own thread (" << pluginsOwnThread << ") did not end once back from the host";
}

TEST_P (Vst3LockingHost, TheEditorsOwnResizeReachesAUiThreadBusyWithThePlugIn)
{
    const auto before = session.getViewArea();
    session.dragResizeCorner ({ -120, -50 });

    const auto hostHasTheViewsNewSize = [&] {
        const auto area = session.getViewArea();
        return area != before && area == session.askViewSize();
    };

    EXPECT_TRUE (session.serveAfterACallOfItsOwnUntil (hostHasTheViewsNewSize, messageThreadDeadline))
        << "the host's frame did not take the size the editor was dragged to: it has "
        << session.getViewArea().toString() << " (before " << before.toString() << "), the view says "
        << session.askViewSize().toString();

    // With the run loop the resize comes on the UI thread itself: nothing is handed to it.
    if (! GetParam().withRunLoop)
    {
        EXPECT_GE (session.savesBeforeAHandedCall, 1) << "no resize was handed to the UI thread";
    }
}

TEST_P (Vst3LockingHost, RacingThreadsNeitherHangNorLoseAnEdit)
{
    const auto outcome = session.race (raceLength, raceLimit);
    const auto& host = session.host;

    std::printf ("%s: %d state loads, %d blocks skipped while the host held its lock, %d latency restarts\n",
                 GetParam().name, outcome.loads, outcome.skippedBlocks, host.latencyRestarts.load());

    for (const auto& target : outcome.clicks)
    {
        std::printf ("clicks on %s: %d heard (the slowest after %s), %d lost\n", target.name, target.answered,
                     inMilliseconds (target.slowest).c_str(), target.lost);
        EXPECT_EQ (target.lost, 0) << "clicks on " << target.name << " whose edits did not reach the host within "
                                   << LockingHostSession::clickDeadline.count() << " s";
        EXPECT_GE (target.answered, 1) << "clicks on " << target.name << " whose edits reached the host";
    }

    EXPECT_GE (host.latencyRestarts.load(), 1) << "the latency changes reached the host";

    if (GetParam().withRunLoop)
    {
        EXPECT_EQ (host.callsFromAnotherThread.load(), 0)
            << "calls into the host not made on the thread running its run loop";
    }

    std::printf ("%s", host.describeDurations().c_str());

    for (int call = 0; call < numLockingHostCalls; ++call)
        EXPECT_EQ (host.lock.getReentries ((LockingHostCall) call), 0)
            << lockingHostCallNames[call] << " calls made inside a host call on the same thread, under the host's "
            << "lock: a host whose lock is not recursive waits for itself there";
}

INSTANTIATE_TEST_SUITE_P (EditorOpen,
                          Vst3LockingHost,
                          testing::Values (RunLoopCase { "WithoutARunLoop", false },
                                           RunLoopCase { "OnTheHostsRunLoop", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

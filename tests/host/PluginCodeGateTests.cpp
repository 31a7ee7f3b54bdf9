// The plug-in's gate (PluginCodeGate) and the message thread it serves, compiled into this program
// from the host boundary's own sources with its test points (tests/CMakeLists.txt), over JUCE's
// Linux message loop: a message loop and a host's thread take turns at it.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
// The message loop's file descriptors, which a host's run loop serves.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <host_boundary/MessageThread.h>
#include <host_boundary/PluginCodeGate.h>

#include "HangWatchdog.h"
#include "PollUntil.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** How the plug-in's messages are dispatched: by the message thread JUCE runs while the host
    offers no run loop, or by the host's UI thread in its run loop (the VST3's onFDIsSet).
*/
enum class MessageLoop
{
    jucesMessageThread,
    hostsRunLoop
};

/** One turn of the loop: false when nothing was pending. */
bool dispatchOnce (MessageLoop loop)
{
    if (loop == MessageLoop::jucesMessageThread)
        return vn::hostBoundary::dispatchNextMessageInsidePluginCodeGate();

    auto dispatched = false;

    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        pollfd descriptor { fd, POLLIN, 0 };

        if (poll (&descriptor, 1, 0) > 0)
        {
            vn::hostBoundary::dispatchEventInsidePluginCodeGate (fd);
            dispatched = true;
        }
    }

    return dispatched;
}

/** A turn of a wait that serves the loop: one dispatch, or a short sleep when nothing was pending. */
void serveOnce (MessageLoop loop)
{
    if (! dispatchOnce (loop))
        vn::test::sleepBriefly();
}

/** Whether the thread is asleep in the kernel (a wait, here at the gate): Linux's own view. */
bool isAsleep (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto afterName = text.rfind (')');
    return afterName != std::string::npos && afterName + 2 < text.size() && text[afterName + 2] == 'S';
}

/** What went through the gate, in order. */
class Turns
{
public:
    void note (std::string what)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        order.push_back (std::move (what));
    }

    std::vector<std::string> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return order;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> order;
};

/** How long a step of the message thread's life may take here (leaving its loop, starting, serving
    a message, a hold while the test looks on): ten times the longest seen under full load (12 ms,
    a hold, with stress-ng on every core), rounded up to a second.
*/
constexpr auto lifeStepDeadline = std::chrono::seconds (1);

/** Holds JUCE's message thread at one point of its life, once armed, until the test lets it go
    (or lifeStepDeadline has passed, so that a failed test does not hang).
*/
class HeldTestPoint
{
public:
    static HeldTestPoint& get()
    {
        static HeldTestPoint held;
        return held;
    }

    void arm (const char* pointToHold)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        point = pointToHold;
        reached = letGoOf = false;
    }

    /** On the message thread. */
    void pass (const char* passed)
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (point == nullptr || std::strcmp (point, passed) != 0)
            return;

        point = nullptr;
        reached = true;
        changed.notify_all();
        changed.wait_for (lock, lifeStepDeadline, [this] { return letGoOf; });
    }

    bool waitUntilReached()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, lifeStepDeadline, [this] { return reached; });
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        point = nullptr;
        letGoOf = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    const char* point = nullptr;
    bool reached = false, letGoOf = false;
};

/** Threads that wait for each other at the gate hang: each test's waits and joins are calls under
    way that a watchdog names once one is stuck (see HangWatchdog).
*/
class GateTest
{
protected:
    vn::test::CallsUnderWay steps;
    const vn::test::HangWatchdog watchdog { { &steps } };
};

class PluginCodeGateTurns : public testing::TestWithParam<MessageLoop>,
                            protected GateTest
{};

/*  Messages are posted, and a host thread calls while the first is under way: it must go in
    before the second. JUCE's message queue dispatched every pending message under one entry to
    the gate, so a host's call waited for all of them (with an editor open, a repaint of tens of
    milliseconds after another). The first message waits until the host thread is asleep at the
    gate, so the order does not depend on timing.
*/
TEST_P (PluginCodeGateTurns, AHostCallWaitsForAtMostOneMessage)
{
    constexpr int numMessages = 6;
    Turns turns;
    std::atomic<bool> firstMessageRuns { false }, callMade { false }, hostWaitedAtTheGate { false };
    std::atomic<pid_t> hostThread { 0 };
    std::atomic<int> messagesRun { 0 };

    // Nothing of another test's left pending.
    while (dispatchOnce (GetParam()))
    {}

    for (int i = 0; i < numMessages; ++i)
    {
        juce::MessageManager::callAsync ([&, i] {
            turns.note ("message " + std::to_string (i));

            if (i == 0)
            {
                firstMessageRuns = true;

                // Until the host thread sleeps at the gate, with its call not made: a gate that let
                // it in meanwhile fails here, and the host thread's call ends the wait.
                steps.during ("the first message, waiting for the host thread to sleep at the gate", [&] {
                    vn::test::pollUntil (
                        [&] { return callMade.load() || (hostThread.load() != 0 && isAsleep (hostThread.load())); },
                        vn::test::noDeadline);
                });

                hostWaitedAtTheGate = ! callMade.load();
                turns.note ("message 0 ends");
            }

            ++messagesRun;
        });
    }

    std::thread host ([&] {
        steps.during ("the host thread's call", [&] {
            vn::test::pollUntil ([&] { return firstMessageRuns.load(); }, vn::test::noDeadline);

            hostThread = (pid_t) syscall (SYS_gettid);

            {
                const vn::hostBoundary::ScopedPluginCodeEntry entry;
                turns.note ("host call");
            }

            callMade = true;
        });
    });

    steps.during ("the message loop, until every message and the host's call ran", [&] {
        vn::test::pollUntil ([&] { return messagesRun.load() >= numMessages && callMade.load(); }, vn::test::noDeadline,
                             [&] { serveOnce (GetParam()); });
    });

    steps.during ("joining the host thread", [&] { host.join(); });

    const auto order = turns.get();
    ASSERT_EQ (order.size(), (size_t) numMessages + 2);
    EXPECT_TRUE (hostWaitedAtTheGate.load()) << "the host's call went in while a message ran: the gate let both in";
    EXPECT_EQ (order[0], "message 0");
    EXPECT_EQ (order[1], "message 0 ends");
    EXPECT_EQ (order[2], "host call") << "the host's call went in after "
                                      << (std::find (order.begin(), order.end(), "host call") - order.begin() - 1)
                                      << " messages, not after the one under way when it came";
}

/*  A host's run loop turns at its own pace, with the host's own work between turns: a turn that
    served one message let the plug-in's messages (an editor's repaints among them) pile up behind
    the host's work, and the host's calls and the instances' shutdown wait behind them.
*/
TEST_P (PluginCodeGateTurns, ATurnOfTheLoopServesEveryPendingMessage)
{
    constexpr int numMessages = 6;
    std::atomic<int> messagesRun { 0 };

    while (dispatchOnce (GetParam()))
    {}

    for (int i = 0; i < numMessages; ++i)
        juce::MessageManager::callAsync ([&] { ++messagesRun; });

    ASSERT_TRUE (dispatchOnce (GetParam()));
    EXPECT_EQ (messagesRun.load(), numMessages) << "one turn of the loop served only some of the messages pending";

    // None left for another test.
    while (dispatchOnce (GetParam()))
    {}
}

/*  Messages keep coming while a turn serves them (an editor's updates of parameters the audio
    thread automates, a timer due again after a long repaint): the turn must still end, serving the
    messages pending when it began and leaving the later ones to the next. JUCE's queue served
    messages until none was left, so a turn lasted as long as they came faster than it served them:
    a host's idle callback or run loop on its UI thread stayed in the plug-in while audio played.
    Here the first of a burst starts a chain of messages, each posting the next as it runs. The
    burst is longer than the queue's socket keeps a byte for (128), so a message left to the next
    turn may find none there: the queue must stay readable for it.
*/
TEST_P (PluginCodeGateTurns, ATurnEndsWhileMessagesKeepComing)
{
    constexpr int burstLength = 300, chainLength = 1000;

    // Held by the messages themselves: one a failed turn left pending may run in a later test.
    struct Runs
    {
        std::atomic<int> burst { 0 }, chain { 0 };
        std::function<void()> runAndPostTheNext;
    };

    const auto runs = std::make_shared<Runs>();
    runs->runAndPostTheNext = [weakRuns = std::weak_ptr<Runs> (runs)] {
        if (const auto r = weakRuns.lock(); r != nullptr && ++r->chain < chainLength)
            juce::MessageManager::callAsync (r->runAndPostTheNext);
    };

    while (dispatchOnce (GetParam()))
    {}

    juce::MessageManager::callAsync (runs->runAndPostTheNext);

    for (int i = 1; i < burstLength; ++i)
        juce::MessageManager::callAsync ([runs] { ++runs->burst; });

    ASSERT_TRUE (dispatchOnce (GetParam()));
    EXPECT_EQ (runs->chain.load(), 1) << "one turn of the loop served the messages posted while it ran";
    EXPECT_EQ (runs->burst.load(), burstLength - 1) << "one turn of the loop left messages pending when it began";

    // The next turns serve the rest.
    while (dispatchOnce (GetParam()))
    {}

    EXPECT_EQ (runs->chain.load(), chainLength) << "a message posted during a turn was left unserved";
}

/*  A plug-in's messages wait as long as its host leaves them: an LV2 host serves them from its
    UI's idle callback, seldom when it is busy or starved. JUCE's timer thread posted its message
    again every 300 ms while the last waited, and the turn that served the pile ran the due timers
    once for each message: the editor's repaint timer, whose repaint outlasts its period, repainted
    the whole editor hundreds of times in one idle call. The timer here outlasts its period too.
*/
TEST_P (PluginCodeGateTurns, TimersDueWhileTheLoopWaitsRunOnceInItsNextTurn)
{
    struct SlowTimer : juce::Timer
    {
        std::atomic<int> calls { 0 };

        void timerCallback() override
        {
            ++calls;
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
    };

    while (dispatchOnce (GetParam()))
    {}

    // Served until the timer has run: JUCE starts its timer thread from a message.
    SlowTimer timer;
    timer.startTimer (10);
    ASSERT_TRUE (vn::test::pollUntil ([&] { return timer.calls.load() > 0; }, std::chrono::seconds (10),
                                      [&] {
        dispatchOnce (GetParam());
    })) << "the timer never ran";

    // The loop left unserved for ten of the timer thread's 300 ms waits, while other work comes
    // for it, as an editor's updates do: serving that lets the timer thread see the timer due again.
    std::thread otherWork ([] {
        for (int i = 0; i < 60; ++i)
        {
            juce::MessageManager::callAsync ([] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    });
    otherWork.join();

    const auto callsBefore = timer.calls.load();
    ASSERT_TRUE (dispatchOnce (GetParam()));
    const auto callsInTheTurn = timer.calls.load() - callsBefore;
    timer.stopTimer();

    // One message runs the due timers for about 100 ms: at most four calls of 30 ms, and one more
    // begun before the time was up.
    EXPECT_GE (callsInTheTurn, 1);
    EXPECT_LE (callsInTheTurn, 5) << "the turn ran the timer again for messages that piled up";

    while (dispatchOnce (GetParam()))
    {}
}

/*  Host threads call one after another, each going again as soon as it is out, while messages
    are pending: the message loop must still get its turns. A gate that let calls go first while
    any waited kept the loop out for as long as the calls kept coming: here until the threads give
    up after 20 s.
*/
TEST_P (PluginCodeGateTurns, CallsOneAfterAnotherLetTheMessagesThrough)
{
    constexpr int numMessages = 6, numHostThreads = 3;
    std::atomic<int> messagesRun { 0 }, callsMade { 0 };
    std::atomic<bool> stop { false }, callsGaveUp { false };

    while (dispatchOnce (GetParam()))
    {}

    for (int i = 0; i < numMessages; ++i)
        juce::MessageManager::callAsync ([&] { ++messagesRun; });

    std::vector<std::thread> hosts;

    for (int i = 0; i < numHostThreads; ++i)
    {
        hosts.emplace_back ([&] {
            if (! vn::test::pollUntil ([&] { return stop.load(); }, std::chrono::seconds (20),
                                       [&] {
                const vn::hostBoundary::ScopedPluginCodeEntry entry;
                ++callsMade;
                vn::test::sleepBriefly();
                }))
                callsGaveUp = true;
        });
    }

    // The calls are under way before the loop asks for its turn.
    steps.during ("waiting for the host threads' first calls", [&] {
        vn::test::pollUntil ([&] { return callsMade.load() >= 2 * numHostThreads; }, vn::test::noDeadline);
    });

    steps.during ("the message loop, until every message ran", [&] {
        vn::test::pollUntil ([&] { return messagesRun.load() >= numMessages; }, vn::test::noDeadline,
                             [&] { serveOnce (GetParam()); });
    });

    stop = true;

    steps.during ("joining the host threads", [&] {
        for (auto& host : hosts)
            host.join();
    });

    EXPECT_FALSE (callsGaveUp.load()) << "the host threads' calls kept the message loop out for 20 s";

    while (dispatchOnce (GetParam()))
    {}
}

/*  A host's thread takes the message loop over while the message thread is out of the gate in one
    fd's callback (in the host, or letting calls in): back in, the old thread must leave the other
    ready fds' callbacks (the X connection's, the plug-in's own) to the new message thread. JUCE's
    run loop called every callback of the fds found ready, on whichever thread had started.
*/
class PluginCodeGateTakeover : public testing::Test,
                               protected GateTest
{};

TEST_F (PluginCodeGateTakeover, AThreadNoLongerTheMessageThreadCallsNoFurtherCallback)
{
    constexpr int numFds = 3;
    auto* messageManager = juce::MessageManager::getInstance();
    int pipes[numFds][2];
    int callbacksRun = 0, callbacksRunAfterTakeover = 0;

    while (dispatchOnce (MessageLoop::jucesMessageThread))
    {}

    for (auto& ends : pipes)
    {
        ASSERT_EQ (pipe (ends), 0);
        juce::LinuxEventLoop::registerFdCallback (ends[0], [&] (int fd) {
            char byte = 0;
            [[maybe_unused]] const auto bytesRead = read (fd, &byte, 1);
            ++callbacksRun;

            if (! messageManager->isThisTheMessageThread())
                ++callbacksRunAfterTakeover;
            else
                steps.during ("another thread taking the message loop over",
                              [&] { std::thread ([&] { messageManager->setCurrentThreadAsMessageThread(); }).join(); });
        });

        const char byte = 1;
        ASSERT_EQ (write (ends[1], &byte, 1), 1);
    }

    dispatchOnce (MessageLoop::jucesMessageThread);
    messageManager->setCurrentThreadAsMessageThread();

    for (auto& ends : pipes)
    {
        juce::LinuxEventLoop::unregisterFdCallback (ends[0]);
        close (ends[0]);
        close (ends[1]);
    }

    EXPECT_EQ (callbacksRun, 1);
    EXPECT_EQ (callbacksRunAfterTakeover, 0) << "the thread went on calling the ready fds' callbacks "
                                                "after another thread had become the message thread";
}

/*  Two message loops wait at the gate at once (JUCE's thread finishing its turn after a host's
    thread took the loop over), with a host's call that came between them: each must get in. A gate
    that let in only the calls that came before the first loop held the call back, while the second
    loop waited for it: all three waited for ever.
*/
class PluginCodeGateTwoLoops : public testing::Test,
                               protected GateTest
{};

TEST_F (PluginCodeGateTwoLoops, TwoLoopsAndACallBetweenThemAllGetIn)
{
    auto& gate = vn::hostBoundary::PluginCodeGate::get();
    std::atomic<int> done { 0 };
    std::vector<std::thread> threads;
    std::string notQueued;

    // Starts a thread and waits until it sleeps at the gate, held by the entry below: one that gets
    // through instead formed no queue, and the case would test nothing.
    const auto startAndWaitUntilAsleep = [&] (std::string what, std::function<void()> enterAndLeave) {
        std::atomic<pid_t> thread { 0 };
        const auto doneBefore = done.load();
        threads.emplace_back ([&, enterAndLeave] {
            thread = (pid_t) syscall (SYS_gettid);
            enterAndLeave();
            ++done;
        });

        steps.during ("waiting for " + what + " to sleep at the gate", [&] {
            vn::test::pollUntil (
                [&] { return done.load() != doneBefore || (thread.load() != 0 && isAsleep (thread.load())); },
                vn::test::noDeadline);
        });

        if (done.load() != doneBefore)
            notQueued += (notQueued.empty() ? "" : ", ") + what;
    };
    const auto loopTurn = [&gate] {
        gate.enter (vn::hostBoundary::PluginCodeGate::Turn::nextMessage);
        gate.exit();
    };

    {
        const vn::hostBoundary::ScopedPluginCodeEntry entry;
        startAndWaitUntilAsleep ("the first loop", loopTurn);
        startAndWaitUntilAsleep ("the call", [] { const vn::hostBoundary::ScopedPluginCodeEntry call; });
        startAndWaitUntilAsleep ("the second loop", loopTurn);
    }

    EXPECT_EQ (notQueued, "") << "went through the gate while another thread was inside";

    vn::test::pollUntil ([&] { return done.load() >= 3; }, std::chrono::seconds (10));

    // Threads stuck at the gate are left there, failed.
    for (auto& thread : threads)
        if (done.load() == 3)
            thread.join();
        else
            thread.detach();

    EXPECT_EQ (done.load(), 3) << "the loops and the call wait for each other at the gate";
}

/*  JUCE's message thread is asked to stop (a host attaches its run loop, an LV2 host shows the UI),
    sees the request and leaves the gate; a start (the view goes again, the UI closes, a new module
    lifetime) comes before the thread has ended. A message posted then must be served. The start
    took the stop back, seeing the thread still running, and the thread ended all the same: no
    thread served JUCE's queue until the next view came and went.
*/
TEST (MessageThreadLife, AStartAfterTheThreadSawItsStopLeavesAThreadServingTheMessages)
{
    // Its destructor ends JUCE's dispatch loop for good (stopDispatchLoop: later messages are
    // dropped), so this test runs in a process of its own, as ctest runs each.
    const auto messageThread = std::make_unique<vn::hostBoundary::MessageThread>();
    auto& held = HeldTestPoint::get();
    std::atomic<bool> startCalled { false }, startReturned { false };
    std::atomic<pid_t> starterThread { 0 };

    messageThread->start();
    held.arm ("leftItsLoop");
    messageThread->stop();
    ASSERT_TRUE (held.waitUntilReached()) << "the thread did not leave its loop on a stop within "
                                          << lifeStepDeadline.count() << " s";

    std::thread starter ([&] {
        starterThread = (pid_t) syscall (SYS_gettid);
        startCalled = true;
        messageThread->start();
        startReturned = true;
    });

    // The thread goes on once the start is done, or waits for it (asleep in the kernel).
    vn::test::pollUntil (
        [&] { return startReturned.load() || (startCalled.load() && isAsleep (starterThread.load())); },
        lifeStepDeadline);

    held.letGo();
    starter.join();

    // Shared with the message, which may outlive the test when nothing serves it.
    const auto served = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([served] { *served = true; });
    EXPECT_TRUE (vn::test::pollUntil ([&] { return served->load(); }, lifeStepDeadline))
        << "no thread served JUCE's messages within " << lifeStepDeadline.count() << " s of the start";

    // The other tests run their message loops on this thread.
    messageThread->endOrHandOver ({});
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

/*  A module's exit waits for the plug-in's thread to end, while another host thread releases a
    view, whose removed() (or the last EventHandler) starts the thread again: the thread, not yet
    back in its loop, or already out of it. The exit must end, and leave no thread serving, as the
    module goes. A start that took the stop back left the exit waiting for ever; one that made a
    new thread left it running after the exit.
*/
class MessageThreadExit : public testing::TestWithParam<const char*>
{};

TEST_P (MessageThreadExit, AStartWhileTheExitWaitsLeavesNoThreadServing)
{
    // Its destructor ends JUCE's dispatch loop for good: a process of its own, as ctest runs each.
    const auto messageThread = std::make_unique<vn::hostBoundary::MessageThread>();
    auto& held = HeldTestPoint::get();
    std::atomic<bool> exitReturned { false }, startReturned { false };
    std::atomic<pid_t> exitThread { 0 }, startThread { 0 };

    held.arm (GetParam());

    // Still asleep in its loop, it is woken to be held before it looks at its state again.
    if (std::string (GetParam()) == "wokeUp")
    {
        juce::MessageManager::callAsync ([] {});
        ASSERT_TRUE (held.waitUntilReached()) << "the thread did not wake within 10 s";
    }

    std::thread exit ([&] {
        exitThread = (pid_t) syscall (SYS_gettid);
        messageThread->endOrHandOver ({});
        exitReturned = true;
    });

    if (std::string (GetParam()) == "leftItsLoop")
    {
        ASSERT_TRUE (held.waitUntilReached()) << "the thread did not leave its loop on the exit's stop within 10 s";
    }

    // The exit waits for the thread to end.
    vn::test::pollUntil (
        [&] { return exitReturned.load() || (exitThread.load() != 0 && isAsleep (exitThread.load())); },
        std::chrono::seconds (10));

    std::thread start ([&] {
        startThread = (pid_t) syscall (SYS_gettid);
        messageThread->start();
        startReturned = true;
    });

    vn::test::pollUntil (
        [&] { return startReturned.load() || (startThread.load() != 0 && isAsleep (startThread.load())); },
        std::chrono::seconds (10));
    held.letGo();

    // A hang's bound only: the exit ends as soon as the thread has.
    const auto exitEnded = vn::test::pollUntil ([&] { return exitReturned.load(); }, std::chrono::seconds (10));

    if (! exitEnded)
        messageThread->stop();

    exit.join();
    start.join();

    EXPECT_TRUE (exitEnded) << "the exit still waited 10 s after the thread was let go";
    EXPECT_FALSE (messageThread->isRunning()) << "a thread serves on after the exit";

    messageThread->endOrHandOver ({});
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

INSTANTIATE_TEST_SUITE_P (HeldWhere,
                          MessageThreadExit,
                          testing::Values ("wokeUp", "leftItsLoop"),
                          [] (const testing::TestParamInfo<const char*>& point) { return std::string (point.param); });

INSTANTIATE_TEST_SUITE_P (Linux,
                          PluginCodeGateTurns,
                          testing::Values (MessageLoop::jucesMessageThread, MessageLoop::hostsRunLoop),
                          [] (const testing::TestParamInfo<MessageLoop>& loop) {
    return loop.param == MessageLoop::jucesMessageThread ? "JucesMessageThread" : "HostsRunLoop";
});

} // namespace

void messageThreadReachesTestPoint (const char* point) { HeldTestPoint::get().pass (point); }

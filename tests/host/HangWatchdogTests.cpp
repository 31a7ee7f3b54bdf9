#include "HangWatchdog.h"
#include "PollUntil.h"
#include "TestWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using vn::test::CallsUnderWay;
using vn::test::HangWatchdog;
using vn::test::ScopedBoundedWait;
using vn::test::TestWatchdog;
using namespace std::chrono_literals;

/** How long a call's thread may be blocked here before the watchdog names it: ten times the most
    a busy call's thread was seen blocked with every core busy (243 ms, in the sanitizer build with
    stress-ng on eight cores of a virtual machine whose hypervisor kept about 1.5 % of the time),
    rounded up. Each run prints its own figure.
*/
constexpr auto limit = 3s;

/** Each call outlasts the limit twice over. */
constexpr auto callLength = 2 * limit;

/** How long a death test's child may take: ten times the longest seen under full load (11.3 s, the
    sanitizer build with stress-ng on every core, gdb's print of the stacks included). Its own
    watchdog ends it; the test's watchdog counts the wait as progress until then.
*/
constexpr auto childBound = 120s;

/** The longest a call's thread was seen blocked while it kept a processor busy (see
    CallsUnderWay::get): not blocked at all, but a wait for a processor that the kernel has not
    counted yet (it counts one as the thread gets the processor) or time a hypervisor gave another
    machine looks so until then.
*/
std::chrono::steady_clock::duration mostBlockedOfABusyCall (const CallsUnderWay& calls, const std::atomic<bool>& done)
{
    std::chrono::steady_clock::duration most {};

    while (! done)
    {
        for (const auto& call : calls.get())
            most = std::max (most, call.blocked.value_or (call.age));

        std::this_thread::sleep_for (10ms);
    }

    return most;
}

void keepTheProcessorBusyFor (std::chrono::steady_clock::duration length)
{
    const auto end = std::chrono::steady_clock::now() + length;
    volatile unsigned sum = 0;

    while (std::chrono::steady_clock::now() < end)
        sum = sum + 1;
}

// A call that waits for something that does not come is a hang, named once its thread has been
// blocked for the limit; a call that keeps its thread running (a slow paint in a sanitizer build
// on a loaded machine) is slow, not stuck, however long it takes past that limit.
TEST (HangWatchdog, NamesACallWhoseThreadWaitsAndNotOneWhoseThreadRuns)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // In a process of its own: a watchdog that names the running call ends the process it is in.
    const ScopedBoundedWait children { 2 * childBound };
    EXPECT_EXIT (
        {
            CallsUnderWay calls;
            const HangWatchdog watchdog ({ &calls }, {}, limit);
            std::atomic<bool> done { false };
            std::chrono::steady_clock::duration mostBlocked {};
            std::thread looker ([&] { mostBlocked = mostBlockedOfABusyCall (calls, done); });
            calls.during ("a running call", [] { keepTheProcessorBusyFor (callLength); });
            done = true;
            looker.join();
            std::printf ("a busy call's thread was seen blocked for at most %lld ms\n",
                         (long long) std::chrono::duration_cast<std::chrono::milliseconds> (mostBlocked).count());
            std::fflush (stdout);
            std::exit (0);
        },
        testing::ExitedWithCode (0), "");

    EXPECT_EXIT (
        {
            CallsUnderWay calls;
            const HangWatchdog watchdog ({ &calls }, {}, limit);
            calls.during ("a waiting call", [] { std::this_thread::sleep_for (callLength); });
            std::exit (0);
        },
        testing::ExitedWithCode (1), "a call has not returned for 3 s.*a waiting call for");
}

// The call named may still come back while gdb prints the stacks, and the test then end the
// process as if all went well: the run must fail all the same.
TEST (HangWatchdog, AHangNamedFailsTheRunAlsoWhenTheCallThenReturns)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const ScopedBoundedWait child { childBound };

    EXPECT_EXIT (
        {
            CallsUnderWay calls;
            std::atomic<bool> named { false };
            const HangWatchdog watchdog ({ &calls }, [&named] { named = true; return std::string(); }, limit);
            // Blocked until the watchdog names it; a watchdog that never does ends the wait after
            // ten times the limit with the exit 0 this test rejects, not ctest's timeout.
            calls.during ("a call let go once named", [&named] {
                const auto giveUp = std::chrono::steady_clock::now() + 10 * limit;

                while (! named && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for (10ms);
            });
            std::exit (0);
        },
        testing::ExitedWithCode (1), "a call has not returned for 3 s.*a call let go once named");
}

// The watchdog every test program runs over each test (TestWatchdog): a test whose waits with a
// deadline take turns makes progress, however long that takes; a test whose thread waits for a
// thread that does not come back, or stays in a wait without a deadline, whatever its turns do,
// makes none and is named.
TEST (TestWatchdog, NamesATestThatMakesNoProgressAndNotOneWhoseWaitsTakeTurns)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto& test = *testing::UnitTest::GetInstance()->current_test_info();
    const ScopedBoundedWait children { 3 * childBound };

    EXPECT_EXIT (
        {
            TestWatchdog watchdog { limit };
            watchdog.OnTestStart (test);
            vn::test::pollUntil ([] { return false; }, callLength);
            std::exit (0);
        },
        testing::ExitedWithCode (0), "");

    EXPECT_EXIT (
        {
            TestWatchdog watchdog { limit };
            watchdog.OnTestStart (test);
            std::thread ([] { std::this_thread::sleep_for (callLength); }).join();
            std::exit (0);
        },
        testing::ExitedWithCode (1),
        "a call has not returned for 3 s.*the test TestWatchdog.NamesATestThatMakesNoProgressAndNotOneWhoseWaitsTakeTurns");

    EXPECT_EXIT (
        {
            TestWatchdog watchdog { limit };
            watchdog.OnTestStart (test);
            const auto end = std::chrono::steady_clock::now() + callLength;
            vn::test::pollUntil ([&] { return std::chrono::steady_clock::now() > end; }, vn::test::noDeadline,
                                 [] { vn::test::pollUntil ([] { return false; }, 10ms); });
            std::exit (0);
        },
        testing::ExitedWithCode (1), "a call has not returned for 3 s.*the test TestWatchdog");
}

} // namespace

#include "HangWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using vn::test::CallsUnderWay;
using vn::test::HangWatchdog;
using namespace std::chrono_literals;

constexpr auto limit = 1s;
constexpr auto callLength = 4s;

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

    {
        CallsUnderWay calls;
        const HangWatchdog watchdog ({ &calls }, {}, limit);
        calls.during ("a running call", [] { keepTheProcessorBusyFor (callLength); });
    }

    EXPECT_EXIT (
        {
            CallsUnderWay calls;
            const HangWatchdog watchdog ({ &calls }, {}, limit);
            calls.during ("a waiting call", [] { std::this_thread::sleep_for (callLength); });
            std::exit (0);
        },
        testing::ExitedWithCode (1), "a call has not returned for 1 s.*a waiting call for");
}

// The call named may still come back while gdb prints the stacks, and the test then end the
// process as if all went well: the run must fail all the same.
TEST (HangWatchdog, AHangNamedFailsTheRunAlsoWhenTheCallThenReturns)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            CallsUnderWay calls;
            std::atomic<bool> named { false };
            const HangWatchdog watchdog ({ &calls }, [&named] { named = true; return std::string(); }, limit);
            // Blocked until the watchdog names it; a watchdog that never does ends the wait after
            // 20 s (twenty times the limit) with the exit 0 this test rejects, not ctest's timeout.
            calls.during ("a call let go once named", [&named] {
                const auto giveUp = std::chrono::steady_clock::now() + 20s;

                while (! named && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for (10ms);
            });
            std::exit (0);
        },
        testing::ExitedWithCode (1), "a call has not returned for 1 s.*a call let go once named");
}

} // namespace

/*
 * Checks which calls a log reports as under way, and with what age, when calls nest on one thread
 * and when they run on two threads at once. The expectations are made inside the timed calls,
 * since a call leaves the list when it returns.
 */
#include "CallLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace
{
using vn::test::CallLog;
using vn::test::HangWatchdog;
using namespace std::chrono_literals;

std::vector<std::string> namesOf (const std::vector<HangWatchdog::CallUnderWay>& calls)
{
    std::vector<std::string> names;

    for (const auto& call : calls)
        names.push_back (call.what);

    // Sorted so that the tests do not depend on the order in which calls are reported.
    std::sort (names.begin(), names.end());
    return names;
}

// A host's UI thread waiting in a message loop runs other threads' calls meanwhile: the waiting
// call is not stuck while they run, and a hang watchdog must not count their time as its own.
TEST (CallLogUnderWay, ACallIsLeftOutWhileItsThreadRunsAnotherAndCountsFromItsReturn)
{
    CallLog log;

    log.time ("outer", [&] {
        const auto outerBegan = CallLog::Clock::now();

        log.time ("inner", [&] {
            std::this_thread::sleep_for (20ms);
            EXPECT_EQ (namesOf (log.getCallsUnderWay()), std::vector<std::string> { "inner" });
        });

        // The ages are taken before the clock is read again for the limit below, so the time
        // between the two can only loosen the check. If outer is at 21 ms when inner returns after
        // 20, its age may be about 1 ms.
        const auto underWay = log.getCallsUnderWay();
        ASSERT_EQ (namesOf (underWay), std::vector<std::string> { "outer" });
        const auto microseconds = [] (auto duration) {
            return std::chrono::duration_cast<std::chrono::microseconds> (duration).count();
        };
        EXPECT_LE (microseconds (underWay.front().age), microseconds (CallLog::Clock::now() - outerBegan - 20ms))
            << "the outer call's age still counts the call it ran";
    });

    EXPECT_TRUE (log.getCallsUnderWay().empty());
}

TEST (CallLogUnderWay, CallsOnOtherThreadsAreWatchedOnTheirOwn)
{
    CallLog log;
    // The first promise shows that the other call has begun, the second holds it open until this
    // thread has looked.
    std::promise<void> began, done;

    std::thread other ([&] {
        log.time ("other thread's", [&] {
            began.set_value();
            done.get_future().wait();
        });
    });

    began.get_future().wait();

    log.time ("this thread's", [&] {
        EXPECT_EQ (namesOf (log.getCallsUnderWay()), (std::vector<std::string> { "other thread's", "this thread's" }));
    });

    // The other thread waits for this inside its call, so it must come before the join.
    done.set_value();
    other.join();
}
} // namespace

/*
 * Splits a call's elapsed time using two snapshots of the calling thread's own clocks, so now()
 * must run on the thread that makes the call, both before and after it.
 */
#include "CallLog.h"

#include <algorithm>
#include <ctime>

namespace vn::test
{

bool CallLog::seesWaitsForAProcessor() { return SchedulerTimes::areAvailable(); }

CallLog::ThreadTimes CallLog::ThreadTimes::now()
{
    timespec cpu {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
    return { Clock::now(), std::chrono::seconds (cpu.tv_sec) + std::chrono::nanoseconds (cpu.tv_nsec),
             SchedulerTimes::ofThisThread().waitingForCpu };
}

void CallLog::add (std::string what, const ThreadTimes& before, const ThreadTimes& after)
{
    const auto length = after.wall - before.wall;
    const auto working = (after.running - before.running) + (after.waitingForAProcessor - before.waitingForAProcessor);
    // A call of 30 ms that ran for 8 and waited 12 for a processor was blocked for 10. The clocks
    // are read one after another, so the difference can fall slightly below zero.
    const auto blocked = std::max (Clock::duration::zero(), length - working);

    const std::lock_guard<std::mutex> lock { mutex };
    calls.push_back ({ std::move (what), std::this_thread::get_id(), before.wall, after.wall, blocked });
}

} // namespace vn::test

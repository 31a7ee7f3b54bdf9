#include "CallLog.h"

#include <algorithm>
#include <ctime>
#include <fstream>

namespace vn::test
{

namespace
{
    /** Linux's scheduler statistics of the calling thread: nanoseconds on a processor, nanoseconds
        waiting on a run queue, time slices.
    */
    bool readWaitOnARunQueue (long long& nanoseconds)
    {
        std::ifstream statistics ("/proc/thread-self/schedstat");
        long long onAProcessor = 0;
        return static_cast<bool> (statistics >> onAProcessor >> nanoseconds);
    }
} // namespace

bool CallLog::seesWaitsForAProcessor()
{
    long long nanoseconds = 0;
    return readWaitOnARunQueue (nanoseconds);
}

CallLog::ThreadTimes CallLog::ThreadTimes::now()
{
    ThreadTimes times { Clock::now(), {}, {} };

    timespec cpu {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
    times.running = std::chrono::seconds (cpu.tv_sec) + std::chrono::nanoseconds (cpu.tv_nsec);

    if (long long waiting = 0; readWaitOnARunQueue (waiting))
        times.waitingForAProcessor = std::chrono::nanoseconds (waiting);

    return times;
}

void CallLog::add (std::string what, const ThreadTimes& before, const ThreadTimes& after)
{
    const auto length = after.wall - before.wall;
    const auto working = (after.running - before.running) + (after.waitingForAProcessor - before.waitingForAProcessor);
    const auto blocked = std::max (Clock::duration::zero(), length - working);

    const std::lock_guard<std::mutex> lock { mutex };
    calls.push_back ({ std::move (what), std::this_thread::get_id(), before.wall, after.wall, blocked });
}

CallLog::Unfinished* CallLog::findInnermostOnThisThread()
{
    for (auto call = unfinished.rbegin(); call != unfinished.rend(); ++call)
        if (call->second.thread == std::this_thread::get_id())
            return &call->second;

    return nullptr;
}

CallLog::UnderWay::UnderWay (CallLog& logToUse, const std::string& what, Clock::time_point start)
    : log (logToUse)
{
    const std::lock_guard<std::mutex> lock { log.mutex };

    if (auto* enclosing = log.findInnermostOnThisThread())
        ++enclosing->callsWithin;

    ticket = log.nextTicket++;
    log.unfinished.emplace (ticket, Unfinished { what, std::this_thread::get_id(), start });
}

CallLog::UnderWay::~UnderWay()
{
    const std::lock_guard<std::mutex> lock { log.mutex };
    log.unfinished.erase (ticket);

    if (auto* enclosing = log.findInnermostOnThisThread())
    {
        --enclosing->callsWithin;
        enclosing->lastProgress = Clock::now();
    }
}

std::vector<HangWatchdog::CallUnderWay> CallLog::getCallsUnderWay() const
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> lock { mutex };
    std::vector<HangWatchdog::CallUnderWay> underWay;

    for (const auto& [ticket, call] : unfinished)
        if (call.callsWithin == 0)
            underWay.push_back ({ call.what, now - call.lastProgress });

    return underWay;
}

} // namespace vn::test

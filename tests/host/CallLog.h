#pragma once

#include "CallDurations.h"
#include "HangWatchdog.h"
#include "SchedulerTimes.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vn::test
{

/** What a host notes of the calls between it and the plug-in: which call, on which thread, from
    when to when, and how long the calling thread was blocked meanwhile. Host threads call into
    the plug-in, the plug-in calls back into the host; any thread may note a call, and a call is
    noted once it has returned.
*/
class CallLog
{
public:
    using Clock = std::chrono::steady_clock;

    struct Call
    {
        std::string what;
        std::thread::id thread;
        Clock::time_point start, end;
        /** Time in which the thread neither ran nor waited for a processor to run on: it waited
            for another thread (or slept). The thread's own work, however slow a loaded machine or
            a sanitizer makes it, is not in here.
        */
        Clock::duration blocked;

        Clock::duration length() const { return end - start; }
        bool overlaps (Clock::time_point from, Clock::time_point to) const { return start < to && from < end; }
    };

    /** Makes the call and notes it; returns what the call returned. Until it returns, it is
        among the calls under way.
    */
    template <typename Function>
    auto time (std::string what, Function&& call)
    {
        const CallsUnderWay::Scope underWay { unfinished, what };
        const auto before = ThreadTimes::now();

        if constexpr (std::is_void_v<decltype (call())>)
        {
            call();
            add (std::move (what), before, ThreadTimes::now());
        }
        else
        {
            auto result = call();
            add (std::move (what), before, ThreadTimes::now());
            return result;
        }
    }

    /** Makes the call as one under way, which a watchdog of this log watches, without noting it
        in the log: for calls too many to keep (an editor's idle, a block).
    */
    template <typename Function>
    auto during (std::string what, Function&& call)
    {
        return unfinished.during (std::move (what), std::forward<Function> (call));
    }

    /** A wait's condition that notes each step between its looks as under way (see
        CallsUnderWay::eachStep), without noting it in the log.
    */
    template <typename Condition>
    std::function<bool()> eachStep (std::string what, Condition condition)
    {
        return CallsUnderWay::eachStep (unfinished, std::move (what), std::move (condition));
    }

    /** Whether the kernel tells how long a thread waited for a processor; without, a thread's
        waits on a loaded machine count as blocked.
    */
    static bool seesWaitsForAProcessor();

    /** How many calls have returned so far. */
    size_t count() const
    {
        const std::lock_guard<std::mutex> lock { mutex };
        return calls.size();
    }

    /** The calls noted so far, in the order they returned. */
    std::vector<Call> get() const
    {
        const std::lock_guard<std::mutex> lock { mutex };
        return calls;
    }

    /** The calls that have not returned yet and wait for none of their own: what a HangWatchdog
        watches (see CallsUnderWay).
    */
    std::vector<HangWatchdog::CallUnderWay> getCallsUnderWay() const { return unfinished.get(); }
    const CallsUnderWay& getUnfinished() const { return unfinished; }

private:
    /** The calling thread's clocks: the time, its processor time, and its time spent ready to
        run but waiting for a processor (Linux's scheduler statistics).
    */
    struct ThreadTimes
    {
        Clock::time_point wall;
        Clock::duration running, waitingForAProcessor;

        static ThreadTimes now();
    };

    void add (std::string what, const ThreadTimes& before, const ThreadTimes& after);

    mutable std::mutex mutex;
    std::vector<Call> calls;
    CallsUnderWay unfinished;
};

} // namespace vn::test

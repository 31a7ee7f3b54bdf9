#pragma once

#include "CallDurations.h"
#include "HangWatchdog.h"

#include <chrono>
#include <cstdint>
#include <map>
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
        const auto before = ThreadTimes::now();
        const UnderWay underWay { *this, what, before.wall };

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

    /** Whether the kernel tells how long a thread waited for a processor; without, a thread's
        waits on a loaded machine count as blocked.
    */
    static bool seesWaitsForAProcessor();

    /** The calls noted so far, in the order they returned. */
    std::vector<Call> get() const
    {
        const std::lock_guard<std::mutex> lock { mutex };
        return calls;
    }

    /** The calls that have not returned yet and wait for none of their own: what a HangWatchdog
        watches. A call that made others on its thread meanwhile (a host's UI thread running other
        threads' calls from the message loop it waits in) is not stuck while they run: it is left
        out while one is under way, and its age counts from when the last of them returned.
    */
    std::vector<HangWatchdog::CallUnderWay> getCallsUnderWay() const;

private:
    /** Notes a call as under way for its length. */
    class UnderWay
    {
    public:
        UnderWay (CallLog& logToUse, const std::string& what, Clock::time_point start);
        ~UnderWay();

        UnderWay (const UnderWay&) = delete;
        UnderWay& operator= (const UnderWay&) = delete;

    private:
        CallLog& log;
        uint64_t ticket;
    };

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

    struct Unfinished
    {
        std::string what;
        std::thread::id thread;
        Clock::time_point lastProgress;
        int callsWithin = 0;
    };

    /** The latest call under way on the calling thread, which a new call on it is made within. */
    Unfinished* findInnermostOnThisThread();

    mutable std::mutex mutex;
    std::vector<Call> calls;
    std::map<uint64_t, Unfinished> unfinished;
    uint64_t nextTicket = 0;
};

} // namespace vn::test

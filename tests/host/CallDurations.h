#pragma once

#include "HangWatchdog.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace vn::test
{

/** How long the calls of one kind took, timed by the caller around each: their count, the
    longest and, over the first `capacity` of them, percentiles. A call's time may leave out what
    a running total grew by meanwhile (time the machine gave no CPU, say); the longest time as the
    clock ran is kept as well. The calls under way are seen from any thread, each with its own age,
    so that a watchdog can name a call that hangs, however many of the kind are under way at once.
*/
class CallDurations
{
public:
    using Clock = std::chrono::steady_clock;

    /** Calls named `what` (in what a watchdog says of them). */
    explicit CallDurations (std::string what = "a call", size_t capacity = size_t { 1 } << 18);

    /** Makes the call and records how long it took, less what `leftOut()`, a running total read
        before and after, grew by meanwhile; returns what the call returned.
    */
    template <typename Call, typename LeftOut>
    auto time (Call&& call, LeftOut&& leftOut)
    {
        const CallsUnderWay::Scope noted { underWay, name };
        const auto leftOutBefore = leftOut();
        const auto start = Clock::now();
        auto result = call();
        const auto took = Clock::now() - start;
        record (took - std::chrono::duration_cast<Clock::duration> (leftOut() - leftOutBefore), took);
        return result;
    }

    template <typename Call>
    auto time (Call&& call)
    {
        return time (std::forward<Call> (call), [] { return Clock::duration::zero(); });
    }

    /** How long the oldest call under way has run so far; zero when none is under way. */
    Clock::duration getAgeOfCallUnderWay() const { return underWay.getOldestAge(); }

    /** The calls under way, for a watchdog. */
    const CallsUnderWay& getCallsUnderWay() const { return underWay; }

    /** Names the calls, before any is made. */
    void setName (std::string what) { name = std::move (what); }

    size_t getCount() const { return count.load(); }
    Clock::duration getLongest() const { return Clock::duration (longest.load()); }
    Clock::duration getLongestAsTheClockRan() const { return Clock::duration (longestOnTheClock.load()); }

    /** The duration that the given fraction of the recorded calls did not exceed (0.5 for the
        median). Only once no more calls of the kind are made.
    */
    Clock::duration getPercentile (double fraction) const;

    /** "<count> calls, p50 <ms>, p99 <ms>, longest <ms> (<ms> on the clock)". Only once no more
        calls are made.
    */
    std::string describe() const;

private:
    void record (Clock::duration counted, Clock::duration onTheClock);

    const size_t capacity;
    std::unique_ptr<Clock::rep[]> recorded;
    std::atomic<size_t> count { 0 };
    std::atomic<Clock::rep> longest { 0 }, longestOnTheClock { 0 };
    std::string name;
    CallsUnderWay underWay;
};

/** A duration in milliseconds, with two decimals: "12.34 ms". */
std::string inMilliseconds (CallDurations::Clock::duration duration);

} // namespace vn::test

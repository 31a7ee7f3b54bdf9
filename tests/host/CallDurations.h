#pragma once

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
    clock ran is kept as well. The call under way is seen by its age from any thread, so that a
    watchdog can name a call that hangs. Calls of one kind come from one thread at a time.
*/
class CallDurations
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CallDurations (size_t capacity = size_t { 1 } << 18);

    /** Makes the call and records how long it took, less what `leftOut()`, a running total read
        before and after, grew by meanwhile; returns what the call returned.
    */
    template <typename Call, typename LeftOut>
    auto time (Call&& call, LeftOut&& leftOut)
    {
        const auto leftOutBefore = leftOut();
        const auto start = Clock::now();
        startedAt.store (start.time_since_epoch().count());
        auto result = call();
        const auto took = Clock::now() - start;
        startedAt.store (notStarted);
        record (took - std::chrono::duration_cast<Clock::duration> (leftOut() - leftOutBefore), took);
        return result;
    }

    template <typename Call>
    auto time (Call&& call)
    {
        return time (std::forward<Call> (call), [] { return Clock::duration::zero(); });
    }

    /** How long the call under way has run so far; zero when none is under way. */
    Clock::duration getAgeOfCallUnderWay() const;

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
    static constexpr Clock::rep notStarted = 0;

    void record (Clock::duration counted, Clock::duration onTheClock);

    const size_t capacity;
    std::unique_ptr<Clock::rep[]> recorded;
    std::atomic<size_t> count { 0 };
    std::atomic<Clock::rep> longest { 0 }, longestOnTheClock { 0 }, startedAt { notStarted };
};

/** A duration in milliseconds, with two decimals: "12.34 ms". */
std::string inMilliseconds (CallDurations::Clock::duration duration);

} // namespace vn::test

/*
 * Recording takes no lock: each call claims its own slot through an atomic counter and raises two
 * atomic maxima. Calls beyond the capacity still count and can be the longest, but percentiles
 * come from the stored ones alone.
 */
#include "CallDurations.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vn::test
{

CallDurations::CallDurations (std::string what, size_t capacityToUse)
    : capacity (capacityToUse),
      recorded (new Clock::rep[capacityToUse]),
      name (std::move (what))
{}

namespace
{
    void raiseTo (std::atomic<CallDurations::Clock::rep>& most, CallDurations::Clock::rep value)
    {
        auto previous = most.load();
        // A failed exchange reloads previous, so the loop ends once this value is stored or
        // another thread has stored one at least as large.
        while (value > previous && ! most.compare_exchange_weak (previous, value))
        {}
    }
} // namespace

void CallDurations::record (Clock::duration counted, Clock::duration onTheClock)
{
    // The count rises before the slot is filled, which is why percentiles must wait until
    // recording has stopped.
    const auto index = count.fetch_add (1);
    // The time left out can exceed the time measured, which would make the difference negative.
    const auto took = std::max (counted, Clock::duration::zero()).count();

    if (index < capacity)
        recorded[index] = took;

    raiseTo (longest, took);
    raiseTo (longestOnTheClock, onTheClock.count());
}

CallDurations::Clock::duration CallDurations::getPercentile (double fraction) const
{
    const auto n = std::min (count.load(), capacity);

    if (n == 0)
        return Clock::duration::zero();

    std::vector<Clock::rep> sorted (recorded.get(), recorded.get() + n);
    // Ten calls at 0.5 give index 5, the sixth shortest; a fraction of 1 would give 10 and is held
    // to 9.
    const auto rank = std::min (n - 1, (size_t) (fraction * (double) n));
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) rank, sorted.end());
    return Clock::duration (sorted[rank]);
}

std::string CallDurations::describe() const
{
    return std::to_string (getCount()) + " calls, p50 " + inMilliseconds (getPercentile (0.5)) + ", p99 "
           + inMilliseconds (getPercentile (0.99)) + ", longest " + inMilliseconds (getLongest()) + " ("
           + inMilliseconds (getLongestAsTheClockRan()) + " on the clock)";
}

std::string inMilliseconds (CallDurations::Clock::duration duration)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f ms", std::chrono::duration<double, std::milli> (duration).count());
    return text;
}

} // namespace vn::test

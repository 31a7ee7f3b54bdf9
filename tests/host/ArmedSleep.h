#pragma once

#include "CallLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vn::test
{

/** What the host calls made while a callback sleeps in the host are blocked, waiting for another
    thread, at the median (see CallLog: the scheduler's waits for a processor are left out): ten
    times the most measured under full load, in the sanitizer build too. No other thread runs the
    plug-in's code meanwhile, so such a call has nothing to wait for, though now and then one is
    blocked for a few tens of milliseconds in the sanitizer build under full load (its allocator's
    mappings, say). Calls that wait for the sleeping callback, even with a patience of 100 ms
    before they go ahead, are blocked longer, each of them.
*/
inline constexpr std::chrono::milliseconds typicalBlockWhileACallbackSleeps { 20 };

/** What each host call made while a callback sleeps in the host may be blocked, waiting for another
    thread: ten times the longest seen under full load, rounded up. That was 12.3 ms, a create in
    the sanitizer build with stress-ng on every core, once in about a hundred runs (no wait for the
    plug-in's code: the message thread was in the host); most calls there stay under 6 ms, and in
    the optimised build under 0.2 ms. A call that waits for the sleeping callback with a patience
    of 125 ms or more is blocked longer; a shorter patience passes this limit.
*/
inline constexpr std::chrono::milliseconds longestBlockWhileACallbackSleeps { 125 };

/** A host callback's sleep: when it began and ended, and whether the test woke it before its
    length was up.
*/
struct HostCallbackSleep
{
    CallLog::Clock::time_point start, end;
    bool woken;
};

/** A sleep armed for the next host callback of one kind, and what became of it. It lasts its
    length unless the test wakes it first.
*/
class ArmedSleep
{
public:
    void arm (std::chrono::milliseconds length);

    /** Sleeps when armed (once); call at the start of the callback. */
    void sleepIfArmed();

    /** Ends the sleep under way. */
    void wake();

    bool isAsleep() const { return asleep; }
    /** The sleep, once it has ended. */
    std::optional<HostCallbackSleep> get() const;

private:
    mutable std::mutex mutex;
    std::condition_variable woken;
    std::optional<std::chrono::milliseconds> armed;
    std::optional<HostCallbackSleep> done;
    bool wakeUp = false;
    std::atomic<bool> asleep { false };
};

/** The host's calls begun while a callback slept: the longest of them, the one blocked longest, the
    median of their blocked times, and those that returned only after the sleep.
*/
struct CallsDuringASleep
{
    CallsDuringASleep (const std::vector<CallLog::Call>& calls, const HostCallbackSleep& sleep);

    /** "<count> host calls during the sleep, longest ..., blocked ... at the median, longest ...". */
    std::string describe() const;

    int count = 0;
    std::optional<CallLog::Call> longest, blockedLongest;
    CallLog::Clock::duration blockedMedian {};
    std::string returnedAfterTheSleep;
};

} // namespace vn::test

#pragma once

#include "CallLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vn::test
{

/** What a host call made while a callback sleeps in the host may be blocked, waiting for another
    thread, the scheduler's waits for a processor left out (see CallLog): ten times the most
    measured under full load, in the sanitizer build too. No other thread runs the plug-in's code
    meanwhile, so such a call has nothing to wait for; one that waits for the sleeping callback,
    even with a patience of 100 ms before it goes ahead, is blocked longer.
*/
inline constexpr std::chrono::milliseconds longestBlockWhileACallbackSleeps { 50 };

/** A host callback's sleep: when it began and ended, on which thread, and whether the test woke
    it before its length was up.
*/
struct HostCallbackSleep
{
    CallLog::Clock::time_point start, end;
    std::thread::id thread;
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

/** Waits for a condition that another thread makes true, looking every millisecond; false when it
    did not hold within the time given.
*/
bool waitForAnotherThread (const std::function<bool()>& condition, std::chrono::milliseconds deadline);

} // namespace vn::test

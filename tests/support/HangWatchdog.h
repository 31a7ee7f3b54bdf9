#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace vn::test
{

class CallsUnderWay;

/** Ends the process when a call waits and does not come back: a host and a plug-in that wait for
    each other would otherwise hold the test run until ctest's timeout and say nothing about where.
    Every test program runs one over each test as a whole (TestWatchdog); tests run more over calls
    whose names tell more. Every 100 ms it asks its source for the calls under way. A call whose thread has been blocked
    (neither running nor waiting for a processor) for `limit` waits for something that does not
    come; a call whose thread keeps running is slow, not stuck (a sanitizer build's first paint of
    the editor on two loaded cores runs for half a minute), and is named only once it has been under
    way for `runningLimit`. Either way the watchdog names every call under way for more than a
    second, with its age, prints what `summary` says and where each thread stands (through gdb,
    where the machine has it), and exits with a failure: also when the call returns meanwhile and
    the test ends the process on its own.
*/
class HangWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    struct CallUnderWay
    {
        std::string what;
        Clock::duration age;
        /** How long of its age its thread was blocked; where nobody knows, all of it. */
        std::optional<Clock::duration> blocked {};
    };

    /** Five times the longest call of the tests' hosts seen under full load in the sanitizer build
        (a parameter write of the locking host's that waited 4.8 s for the plug-in's work on the
        host's run loop), and short enough to name a hang within 30 s.
    */
    static constexpr std::chrono::seconds defaultLimit { 25 };

    /** Ten times the longest running call seen: a turn of a host's message loop that painted the
        whole editor for the first time, in the sanitizer build on two cores loaded beyond them
        (about 25 s). Well inside ctest's timeouts.
    */
    static constexpr std::chrono::seconds runningLimit { 250 };

    HangWatchdog (std::function<std::vector<CallUnderWay>()> callsUnderWay,
                  std::function<std::string()> summary = {},
                  Clock::duration limit = defaultLimit);
    /** Watches the calls noted in each of the given sets. */
    explicit HangWatchdog (std::vector<const CallsUnderWay*> calls,
                           std::function<std::string()> summary = {},
                           Clock::duration limit = defaultLimit);
    ~HangWatchdog();

    HangWatchdog (const HangWatchdog&) = delete;
    HangWatchdog& operator= (const HangWatchdog&) = delete;

    /** Prints every thread's stack of the given process to stderr through gdb, where the machine
        has it (a child process that did not end, say). Bounded, as a debugger that cannot attach
        must not hold the caller.
    */
    static void printEveryThreadsStackOf (pid_t process);

private:
    void check() const;

    const std::function<std::vector<CallUnderWay>()> source;
    const std::function<std::string()> describe;
    const Clock::duration hangLimit;
    std::atomic<bool> keepWatching { true };
    std::thread watcher;
};

/** The calls under way, each with its own start, from any thread: what a HangWatchdog watches.
    A call that made others on its thread meanwhile (a host's UI thread running other threads'
    calls from the message loop it waits in, say) is not stuck while they run: it is left out while
    one is under way, and its age counts from when the last of them returned.
*/
class CallsUnderWay
{
public:
    using Clock = HangWatchdog::Clock;

    /** Notes a call as under way on the calling thread for the scope's life. */
    class Scope
    {
    public:
        Scope (CallsUnderWay& callsToJoin, std::string what);
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        CallsUnderWay& calls;
        uint64_t ticket;
    };

    /** Makes the call as one under way; returns what it returned. */
    template <typename Function>
    auto during (std::string what, Function&& call)
    {
        const Scope underWay { *this, std::move (what) };
        return call();
    }

    /** Makes the call as one under way in `calls`, or just makes it where there are none. */
    template <typename Function>
    static auto during (CallsUnderWay* calls, const char* what, Function&& call)
    {
        if (calls == nullptr)
            return call();

        return calls->during (what, std::forward<Function> (call));
    }

    /** The condition of a wait that takes a step between its looks (waitUntil's turn of the
        message loop, pollUntil's step), noting each step, from one look to the next, as a call
        under way of its own: a step that hangs is named, and the blocked time of many healthy
        steps never adds up, as it would in one scope around the whole wait. The last step's note
        ends with the wait (when the condition it returns goes).
    */
    template <typename Condition>
    static std::function<bool()> eachStep (CallsUnderWay& calls, std::string what, Condition condition)
    {
        return [&calls, what = std::move (what), condition = std::move (condition),
                step = std::make_shared<std::optional<Scope>>()] {
            step->reset();

            if (condition())
                return true;

            step->emplace (calls, what);
            return false;
        };
    }

    /** The calls under way that wait for none of their own, with their ages and how long of them
        their threads were blocked (from Linux's scheduler statistics, read at each call of this).
    */
    std::vector<HangWatchdog::CallUnderWay> get() const;

    /** How long the oldest call under way has run; zero when none is. */
    Clock::duration getOldestAge() const;

    /** Counts progress made at `when` elsewhere than in the calls' own scopes (see TestProgress.h)
        as progress of every call under way that began before it.
    */
    void noteProgress (Clock::time_point when);

private:
    /** The watchdog's first reading of a call's thread since the call last made progress: when,
        and the time the kernel had counted it running or waiting for a processor.
    */
    struct ThreadReading
    {
        Clock::time_point progress, when;
        std::chrono::nanoseconds active;
    };

    struct Unfinished
    {
        std::string what;
        std::thread::id thread;
        pid_t linuxThread;
        Clock::time_point start, lastProgress;
        int callsWithin = 0;
        std::optional<ThreadReading> reading {};
    };

    /** The latest call under way on the calling thread, which a new call on it is made within. */
    Unfinished* findInnermostOnThisThread();

    mutable std::mutex mutex;
    mutable std::map<uint64_t, Unfinished> unfinished;
    uint64_t nextTicket = 0;
};

} // namespace vn::test

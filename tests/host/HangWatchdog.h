#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vn::test
{

class CallsUnderWay;

/** Ends the process when a call has not come back for `limit`: a host and a plug-in that wait for
    each other would otherwise hold the test run until ctest's timeout and say nothing about where.
    Every 100 ms it asks its source for the calls under way; when one is older than the limit it
    names every call under way for more than a second, with its age, prints what `summary` says and
    where each thread stands (through gdb, where the machine has it), and exits with a failure.
*/
class HangWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    struct CallUnderWay
    {
        std::string what;
        Clock::duration age;
    };

    /** Five times the longest call of the tests' hosts seen under full load in the sanitizer build
        (a parameter write of the locking host's that waited 4.8 s for the plug-in's work on the
        host's run loop), and short enough to name a hang within 30 s.
    */
    static constexpr std::chrono::seconds defaultLimit { 25 };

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

    /** The calls under way that wait for none of their own, with their ages. */
    std::vector<HangWatchdog::CallUnderWay> get() const;

    /** How long the oldest call under way has run; zero when none is. */
    Clock::duration getOldestAge() const;

private:
    struct Unfinished
    {
        std::string what;
        std::thread::id thread;
        Clock::time_point start, lastProgress;
        int callsWithin = 0;
    };

    /** The latest call under way on the calling thread, which a new call on it is made within. */
    Unfinished* findInnermostOnThisThread();

    mutable std::mutex mutex;
    std::map<uint64_t, Unfinished> unfinished;
    uint64_t nextTicket = 0;
};

} // namespace vn::test

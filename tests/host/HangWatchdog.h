#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vn::test
{

/** Ends the process when a call has not come back for `limit`: a host and a plug-in that wait for
    each other would otherwise hold the test run until ctest's timeout and say nothing about where.
    Every 100 ms it asks its source for the calls under way; when one is older than the limit it
    names every call under way for more than a second, with its age, prints what `summary` says,
    and exits with a failure.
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

} // namespace vn::test

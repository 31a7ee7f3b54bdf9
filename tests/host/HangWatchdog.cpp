/*
 * Polls a source of running calls from a thread of its own and ends the process once one of them
 * is older than the limit. The thread starts in the constructor and is joined in the destructor,
 * so whatever the two callbacks use has to outlive the watchdog.
 */
#include "HangWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace vn::test
{

HangWatchdog::HangWatchdog (std::function<std::vector<CallUnderWay>()> callsUnderWay,
                            std::function<std::string()> summary,
                            Clock::duration limit)
    : source (std::move (callsUnderWay)),
      describe (std::move (summary)),
      hangLimit (limit),
      watcher ([this] {
          while (keepWatching)
          {
              std::this_thread::sleep_for (std::chrono::milliseconds (100));
              check();
          }
      })
{}

HangWatchdog::~HangWatchdog()
{
    // Has to come before the join, which then waits for the current sleep and check to finish.
    keepWatching = false;
    watcher.join();
}

void HangWatchdog::check() const
{
    const auto calls = source();
    std::string underWay;
    auto isHanging = false;

    for (const auto& call : calls)
    {
        isHanging = isHanging || call.age > hangLimit;

        if (call.age > std::chrono::seconds (1))
            underWay += (underWay.empty() ? "" : ", ") + call.what + " for "
                        + std::to_string (std::chrono::duration_cast<std::chrono::milliseconds> (call.age).count())
                        + " ms";
    }

    if (! isHanging)
        return;

    std::fprintf (stderr,
                  "a call has not returned for %lld s: the host and the plug-in wait for each other "
                  "(under way: %s)\n",
                  (long long) std::chrono::duration_cast<std::chrono::seconds> (hangLimit).count(), underWay.c_str());

    if (describe)
        std::fprintf (stderr, "%s\n", describe().c_str());

    std::fflush (stderr);
    // Ends the process without running destructors or exit handlers, which could themselves wait
    // for the stuck threads.
    std::_Exit (1);
}

} // namespace vn::test

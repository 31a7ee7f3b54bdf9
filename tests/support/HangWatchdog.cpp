#include "HangWatchdog.h"

#include "SchedulerTimes.h"
#include "TestProgress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vn::test
{

namespace
{
    /** Set once a hang is named. The named call may still return while gdb prints the stacks, and
        the test then end the process on its own: it must end in failure all the same.
    */
    std::atomic<bool> aHangWasNamed { false };

    void failIfAHangWasNamed()
    {
        if (aHangWasNamed)
            std::_Exit (1);
    }
} // namespace

// Which call a thread is in, and what it waits for, tells a stall from a wait for another thread.
void HangWatchdog::printEveryThreadsStackOf (pid_t process)
{
    // A debugger may attach to this process even where Yama keeps ptrace to a process's ancestors.
    // A child process of this one's is the debugger's sibling: where Yama is on, its stacks are
    // shown only if it allows the same.
    prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

    const auto pid = std::to_string (process);
    const char* arguments[] = { "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "set pagination off",
                                "-ex", "thread apply all bt", nullptr };
    pid_t debugger = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, STDERR_FILENO, STDOUT_FILENO);
    const auto result = posix_spawnp (&debugger, "gdb", &actions, nullptr, const_cast<char**> (arguments), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
    {
        std::fprintf (stderr, "(no gdb to show where each thread stands)\n");
        return;
    }

    // Ten times the longest gdb took to print every stack under full load (13.7 s: the sanitizer
    // build's lifecycle test with the plug-in loaded, stress-ng on every core), rounded up.
    constexpr auto debuggerDeadline = std::chrono::seconds (140);
    const auto deadline = std::chrono::steady_clock::now() + debuggerDeadline;
    int status = 0;

    while (waitpid (debugger, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "(gdb had not shown the stacks after %d s)\n", (int) debuggerDeadline.count());
            kill (debugger, SIGKILL);
            waitpid (debugger, &status, 0);
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

HangWatchdog::HangWatchdog (std::function<std::vector<CallUnderWay>()> callsUnderWay,
                            std::function<std::string()> summary,
                            Clock::duration limit)
    : source (std::move (callsUnderWay)),
      describe (std::move (summary)),
      hangLimit (limit),
      watcher ([this] {
          static const auto failsAtExitOnceNamed = std::atexit (failIfAHangWasNamed);
          (void) failsAtExitOnceNamed;

          while (keepWatching)
          {
              std::this_thread::sleep_for (std::chrono::milliseconds (100));
              check();
          }
      })
{}

HangWatchdog::HangWatchdog (std::vector<const CallsUnderWay*> calls,
                            std::function<std::string()> summary,
                            Clock::duration limit)
    : HangWatchdog (
        [calls] {
    std::vector<CallUnderWay> underWay;

    for (const auto* each : calls)
        for (auto& call : each->get())
            underWay.push_back (std::move (call));

    return underWay;
        },
        std::move (summary),
        limit)
{}

HangWatchdog::~HangWatchdog()
{
    keepWatching = false;
    watcher.join();
}

void HangWatchdog::check() const
{
    const auto calls = source();
    std::string underWay;
    auto isHanging = false;

    auto isRunningOn = false;

    for (const auto& call : calls)
    {
        const auto waits = call.blocked.value_or (call.age) > hangLimit;
        const auto runsOn = call.age > std::max (hangLimit, Clock::duration (runningLimit));
        isHanging = isHanging || waits || runsOn;
        isRunningOn = isRunningOn || (runsOn && ! waits);

        if (call.age > std::chrono::seconds (1))
            underWay += (underWay.empty() ? "" : ", ") + call.what + " for "
                        + std::to_string (std::chrono::duration_cast<std::chrono::milliseconds> (call.age).count())
                        + " ms";
    }

    if (! isHanging)
        return;

    aHangWasNamed = true;

    if (isRunningOn)
        std::fprintf (stderr, "a call has run for %lld s without returning (under way: %s)\n",
                      (long long) runningLimit.count(), underWay.c_str());
    else
        std::fprintf (stderr,
                      "a call has not returned for %lld s: it waits for something that does not come, such "
                      "as a host and a plug-in waiting for each other (under way: %s)\n",
                      (long long) std::chrono::duration_cast<std::chrono::seconds> (hangLimit).count(),
                      underWay.c_str());

    if (describe)
        std::fprintf (stderr, "%s\n", describe().c_str());

    std::fflush (stderr);
    printEveryThreadsStackOf (getpid());
    std::fflush (stderr);
    std::_Exit (1);
}

//==============================================================================
CallsUnderWay::Unfinished* CallsUnderWay::findInnermostOnThisThread()
{
    for (auto call = unfinished.rbegin(); call != unfinished.rend(); ++call)
        if (call->second.thread == std::this_thread::get_id())
            return &call->second;

    return nullptr;
}

CallsUnderWay::Scope::Scope (CallsUnderWay& callsToJoin, std::string what)
    : calls (callsToJoin)
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> lock { calls.mutex };

    if (auto* enclosing = calls.findInnermostOnThisThread())
        ++enclosing->callsWithin;

    // Read once a thread: what the watchdog reads the thread's scheduler statistics by.
    thread_local const auto linuxThread = gettid();

    ticket = calls.nextTicket++;
    calls.unfinished.emplace (ticket, Unfinished { std::move (what), std::this_thread::get_id(), linuxThread, now, now });
}

CallsUnderWay::Scope::~Scope()
{
    {
        const std::lock_guard<std::mutex> lock { calls.mutex };
        calls.unfinished.erase (ticket);

        if (auto* enclosing = calls.findInnermostOnThisThread())
        {
            --enclosing->callsWithin;
            enclosing->lastProgress = Clock::now();
        }
    }

    noteTestProgress();
}

std::vector<HangWatchdog::CallUnderWay> CallsUnderWay::get() const
{
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> lock { mutex };
    std::vector<HangWatchdog::CallUnderWay> underWay;

    for (auto& [ticket, call] : unfinished)
    {
        if (call.callsWithin != 0)
            continue;

        const auto active = SchedulerTimes::activeTimeOf (call.linuxThread);

        if (! active.has_value())
        {
            underWay.push_back ({ call.what, now - call.lastProgress });
            continue;
        }

        // The time since the first reading that the thread neither ran nor waited for a processor.
        // The stretch before the first reading since the call's last progress is not known and
        // counts as running: it is at most the watchdog's period, unless the watchdog itself
        // waited for a processor. Measured from the first reading, not summed between readings:
        // the kernel adds a runnable thread's wait for a processor only once it gets one, and a
        // sum of the gaps, each at least zero, would keep such a wait as blocked for good.
        if (! call.reading.has_value() || call.reading->progress != call.lastProgress)
            call.reading = ThreadReading { call.lastProgress, now, *active };

        const auto ran = std::chrono::duration_cast<Clock::duration> (*active - call.reading->active);
        const auto blocked = std::max (Clock::duration::zero(), (now - call.reading->when) - ran);
        underWay.push_back ({ call.what, now - call.lastProgress, blocked });
    }

    return underWay;
}

void CallsUnderWay::noteProgress (Clock::time_point when)
{
    const std::lock_guard<std::mutex> lock { mutex };

    for (auto& [ticket, call] : unfinished)
        if (call.start <= when && call.lastProgress < when)
            call.lastProgress = when;
}

CallsUnderWay::Clock::duration CallsUnderWay::getOldestAge() const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return unfinished.empty() ? Clock::duration::zero() : Clock::now() - unfinished.begin()->second.start;
}

} // namespace vn::test

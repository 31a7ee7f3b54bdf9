#pragma once

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace vn::test
{

/** How long a thread of this process has waited, runnable, for a CPU since it started, as the
    kernel counts it (schedstat): the machine's load, which the tests' timings of calls leave out.
    Any thread may read it.
*/
class SchedulerTimes
{
public:
    struct Times
    {
        std::chrono::nanoseconds waitingForCpu {};
    };

    /** For the thread of this process with the given id (gettid). */
    explicit SchedulerTimes (pid_t thread);
    ~SchedulerTimes();

    SchedulerTimes (const SchedulerTimes&) = delete;
    SchedulerTimes& operator= (const SchedulerTimes&) = delete;

    /** Zero where the kernel does not say. */
    Times get() const;

    /** How long the thread of this process with the given id has run or waited, runnable, for a
        CPU since it started: its time not blocked. None where the kernel does not say.
    */
    static std::optional<std::chrono::nanoseconds> activeTimeOf (pid_t thread);

    /** The calling thread's. */
    static Times ofThisThread();

    /** Whether the kernel keeps these figures; without, a thread's waits for a CPU on a loaded
        machine count as blocked.
    */
    static bool areAvailable();

private:
    int file = -1;
};

} // namespace vn::test

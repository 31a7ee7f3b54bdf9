#pragma once

#include <chrono>
#include <sys/types.h>

namespace vn::test
{

/** How long a thread of this process has run on a CPU and waited, runnable, for one since it
    started, as the kernel counts them (schedstat). Any thread may read them.
*/
class SchedulerTimes
{
public:
    struct Times
    {
        std::chrono::nanoseconds onCpu {}, waitingForCpu {};
    };

    /** For the thread of this process with the given id (gettid). */
    explicit SchedulerTimes (pid_t thread);
    ~SchedulerTimes();

    SchedulerTimes (const SchedulerTimes&) = delete;
    SchedulerTimes& operator= (const SchedulerTimes&) = delete;

    /** Zero where the kernel does not say. */
    Times get() const;

    /** The calling thread's. */
    static Times ofThisThread();

private:
    int file = -1;
};

} // namespace vn::test

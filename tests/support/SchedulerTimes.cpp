/*
 * Reads how long a thread has run and waited for a CPU from the kernel's schedstat file for it. An
 * object keeps that file open between calls of get(), while activeTimeOf opens and closes it each
 * time; unreadable figures become zero in the first and nullopt in the second.
 */
#include "SchedulerTimes.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vn::test
{

SchedulerTimes::SchedulerTimes (pid_t thread)
    : file (open (("/proc/self/task/" + std::to_string (thread) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC))
{}

SchedulerTimes::~SchedulerTimes()
{
    if (file >= 0)
        close (file);
}

SchedulerTimes::Times SchedulerTimes::get() const
{
    // "<time on a CPU> <time waiting for one> <timeslices>", in nanoseconds.
    char text[96];
    // Reading from offset 0 each time gets fresh figures and moves no shared file position, so
    // calls from several threads do not disturb each other.
    const auto length = file >= 0 ? pread (file, text, sizeof (text) - 1, 0) : -1;

    if (length <= 0)
        return {};

    text[length] = 0;
    unsigned long long onCpu = 0, waiting = 0;

    if (std::sscanf (text, "%llu %llu", &onCpu, &waiting) != 2)
        return {};

    return { std::chrono::nanoseconds ((long long) waiting) };
}

std::optional<std::chrono::nanoseconds> SchedulerTimes::activeTimeOf (pid_t thread)
{
    const auto file = open (("/proc/self/task/" + std::to_string (thread) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);

    if (file < 0)
        return std::nullopt;

    char text[96];
    const auto length = read (file, text, sizeof (text) - 1);
    close (file);
    unsigned long long onCpu = 0, waiting = 0;

    if (length <= 0)
        return std::nullopt;

    text[length] = 0;

    if (std::sscanf (text, "%llu %llu", &onCpu, &waiting) != 2)
        return std::nullopt;

    return std::chrono::nanoseconds ((long long) (onCpu + waiting));
}

namespace
{
    const SchedulerTimes& ofTheCallingThread()
    {
        // Opened at a thread's first call, closed when that thread ends.
        thread_local const SchedulerTimes own (gettid());
        return own;
    }
} // namespace

SchedulerTimes::Times SchedulerTimes::ofThisThread() { return ofTheCallingThread().get(); }

bool SchedulerTimes::areAvailable() { return ofTheCallingThread().file >= 0; }

} // namespace vn::test

#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vn::test
{
/** Whether Linux reports the thread asleep in a wait on a condition variable (a futex wait with a
    bitset, as glibc's pthread_cond_wait makes it), where the plug-in's code gate keeps a thread
    that waits for its turn; a mutex's wait, the message loop's poll or a sleep are other calls.
*/
inline bool isAsleepOnACondition (pid_t thread)
{
    const auto task = "/proc/self/task/" + std::to_string (thread);
    std::ifstream stat (task + "/stat");
    const std::string status ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto afterName = status.rfind (')');

    if (afterName == std::string::npos || afterName + 2 >= status.size() || status[afterName + 2] != 'S')
        return false;

    std::ifstream systemCall (task + "/syscall");
    long number = -1;
    std::string address, operation;
    systemCall >> number >> address >> operation;
    return number == SYS_futex && (std::stol (operation.empty() ? "0" : operation, nullptr, 16) & FUTEX_CMD_MASK)
                                      == FUTEX_WAIT_BITSET;
}

/** Whether Linux reports the thread asleep in poll, where JUCE's message loop waits for a
    registered descriptor; its other sleeps (at the plug-in's gate, for the X server) are other
    calls. Read twice, so that a thread that went from one sleep to another between the reads does
    not count.
*/
inline bool isAsleepInPoll (pid_t thread)
{
    const auto task = "/proc/self/task/" + std::to_string (thread);
    const auto isAsleep = [&] {
        std::ifstream stat (task + "/stat");
        const std::string status ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        const auto afterName = status.rfind (')');
        return afterName != std::string::npos && afterName + 2 < status.size() && status[afterName + 2] == 'S';
    };

    if (! isAsleep())
        return false;

    std::ifstream systemCall (task + "/syscall");
    long number = -1;
    systemCall >> number;
    return (number == SYS_poll || number == SYS_ppoll) && isAsleep();
}
} // namespace vn::test

#pragma once

#include "TestProgress.h"

#include <chrono>
#include <thread>
#include <utility>

namespace vn::test
{

/** A turn of a wait for a condition another thread makes true: a short sleep. */
inline void sleepBriefly() { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }

/** For a wait that a hang watchdog watches (HangWatchdog, with the wait or each of its turns a
    call under way): it has no deadline of its own, the watchdog names it when it does not end.
*/
inline constexpr auto noDeadline = std::chrono::steady_clock::duration::max();

/** How every test waits: takes a turn (serving a loop, as serveMessageLoop does on the message
    thread; idling an editor, playing a block, a short sleep) until the condition holds; false when
    it still did not by the deadline, which is a way out of a fault, never how the common path
    ends. Each turn of a wait with a deadline is progress for the test's watchdog (TestWatchdog),
    as the deadline ends the wait; a turn that does not return is not, and the watchdog names it.
    A wait without a deadline makes no progress of its own, whatever its turns do: the watchdog
    names it when nothing else goes on meanwhile; a call under way around it
    (CallsUnderWay::during) gives it a name of its own.
*/
template <typename Condition, typename Turn = void (*)()>
bool pollUntil (Condition&& condition, std::chrono::steady_clock::duration deadline, Turn&& turn = sleepBriefly)
{
    const auto start = std::chrono::steady_clock::now();

    if (deadline == noDeadline)
    {
        {
            const ScopedEndlessWait endless;

            while (! condition())
                turn();
        }

        // Its end is.
        noteTestProgress();
        return true;
    }

    while (! condition())
    {
        if (std::chrono::steady_clock::now() - start > deadline)
            return false;

        turn();
        noteTestProgress();
    }

    return true;
}

} // namespace vn::test

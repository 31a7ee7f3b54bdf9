#pragma once

#include <chrono>
#include <thread>
#include <utility>

namespace vn::test
{

/** Takes a step (serving a loop, idling an editor, a short sleep) until the condition holds;
    false when it still did not by the deadline, which is a way out of a fault, never how the
    common path ends.
*/
template <typename Condition, typename Step>
bool pollUntil (Condition&& condition, std::chrono::steady_clock::duration deadline, Step&& step)
{
    for (const auto end = std::chrono::steady_clock::now() + deadline; ! condition();)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        step();
    }

    return true;
}

/** Waits for a condition that another thread makes true, looking every millisecond. */
template <typename Condition>
bool pollUntil (Condition&& condition, std::chrono::steady_clock::duration deadline)
{
    return pollUntil (std::forward<Condition> (condition), deadline,
                      [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
}

} // namespace vn::test

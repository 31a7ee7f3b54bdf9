#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace vn::hostBoundary
{
/** Remembers the thread that processes an instance's blocks: a host may call from it what it
    likes, and it never waits for the message thread (the gate lets it by).
*/
class ProcessingThreadMark
{
public:
    /** On the thread that processes, at each block. */
    void note() noexcept
    {
        thread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    }

    /** The thread that processed last, unless it is the message thread (a host that processed a
        block on its UI thread, say), which is inside the gate while it dispatches.
    */
    bool isThisThread() const noexcept
    {
        if (thread.load (std::memory_order_relaxed) != std::this_thread::get_id())
            return false;

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm == nullptr || ! mm->isThisTheMessageThread();
    }

private:
    std::atomic<std::thread::id> thread {};
};
} // namespace vn::hostBoundary

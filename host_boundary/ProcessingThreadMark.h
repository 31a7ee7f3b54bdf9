#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace vn::hostBoundary
{
/** Remembers the threads that process an instance's blocks: a host may call from them what it
    likes, and they never wait for the message thread (the gate lets them by).

    A host may play an instance's blocks on whichever thread of a pool is free, so every thread that
    processed one of the last blocks counts, not only the last one. A thread that has played none of
    them for a while (a host's main thread that rendered a first block, then went on to other calls)
    no longer counts. Lock-free: noted at each block on the audio thread.
*/
class ProcessingThreadMark
{
public:
    /** On the thread that processes, at each block. A host plays an instance's blocks one at a
        time; two notes at once could at worst leave one of their threads unremembered until its
        next block.
    */
    void note() noexcept
    {
        const auto thisThread = std::this_thread::get_id();
        const auto block = blocks.fetch_add (1, std::memory_order_relaxed) + 1;
        auto* oldest = &threads[0];

        for (auto& entry : threads)
        {
            if (entry.id.load (std::memory_order_relaxed) == thisThread)
            {
                entry.lastBlock.store (block, std::memory_order_relaxed);
                return;
            }

            if (entry.lastBlock.load (std::memory_order_relaxed) < oldest->lastBlock.load (std::memory_order_relaxed))
                oldest = &entry;
        }

        oldest->lastBlock.store (block, std::memory_order_relaxed);
        oldest->id.store (thisThread, std::memory_order_relaxed);
    }

    /** Whether the gate lets this thread by: one that processed one of the last blocks, unless it
        is the message thread (a host that processed a block on its UI thread, say), which is
        inside the gate while it dispatches.
    */
    bool letsThisThreadBy() const noexcept
    {
        const auto thisThread = std::this_thread::get_id();
        const auto block = blocks.load (std::memory_order_relaxed);
        auto processed = false;

        for (const auto& entry : threads)
            if (entry.id.load (std::memory_order_relaxed) == thisThread)
                processed = block - entry.lastBlock.load (std::memory_order_relaxed) < blocksRemembered;

        if (! processed)
            return false;

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm == nullptr || ! mm->isThisTheMessageThread();
    }

    /** How many of the last blocks a thread counts for, and how many threads at most: a pool's
        threads, one a processor core or fewer.
    */
    static constexpr std::uint64_t blocksRemembered = 1024;
    static constexpr size_t threadsRemembered = 32;

private:
    struct Entry
    {
        std::atomic<std::thread::id> id {};
        std::atomic<std::uint64_t> lastBlock { 0 };
    };

    std::array<Entry, threadsRemembered> threads;
    std::atomic<std::uint64_t> blocks { 0 };
};
} // namespace vn::hostBoundary

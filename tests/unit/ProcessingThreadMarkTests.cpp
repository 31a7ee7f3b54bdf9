// Which threads the plug-in takes for the ones that process: a host may call from them without
// passing the gate where the message thread runs the plug-in's code. A host that plays an
// instance's blocks on a pool of threads makes those calls from any of them.
#include <host_boundary/ProcessingThreadMark.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using vn::hostBoundary::ProcessingThreadMark;

/** A thread of a host's pool: runs what it is given, one thing at a time, and waits meanwhile. */
class PoolThread
{
public:
    PoolThread()
        : thread ([this] { serve(); })
    {}

    ~PoolThread()
    {
        run ({});
        thread.join();
    }

    /** Runs `job` on this thread and returns once it is done; an empty job ends the thread. */
    void run (std::function<void()> job)
    {
        std::unique_lock lock (mutex);
        pending = std::move (job);
        hasJob = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! hasJob; });
    }

    bool asks (const ProcessingThreadMark& mark)
    {
        auto result = false;
        run ([&] { result = mark.letsThisThreadBy(); });
        return result;
    }

    void playsBlocks (ProcessingThreadMark& mark, int numBlocks)
    {
        run ([&] {
            for (int i = 0; i < numBlocks; ++i)
                mark.note();
        });
    }

private:
    void serve()
    {
        for (;;)
        {
            std::unique_lock lock (mutex);
            changed.wait (lock, [this] { return hasJob; });
            const auto job = std::move (pending);
            const auto ends = job == nullptr;

            if (job != nullptr)
                job();

            hasJob = false;
            changed.notify_all();

            if (ends)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool hasJob = false;
    std::thread thread;
};

TEST (ProcessingThreadMark, EveryThreadOfAPoolThatPlaysTheBlocksCounts)
{
    ProcessingThreadMark mark;
    PoolThread first, second, neverPlayed;

    // The pool takes turns: the first plays a block, then the second.
    first.playsBlocks (mark, 1);
    second.playsBlocks (mark, 1);

    EXPECT_TRUE (second.asks (mark)) << "the thread that played the last block";
    EXPECT_TRUE (first.asks (mark)) << "a thread of the pool that did not play the last block";
    EXPECT_FALSE (neverPlayed.asks (mark)) << "a thread that never played a block";
}

TEST (ProcessingThreadMark, AThreadThatStoppedPlayingNoLongerCounts)
{
    ProcessingThreadMark mark;
    PoolThread hostsMainThread, audioThread;

    // A host renders a first block on its main thread, then plays on its audio thread alone.
    hostsMainThread.playsBlocks (mark, 1);
    audioThread.playsBlocks (mark, (int) ProcessingThreadMark::blocksRemembered - 1);
    EXPECT_TRUE (hostsMainThread.asks (mark)) << "within the blocks remembered";

    audioThread.playsBlocks (mark, 1);
    EXPECT_FALSE (hostsMainThread.asks (mark)) << "once the blocks remembered were all another thread's";
    EXPECT_TRUE (audioThread.asks (mark));
}

TEST (ProcessingThreadMark, EveryThreadOfAPoolAsLargeAsTheThreadsRememberedCounts)
{
    ProcessingThreadMark mark;
    std::vector<std::unique_ptr<PoolThread>> pool;

    for (size_t i = 0; i < ProcessingThreadMark::threadsRemembered; ++i)
        pool.push_back (std::make_unique<PoolThread>());

    // Round after round, each thread of the pool plays a block.
    for (int round = 0; round < 3; ++round)
        for (auto& thread : pool)
            thread->playsBlocks (mark, 1);

    for (size_t i = 0; i < pool.size(); ++i)
        EXPECT_TRUE (pool[i]->asks (mark)) << "thread " << i << " of the pool";

    PoolThread stranger;
    EXPECT_FALSE (stranger.asks (mark));
}

TEST (ProcessingThreadMark, TheMessageThreadNeverCountsEvenWhenItPlayedTheLastBlock)
{
    // The test's own thread is JUCE's message thread here.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    ProcessingThreadMark mark;
    mark.note();
    EXPECT_FALSE (mark.letsThisThreadBy());
}
} // namespace

#pragma once

#include <atomic>
#include <chrono>

namespace vn::test
{

/** When a thread of the test program last made progress that the per-test watchdog counts (see
    TestWatchdog): a turn of a wait with a deadline of its own, or a call under way that returned,
    unless the thread is inside a wait without a deadline, whose turns (bounded waits and calls
    among them) are that wait going on, not ending. Header-only, so that the probes, which start no
    such watchdog, note nothing and link nothing.
*/
namespace testProgress
{
    /** Set by the per-test watchdog; until then progress is not noted. */
    inline std::atomic<bool> counted { false };
    /** The steady clock's count at the last progress. */
    inline std::atomic<std::chrono::steady_clock::rep> last { 0 };
    /** How many waits without a deadline the calling thread is in. */
    inline thread_local int endlessWaits = 0;
} // namespace testProgress

inline void noteTestProgress() noexcept
{
    if (testProgress::endlessWaits == 0 && testProgress::counted.load (std::memory_order_relaxed))
        testProgress::last.store (std::chrono::steady_clock::now().time_since_epoch().count(),
                                  std::memory_order_relaxed);
}

/** Marks the calling thread as inside a wait without a deadline for the object's life. */
class ScopedEndlessWait
{
public:
    ScopedEndlessWait() noexcept { ++testProgress::endlessWaits; }
    ~ScopedEndlessWait() { --testProgress::endlessWaits; }

    ScopedEndlessWait (const ScopedEndlessWait&) = delete;
    ScopedEndlessWait& operator= (const ScopedEndlessWait&) = delete;
};

} // namespace vn::test

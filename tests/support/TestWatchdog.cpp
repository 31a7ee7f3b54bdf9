/*
 * Turns GoogleTest's events into calls under way for the hang watchdog and carries the shared
 * progress time to it. One mutex guards the call now under way, which a new one replaces. A
 * bounded wait notes progress from a thread of its own, because the waiting thread cannot.
 */
#include "TestWatchdog.h"

#include "TestProgress.h"

#include <string>

namespace vn::test
{

TestWatchdog::TestWatchdog (HangWatchdog::Clock::duration limit)
    : watchdog (
        [this] {
            const auto last = testProgress::last.load (std::memory_order_relaxed);
            underWay.noteProgress (HangWatchdog::Clock::time_point (HangWatchdog::Clock::duration (last)));
            return underWay.get();
        },
        [] {
            return std::string ("no call under way returned and no wait with a deadline took a turn, while its "
                                "thread was blocked");
        },
        limit)
{
    testProgress::counted = true;
}

void TestWatchdog::begin (std::string what)
{
    const std::lock_guard<std::mutex> lock { mutex };
    current.reset();
    current.emplace (underWay, std::move (what));
}

void TestWatchdog::OnTestStart (const testing::TestInfo& test)
{
    begin (std::string ("the test ") + test.test_suite_name() + "." + test.name());
}

void TestWatchdog::OnTestEnd (const testing::TestInfo&)
{
    const std::lock_guard<std::mutex> lock { mutex };
    current.reset();
}

void TestWatchdog::watchTheProgramsEnd()
{
    // Never ended: the watchdog is not destroyed, and watches until the process has gone.
    begin ("the test program's end after its tests (JUCE's shutdown, static destructors)");
}

//==============================================================================
ScopedBoundedWait::ScopedBoundedWait (std::chrono::steady_clock::duration bound)
    : done (! GTEST_FLAG_GET (internal_run_death_test).empty()),
      notingProgress ([this, until = std::chrono::steady_clock::now() + bound] {
          // The thread is the last member, so the mutex, the condition and done exist before it
          // starts. In a death test's child done is true from the outset and the loop takes no
          // turn.
          std::unique_lock<std::mutex> lock { mutex };

          // As often as the watchdog looks.
          while (! done && std::chrono::steady_clock::now() < until)
          {
              // endlessWaits belongs to each thread, and this one's is 0, so its turns count even
              // when the waiting thread is in an endless wait.
              noteTestProgress();
              ended.wait_for (lock, std::chrono::milliseconds (100));
          }
      })
{}

ScopedBoundedWait::~ScopedBoundedWait()
{
    {
        const std::lock_guard<std::mutex> lock { mutex };
        done = true;
    }

    ended.notify_all();
    notingProgress.join();
    noteTestProgress();
}

} // namespace vn::test

#pragma once

#include "HangWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vn::test
{

/** Names a test that makes no progress, wherever it hangs, so that no call or wait of a test needs
    a watchdog of its own to be found: the shared test main installs one in every test program.
    From a test's start (its fixture's construction) to its end (the fixture's destruction), the
    test is a call under way of a HangWatchdog on the thread that runs it, and after the tests so
    is the program's own end (JUCE's shutdown, the libraries' static destructors). The test makes
    progress while its thread runs, and whenever a call under way returns (any thread's, see
    CallsUnderWay) or a wait with a deadline takes a turn (pollUntil), but not while the thread
    that does so is in a wait without a deadline. With none of those for the limit, its thread
    blocked, the watchdog prints the test's name and every thread's stack and ends the program in
    failure, which ctest shows with the output; a test that keeps its thread running without
    progress is named after the limit of a running call.

    The limit is the HangWatchdog's own (25 s, to name a hang within 30 s): the longest a test's
    thread was blocked without progress in whole runs of both suites with stress-ng on every core
    was 3.4 s (a test that leaves the message loop unserved for 3 s on purpose), every other test's
    under 0.8 s.
*/
class TestWatchdog final : public testing::EmptyTestEventListener
{
public:
    explicit TestWatchdog (HangWatchdog::Clock::duration limit = HangWatchdog::defaultLimit);

    void OnTestStart (const testing::TestInfo& test) override;
    void OnTestEnd (const testing::TestInfo& test) override;

    /** Watches what follows the tests (or their listing) until the process has gone: JUCE's
        shutdown, the libraries' static destructors.
    */
    void watchTheProgramsEnd();

private:
    void begin (std::string what);

    CallsUnderWay underWay;
    std::mutex mutex;
    std::optional<CallsUnderWay::Scope> current;
    HangWatchdog watchdog;
};

/** A wait the calling thread cannot take turns in (for a death test's child, say), which something
    else bounds: progress for the test's watchdog until `bound` has passed, as the turns of a wait
    with a deadline are; after that, a wait like any other. Nothing in a death test's child, which
    runs the test's statements up to its own and waits for nothing.
*/
class ScopedBoundedWait
{
public:
    explicit ScopedBoundedWait (std::chrono::steady_clock::duration bound);
    ~ScopedBoundedWait();

    ScopedBoundedWait (const ScopedBoundedWait&) = delete;
    ScopedBoundedWait& operator= (const ScopedBoundedWait&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread notingProgress;
};

} // namespace vn::test

#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace vn::test
{

/** What a child process left once it ended, or was ended at its deadline. */
struct ChildProcessRun
{
    bool started = false;
    /** Whether it ended by itself before the deadline. */
    bool ended = false;
    /** Its exit status; 128 and the signal's number when a signal ended it. */
    int exitCode = -1;
    /** Its standard output (and standard error, when asked for) as it wrote them. */
    juce::String output;
    std::chrono::steady_clock::duration length {};

    bool succeeded() const noexcept { return started && ended && exitCode == 0; }
};

enum class ChildOutput
{
    standardOutput,
    standardOutputAndError
};

/** Runs a program (looked up on PATH) to its end, reading its output meanwhile, so that its
    deadline holds whatever it writes or however long it keeps its output open. Each turn of the
    wait is progress for the test's watchdog, the deadline being the wait's own way out. A child
    that has not ended by its deadline is named on stderr with the time it ran and every thread's
    stack, then killed: `ended` is false and the caller's check says what it was waiting for. What
    it does not read goes to /dev/null.
*/
ChildProcessRun runChildProcess (const juce::StringArray& command,
                                 std::chrono::milliseconds deadline,
                                 ChildOutput read = ChildOutput::standardOutputAndError);

} // namespace vn::test

#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>

namespace vn::test
{

/** The threads a plug-in starts from the object's making on: its message thread (the host
    boundary's, which runs JUCE's message loop) and JUCE's timer thread, where the caller starts
    none of its own meanwhile.
*/
class PlugInThreadsFromNowOn
{
public:
    PlugInThreadsFromNowOn();

    /** Waits until the message thread among them sleeps in its wait for work, as Linux sees it:
        whatever was posted to it before the call has been served then, as a post ends that wait at
        once. False when there is none, or it did not sleep there by the deadline.
    */
    bool waitUntilTheMessageThreadHasServedWhatWasPosted (std::chrono::steady_clock::duration deadline) const;

private:
    std::set<pid_t> before;
};

} // namespace vn::test

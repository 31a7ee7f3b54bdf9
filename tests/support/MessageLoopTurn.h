#pragma once

#include "PollUntil.h"

namespace juce
{
// JUCE's own message pump step. MessageManager::runDispatchLoopUntil exists only with
// JUCE_MODAL_LOOPS_PERMITTED, which this build leaves off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vn::test
{

/** A turn of a wait on the message thread: one message or window event delivered, or a short
    sleep when none waits. Timers run late on a loaded machine, so tests wait for what they need,
    never for a fixed time.
*/
inline void serveMessageLoop()
{
    if (! juce::dispatchNextMessageOnSystemQueue (true))
        sleepBriefly();
}

/** How long a test waits for work of the message loop's (a message delivered, a timer, a window
    shown): it only catches work that never comes. Ten times the longest such work seen under
    load: the first paint of the whole editor, about 25 s in the sanitizer build on two cores
    loaded beyond them (see HangWatchdog::runningLimit).
*/
inline constexpr auto messageLoopDeadline = std::chrono::seconds (250);

} // namespace vn::test

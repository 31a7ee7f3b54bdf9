#pragma once

#include <functional>

namespace vn::test::gui
{

/** Runs the message loop (message thread only) until the condition holds or the deadline
    passes; returns whether the condition held. Timers and X events get their turn meanwhile.
*/
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

/** Delivers every message and window-system event already waiting, without waiting for more. */
void dispatchPendingMessages();

} // namespace vn::test::gui

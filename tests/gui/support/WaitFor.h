#pragma once

#include "MessageLoopTurn.h"

namespace vn::test::gui
{

/** Delivers every message and window-system event already waiting, without waiting for more. */
void dispatchPendingMessages();

} // namespace vn::test::gui

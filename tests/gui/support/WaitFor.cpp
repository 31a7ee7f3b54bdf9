#include "WaitFor.h"

#include <juce_events/juce_events.h>

namespace vn::test::gui
{

void dispatchPendingMessages()
{
    // Bounded, in case something keeps posting messages.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

} // namespace vn::test::gui

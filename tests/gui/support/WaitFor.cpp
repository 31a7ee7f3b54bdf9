#include "WaitFor.h"

#include "ProcessorTestSupport.h"

#include <juce_events/juce_events.h>

namespace vn::test::gui
{

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return vn::test::waitUntil (condition, timeoutMilliseconds);
}

void dispatchPendingMessages()
{
    // Bounded, in case something keeps posting messages.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

} // namespace vn::test::gui

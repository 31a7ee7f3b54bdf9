#include "WaitFor.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the message loop (MessageManager::runDispatchLoopUntil needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vn::test::gui
{

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void dispatchPendingMessages()
{
    // Bounded, in case something keeps posting messages.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

} // namespace vn::test::gui

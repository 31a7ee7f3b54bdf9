#include "PluginCodeGate.h"

#include "JuceMessageLoopAndManager.h"

#include <functional>
#include <vector>

// JUCE's own declaration of the fd callbacks its Linux run loop holds (not one of its public headers).
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace vn::hostBoundary
{
PluginCodeGate& PluginCodeGate::get()
{
    // Made by the first host call or message, destroyed with the library's statics.
    static PluginCodeGate gate;
    return gate;
}

PluginCodeGate::PluginCodeGate()
{
    juce::setBetweenMessagesCallbackOnSystemQueue ([] { get().giveWayToWaitingCalls(); });
    juce::setInsidePluginCodeGatePredicate ([] { return get().threadInside.load() == std::this_thread::get_id(); });
}

void PluginCodeGate::enter (Turn turn)
{
    const auto thisThread = std::this_thread::get_id();

    {
        std::unique_lock<std::mutex> lock { mutex };

        if (owner == thisThread)
        {
            ++depth;
            return;
        }

        // First come, first in: a loop's next turn goes after the calls waiting when it asked and
        // before later ones, and two loops waiting at once (JUCE's thread finishing its turn after a
        // host's thread took the loop over) go in with the calls between them, in order.
        const auto ticket = ticketsTaken++;
        freed.wait (lock, [&] { return ticketServed == ticket; });

        owner = thisThread;
        depth = 1;
        ownerDispatchesMessages = turn == Turn::nextMessage;
    }

    standIn (true);
}

void PluginCodeGate::giveWayToWaitingCalls()
{
    {
        const std::lock_guard<std::mutex> lock { mutex };

        if (owner != std::this_thread::get_id() || depth != 1 || ! ownerDispatchesMessages
            || ticketsTaken == ticketServed + 1)
            return;

        givingWay = owner;
    }

    leaveWholly();
    enter (Turn::nextMessage);

    const std::lock_guard<std::mutex> lock { mutex };
    givingWay = {};
}

bool PluginCodeGate::isGivingWay (std::thread::id thread) const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return thread != std::thread::id() && givingWay == thread;
}

void PluginCodeGate::exit()
{
    {
        const std::lock_guard<std::mutex> lock { mutex };
        jassert (owner == std::this_thread::get_id() && depth > 0);

        if (depth > 1)
        {
            --depth;
            return;
        }
    }

    leaveWholly();
}

int PluginCodeGate::leaveWholly()
{
    int held = 0;
    bool wasDispatchingMessages = false;

    {
        const std::lock_guard<std::mutex> lock { mutex };

        if (owner != std::this_thread::get_id())
            return 0;

        standIn (false);
        held = std::exchange (depth, 0);
        owner = {};
        ++ticketServed;
        wasDispatchingMessages = ownerDispatchesMessages;
    }

    freed.notify_all();

    // A message thread asleep meanwhile looks again: the code that ran here may have left window
    // events in Xlib's queue, where poll cannot see them.
    if (! wasDispatchingMessages)
        juce::wakeUpThreadSleepingOnSystemQueue();

    return held;
}

void PluginCodeGate::reenter (int held, bool dispatchesMessages)
{
    if (held == 0)
        return;

    enter();

    const std::lock_guard<std::mutex> lock { mutex };
    depth = held;
    ownerDispatchesMessages = dispatchesMessages;
}

bool PluginCodeGate::isInsideOnThisThread() const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return owner == std::this_thread::get_id();
}

bool PluginCodeGate::isDispatchingMessagesOnThisThread() const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return owner == std::this_thread::get_id() && ownerDispatchesMessages;
}

void PluginCodeGate::standIn (bool shouldStandIn)
{
    threadInside = shouldStandIn ? std::this_thread::get_id() : std::thread::id();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (! shouldStandIn || ! mm->isThisTheMessageThread())
            mm->setStandingInForMessageThread (shouldStandIn);
}

//==============================================================================
ScopedPluginCodeEntry::ScopedPluginCodeEntry (PluginCodeGate::Turn turn) { enter (turn); }

ScopedPluginCodeEntry::ScopedPluginCodeEntry (const ProcessingThreadMark* processing)
{
    if (processing == nullptr || ! processing->letsThisThreadBy())
        enter (PluginCodeGate::Turn::call);
}

void ScopedPluginCodeEntry::enter (PluginCodeGate::Turn turn)
{
    // A thread holding the MessageManager's lock itself has the message thread parked inside.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->currentThreadHasLockedMessageManager() && ! mm->isThisTheMessageThread()
            && ! PluginCodeGate::get().isInsideOnThisThread())
            return;

    PluginCodeGate::get().enter (turn);
    entered = true;
}

ScopedPluginCodeEntry::~ScopedPluginCodeEntry()
{
    if (entered)
        PluginCodeGate::get().exit();
}

//==============================================================================
ScopedCallIntoHost::ScopedCallIntoHost()
    : dispatchesMessages (PluginCodeGate::get().isDispatchingMessagesOnThisThread()),
      held (PluginCodeGate::get().leaveWholly())
{}

ScopedCallIntoHost::~ScopedCallIntoHost() { PluginCodeGate::get().reenter (held, dispatchesMessages); }

//==============================================================================
void assertInsideTheGate()
{
#if JUCE_DEBUG
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    jassert (PluginCodeGate::get().isInsideOnThisThread()
             || (mm != nullptr && mm->currentThreadHasLockedMessageManager() && ! mm->isThisTheMessageThread()));
#endif
}

//==============================================================================
bool dispatchNextMessageInsidePluginCodeGate()
{
    const ScopedPluginCodeEntry entry { PluginCodeGate::Turn::nextMessage };
    return juce::dispatchNextMessageOnSystemQueue (true);
}

void dispatchEventInsidePluginCodeGate (int fd)
{
    const ScopedPluginCodeEntry entry { PluginCodeGate::Turn::nextMessage };
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}
} // namespace vn::hostBoundary

#pragma once

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
# include "PluginCodeGate.h"
#endif

#include <functional>

namespace vn::hostBoundary
{
/** What every kind of message for the host keeps to (MessagesForHost, LatestForHost): each goes
    from a message of its own on the message thread, one call in the host at a time, made outside
    the gate (on Linux), so that a host thread waiting at the gate, or holding a lock the host takes
    there, is not kept waiting; what comes meanwhile is posted again once the call is back; and
    nothing goes once the owner has gone, which the host may release while a call is in the host.
*/
class OneCallInHost
{
public:
    /** Inside the gate, from the owner's destructor. */
    void ownerGone() noexcept { gone = true; }

    bool isOwnerGone() const noexcept { return gone; }

    /** A delivery may call now: the owner is there, no call is in the host, and this is still the
        message thread (JUCE's own, stopped while it was in the host, leaves the rest to the thread
        that took over).
    */
    bool mayCall() const { return ! gone && ! inHost && juce::MessageManager::getInstance()->isThisTheMessageThread(); }

    /** What is left goes from a message posted now: the owner is there, and no call is in the host
        (which posts it once back).
    */
    bool postsWhatIsLeft() const noexcept { return ! gone && ! inHost; }

    /** Makes the call outside the gate; false when there was none to make. */
    bool make (const std::function<void()>& call)
    {
        if (call == nullptr)
            return false;

        inHost = true;

        {
#if JUCE_LINUX || JUCE_BSD
            const ScopedCallIntoHost hostCall;
#endif
            call();
        }

        inHost = false;
        return true;
    }

private:
    bool inHost = false, gone = false;
};
} // namespace vn::hostBoundary

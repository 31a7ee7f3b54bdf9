#pragma once

#include "PluginCodeGate.h"

#include <functional>
#include <optional>

namespace vn::hostBoundary
{
/** The last value of a kind for the host (a size for the editor's window), sent from a message of
    its own outside the gate: a host may hand such a call to its UI thread while that thread waits
    at the gate, or take a lock there that its threads waiting at the gate hold.

    Values that come while one is in the host wait for it, and the last of them goes once it is
    back: in order, one at a time, on the message thread. Counted apart from its owner, which the
    host may release while a delivery is in the host: the owner's destructor, inside the gate, calls
    ownerGone(), and `prepare` (inside the gate) gives the call to make outside, or none when there
    is no host to take it.
*/
template <typename Value>
class LatestForHost : public juce::ReferenceCountedObject,
                      private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LatestForHost>;
    using Prepare = std::function<std::function<void()> (Value)>;

    explicit LatestForHost (Prepare prepareIn)
        : prepare (std::move (prepareIn))
    {}
    ~LatestForHost() override { cancelPendingUpdate(); }

    /** Inside the gate, from the owner's destructor. */
    void ownerGone()
    {
        assertInsideTheGate();
        prepare = nullptr;
        withdraw();
    }

    /** Inside the gate. */
    void post (Value value)
    {
        assertInsideTheGate();

        if (prepare == nullptr)
            return;

        pending = value;

        if (! callInHost)
            triggerAsyncUpdate();
    }

    /** Inside the gate, where the plug-in asks for a value: from a message, posts it and returns
        true; within a host's own call, which may want it before it returns, withdraws the one
        pending (the host's call has the latest) and returns false, for the caller to send it at
        once.
    */
    bool postFromAMessage (Value value)
    {
        if (PluginCodeGate::get().isDispatchingMessagesOnThisThread())
        {
            post (value);
            return true;
        }

        withdraw();
        return false;
    }

    /** Inside the gate: a value not sent yet no longer holds. */
    void withdraw()
    {
        assertInsideTheGate();
        pending.reset();
        cancelPendingUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        const Ptr keepAlive { this };

        if (prepare == nullptr || callInHost || ! pending.has_value())
            return;

        // JUCE's own thread, stopped while it was in the host, leaves it to the new one.
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            triggerAsyncUpdate();
            return;
        }

        assertInsideTheGate();
        const auto call = prepare (*std::exchange (pending, std::nullopt));

        if (call == nullptr)
            return;

        callInHost = true;

        {
            const ScopedCallIntoHost hostCall;
            call();
        }

        callInHost = false;

        if (prepare != nullptr && pending.has_value())
            triggerAsyncUpdate();
    }

    Prepare prepare;
    std::optional<Value> pending;
    bool callInHost = false;

    JUCE_DECLARE_NON_COPYABLE (LatestForHost)
    JUCE_DECLARE_NON_MOVEABLE (LatestForHost)
};
} // namespace vn::hostBoundary

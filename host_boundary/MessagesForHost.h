#pragma once

#include "OneCallInHost.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace vn::hostBoundary
{
/** An edit of a parameter for the host: a gesture's begin or end, or a value within it. */
struct EditForHost
{
    enum class Kind
    {
        begin,
        perform,
        end
    };

    Kind kind;
    juce::uint32 id;
    double value = 0.0;
};

/** The restarts, the dirty mark and the edits on their way from an instance to its host.

    Each goes as OneCallInHost has it. A state load withdraws what it makes stale. Counted apart
    from the instance, which the host may release while a delivery is in the host: the instance's
    destructor calls instanceGone(), after which nothing reads it.
*/
class MessagesForHost : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MessagesForHost>;

    /** A restart flag of the plug-in's own: the host is told that the state changed (setDirty). */
    static constexpr juce::int32 dirtyMark = 1 << 16;

    /** The instance's side, which holds the host's handlers. Each call is asked for inside the gate
        and made outside it, holding what it needs; none when the host has no handler to take it.
    */
    class Instance
    {
    public:
        virtual ~Instance() = default;
        virtual std::function<void()> prepareDirtyMark() = 0;
        virtual std::function<void()> prepareRestart (juce::int32 flags) = 0;
        virtual std::function<void()> prepareEdit (const EditForHost& edit) = 0;

        /** Inside the gate, before the last value of a parameter that was queued goes to the host:
            the instance takes it too, as a host's write of its own may have come in between.
        */
        virtual void valueGoesToHost (const EditForHost& perform) = 0;
    };

    explicit MessagesForHost (Instance& instanceIn)
        : instance (&instanceIn)
    {}

    /** Inside the gate, from the instance's destructor. */
    void instanceGone();

    /** At once when called on the message thread (not on Linux, where restarts are posted). */
    void restartAtOnceOnTheMessageThread (juce::int32 flags);

    /** On a later turn of the message loop, even when called on the message thread. */
    void restartAsynchronously (juce::int32 flags);

    void send (EditForHost edit);

    /** Inside the gate, as a host's state load begins (a VST3 component's setState, its
        controller's setComponentState): withdraws a restart of `valuesFlag` not yet made and the
        values of edits not yet sent, which would reach the host after the load and undo it.
        Gestures stay whole, and what is already in the host is not taken back.
    */
    void withdrawWhatALoadReplaces (juce::int32 valuesFlag);

    /** Inside the gate, once a load has set the instance's values: posts a restart of
        `valuesFlag` when a value changed, or when a load withdrew what would have told the host
        of a value. Only then: a restart goes from another thread than the host's, and one it did
        not need (its first sync of a new instance, say) would have it read and write back values
        while it loads the state.
    */
    void restartForLoadedValues (juce::int32 valuesFlag, bool anyValueChanged);

private:
    struct Delivery : public juce::AsyncUpdater
    {
        Delivery (MessagesForHost& messagesIn, void (MessagesForHost::*deliverIn)())
            : messages (messagesIn),
              deliver (deliverIn)
        {}

        ~Delivery() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override { (messages.*deliver)(); }

        MessagesForHost& messages;
        void (MessagesForHost::*deliver)();
    };

    bool mayCallTheHost() const;
    void postWhatIsLeft();
    void deliverRestart();
    void deliverEdits();
    bool callHost (const std::function<void()>& call);

    Instance* instance;
    OneCallInHost calls;
    bool valuesWithdrawn = false;
    std::atomic<juce::int32> restartFlags { 0 };
    std::vector<EditForHost> pendingEdits;
    Delivery restarts { *this, &MessagesForHost::deliverRestart }, edits { *this, &MessagesForHost::deliverEdits };

    JUCE_DECLARE_NON_COPYABLE (MessagesForHost)
    JUCE_DECLARE_NON_MOVEABLE (MessagesForHost)
};
} // namespace vn::hostBoundary

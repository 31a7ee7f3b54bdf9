#include "editor_framework/MessageThreadMailbox.h"

#include <algorithm>
#include <vector>

namespace vn::pluginCore
{

/** The one timer that delivers every mailbox of the process; lives while a mailbox does. */
class MessageThreadMailboxPoller : private juce::Timer
{
public:
    ~MessageThreadMailboxPoller() override { stopTimer(); }

    static std::shared_ptr<MessageThreadMailboxPoller> getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<MessageThreadMailboxPoller> shared;

        const juce::SpinLock::ScopedLockType hold (lock);

        auto instance = shared.lock();

        if (instance == nullptr)
        {
            instance = std::make_shared<MessageThreadMailboxPoller>();
            shared = instance;
        }

        return instance;
    }

    void add (MessageThreadMailbox& mailbox)
    {
        mailboxes.push_back (&mailbox);

        if (! isTimerRunning())
            startTimer (MessageThreadMailbox::deliveryPeriodMs);
    }

    void remove (MessageThreadMailbox& mailbox)
    {
        const auto found = std::find (mailboxes.begin(), mailboxes.end(), &mailbox);

        if (found == mailboxes.end())
            return;

        const auto index = (int) std::distance (mailboxes.begin(), found);
        mailboxes.erase (found);

        // A delivery may destroy mailboxes; keep the running scan on the next unvisited one.
        if (index <= scanIndex)
            --scanIndex;

        if (mailboxes.empty())
            stopTimer();
    }

    void notePending() noexcept { anyPending.store (true, std::memory_order_release); }

    /** Whether this thread may deliver now: the message thread, or a host's thread running the
        plug-in in its place (inside an entry point). Asked without a lock, as the audio thread
        posts; asked each time, as a host's run loop can take over as message thread. */
    static bool mayDeliver() noexcept { return juce::MessageManager::existsAndIsLockedByCurrentThread(); }

private:
    void timerCallback() override
    {
        if (! anyPending.exchange (false, std::memory_order_acq_rel))
            return;

        for (scanIndex = 0; scanIndex < (int) mailboxes.size(); ++scanIndex)
            mailboxes[(size_t) scanIndex]->deliverPending();

        scanIndex = -1;
    }

    std::vector<MessageThreadMailbox*> mailboxes;
    int scanIndex = -1;
    std::atomic<bool> anyPending { false };
};

//==============================================================================
MessageThreadMailbox::MessageThreadMailbox (int numSlotsToUse, Delivery deliveryToUse)
    : numSlots (juce::jmax (0, numSlotsToUse)),
      slots (std::make_unique<Slot[]> ((size_t) numSlots)),
      delivery (std::move (deliveryToUse)),
      poller (MessageThreadMailboxPoller::getInstance())
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->add (*this);
}

MessageThreadMailbox::~MessageThreadMailbox()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    poller->remove (*this);
}

void MessageThreadMailbox::post (int slot, float value) noexcept
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    auto& s = slots[(size_t) slot];
    s.value.store (value, std::memory_order_relaxed);
    s.pending.store (true, std::memory_order_release);
    poller->notePending();
}

void MessageThreadMailbox::postOrDeliver (int slot, float value)
{
    if (MessageThreadMailboxPoller::mayDeliver())
    {
        cancel (slot);

        if (delivery != nullptr && juce::isPositiveAndBelow (slot, numSlots))
            delivery (slot, value);
    }
    else
    {
        post (slot, value);
    }
}

void MessageThreadMailbox::cancel (int slot) noexcept
{
    if (juce::isPositiveAndBelow (slot, numSlots))
        slots[(size_t) slot].pending.store (false, std::memory_order_relaxed);
}

void MessageThreadMailbox::deliverPending()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];

        if (s.pending.exchange (false, std::memory_order_acquire) && delivery != nullptr)
            delivery (i, s.value.load (std::memory_order_relaxed));
    }
}

bool MessageThreadMailbox::isPending (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, numSlots) && slots[(size_t) slot].pending.load (std::memory_order_acquire);
}

} // namespace vn::pluginCore

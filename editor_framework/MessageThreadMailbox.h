#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vn::pluginCore
{

class MessageThreadMailboxPoller;

/** Hands values from any thread to the message thread without locks, allocation or posted
    messages, so that a host's audio thread may post parameter changes to controls.

    Each mailbox has a fixed number of slots, each holding the latest value posted to it.
    One poller on the message thread, shared by every mailbox of the process, delivers the
    slots that changed to their mailbox's callback: on Linux the first post after it went to
    sleep wakes it (an eventfd write, a system call), it delivers on the message loop's next turn and then every deliveryPeriodMs while posts keep coming, and
    it sleeps while nothing is posted; elsewhere it ticks every deliveryPeriodMs. Construct,
    deliver and destroy on the message thread, or on a thread that counts as holding its lock,
    as a host's thread building an editor does in its place.
*/
class MessageThreadMailbox
{
public:
    /** Called on the message thread with the slot and its latest value. */
    using Delivery = std::function<void (int slot, float value)>;

    MessageThreadMailbox (int numSlots, Delivery delivery);
    ~MessageThreadMailbox();

    /** Any thread; wait-free. The latest value of a slot wins. Atomic operations, and on Linux,
        on the first post after the poller went to sleep, one system call that never blocks: the
        eventfd write that wakes the message thread.
    */
    void post (int slot, float value) noexcept;

    /** Delivers at once on the message thread or a thread holding it off (dropping what was
        pending for the slot), and posts from any other thread.
    */
    void postOrDeliver (int slot, float value);

    /** Message thread (or holding it off): drops a value still pending for the slot. */
    void cancel (int slot) noexcept;

    /** Message thread (or holding it off): delivers every pending slot now. */
    void deliverPending();

    bool isPending (int slot) const noexcept;
    int getNumSlots() const noexcept { return numSlots; }

    /** The period of the shared delivery timer while posts keep coming. */
    static constexpr int deliveryPeriodMs = 20;

private:
    struct Slot
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
    };

    const int numSlots;
    std::unique_ptr<Slot[]> slots;
    Delivery delivery;
    std::shared_ptr<MessageThreadMailboxPoller> poller;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadMailbox)
};

} // namespace vn::pluginCore

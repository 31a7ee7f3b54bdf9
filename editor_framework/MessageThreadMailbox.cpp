#include "editor_framework/MessageThreadMailbox.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
# include <sys/eventfd.h>
# include <unistd.h>
#endif

namespace vn::pluginCore
{

/** Delivers every mailbox of the process; lives while a mailbox does.

    On Linux it sleeps until a post wakes it: the first post after it went to sleep writes to an
    eventfd that the message loop watches (a system call that never blocks, with no lock of user
    space and no allocation); the posts after it, until it sleeps again, are atomic operations
    only. Woken, it delivers at once and then every tick of its timer while posts keep coming; a
    tick that finds nothing stops the timer, and the next post wakes it again. So an idle plug-in's message thread sleeps, and a
    post (a latency change for the host) is delivered on the loop's next turn. Elsewhere its timer
    ticks while a mailbox lives.
*/
class MessageThreadMailboxPoller : private juce::Timer
{
public:
    ~MessageThreadMailboxPoller() override
    {
        stopTimer();

#if JUCE_LINUX || JUCE_BSD
        juce::LinuxEventLoop::unregisterFdCallback (wakeUpFd);
        ::close (wakeUpFd);
#endif
    }

    static std::shared_ptr<MessageThreadMailboxPoller> getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<MessageThreadMailboxPoller> shared;

        const juce::SpinLock::ScopedLockType hold (lock);

        auto instance = shared.lock();

        if (instance == nullptr)
        {
            instance = std::make_shared<MessageThreadMailboxPoller>();
#if JUCE_LINUX || JUCE_BSD
            listenForWakeUps (instance);
#endif
            shared = instance;
        }

        return instance;
    }

    void add (MessageThreadMailbox& mailbox)
    {
        mailboxes.push_back (&mailbox);

#if ! (JUCE_LINUX || JUCE_BSD)
        if (! isTimerRunning())
            startTimer (MessageThreadMailbox::deliveryPeriodMs);
#endif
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

    /** Any thread; wait-free: an atomic store and exchange, and on the first post after the
        poller went to sleep the system call that wakes it (wakeUp). */
    void notePending() noexcept
    {
        anyPending.store (true);

#if JUCE_LINUX || JUCE_BSD
        if (asleep.exchange (false))
            wakeUp();
#endif
    }

    /** Whether this thread may deliver now: the message thread, or a host's thread running the
        plug-in in its place (inside an entry point). Asked without a lock, as the audio thread
        posts; asked each time, as a host's run loop can take over as message thread. */
    static bool mayDeliver() noexcept { return juce::MessageManager::existsAndIsLockedByCurrentThread(); }

private:
    /** False when nothing was pending. */
    bool deliverPending()
    {
        if (! anyPending.exchange (false))
            return false;

        for (scanIndex = 0; scanIndex < (int) mailboxes.size(); ++scanIndex)
            mailboxes[(size_t) scanIndex]->deliverPending();

        scanIndex = -1;
        return true;
    }

    void timerCallback() override
    {
        if (deliverPending())
            return;

#if JUCE_LINUX || JUCE_BSD
        stopTimer();
        asleep.store (true);

        // A post made while this went to sleep found it awake, and wrote nothing.
        if (anyPending.load() && asleep.exchange (false))
            deliverAndTick();
#endif
    }

#if JUCE_LINUX || JUCE_BSD
    /** The message loop gathers the callbacks of every ready descriptor before it calls them, and
        one called before this one may end the last mailbox, and with it this poller (a host thread
        let in while the message thread is in the host, or a delivery), so the callback holds the
        poller only weakly, and keeps it while it runs. */
    static void listenForWakeUps (const std::shared_ptr<MessageThreadMailboxPoller>& poller)
    {
        juce::LinuxEventLoop::registerFdCallback (poller->wakeUpFd,
                                                  [weak = std::weak_ptr<MessageThreadMailboxPoller> (poller)] (int) {
            if (const auto alive = weak.lock())
                alive->wokenUp();
        });
    }

    /** The one system call a post makes, on any thread: a write to the eventfd, which never
        blocks (it is non-blocking, and its counter cannot fill before the message thread reads
        it). Out of line, and the value passed by address as eventfd_write does, so that this
        function stays on the stack under the write: the real-time host test lets the call through
        on the audio thread by this function's name. */
    __attribute__ ((noinline)) void wakeUp() noexcept
    {
        eventfd_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeUpFd, &one, sizeof (one));
    }

    void wokenUp()
    {
        eventfd_t posts = 0;
        [[maybe_unused]] const auto result = eventfd_read (wakeUpFd, &posts);
        deliverAndTick();
    }

    void deliverAndTick()
    {
        deliverPending();
        startTimer (MessageThreadMailbox::deliveryPeriodMs);
    }

    const int wakeUpFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Sequentially consistent with anyPending: a post and the timer going to sleep each write
    // one and read the other, so at least one of them sees the other's write.
    std::atomic<bool> asleep { true };
#endif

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

#pragma once

#include "ProcessingThreadMark.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vn::hostBoundary
{
/** Lets one thread at a time run the plug-in's code outside its audio callback.

    A host calls the plug-in from threads of its own while the message thread dispatches the
    plug-in's messages, timers and window events: each is inside the gate while it does so. Between
    two messages the message thread lets in the calls waiting then, so a call waits for at most the
    message under way. The thread that processes never enters. docs/host-boundary.md has the rules.
*/
class PluginCodeGate
{
public:
    static PluginCodeGate& get();

    enum class Turn
    {
        call,
        nextMessage
    };

    /** Enters, or enters again on the thread inside. A message loop's next turn goes after the
        calls waiting when it asked, and before calls that came later.
    */
    void enter (Turn turn = Turn::call);

    /** Between two messages: lets in the calls waiting, if any, and takes the message loop's
        next turn after them. Only where the message loop's own entry is all this thread holds.
    */
    void giveWayToWaitingCalls();

    /** True while `thread` is out between two messages, waiting to come back in: not in the host.
        Asked from inside, where it cannot change.
    */
    bool isGivingWay (std::thread::id thread) const;

    void exit();

    /** Gives the gate up wholly; returns what reenter() takes back, nothing where this thread was
        not inside.
    */
    int leaveWholly();

    /** Takes back what leaveWholly() gave up; inside for the message loop's turn again when it was so. */
    void reenter (int held, bool dispatchesMessages = false);

    bool isInsideOnThisThread() const;

    /** True while this thread is inside for the message loop's turn, not for a host's call: a call
        into the host made here is the plug-in's own, made while host threads may wait outside.
    */
    bool isDispatchingMessagesOnThisThread() const;

private:
    PluginCodeGate();

    // The thread inside counts as holding the MessageManager's lock, as the message thread is
    // kept out meanwhile; the message thread holds it only while it is inside.
    void standIn (bool shouldStandIn);

    mutable std::mutex mutex;
    std::condition_variable freed;
    std::thread::id owner, givingWay;
    int depth = 0;
    // A ticket lock: each thread that comes to the gate takes the next ticket, calls and the message
    // loop's turns alike, and goes in when its ticket is served; the owner's going serves the next.
    juce::uint64 ticketsTaken = 0, ticketServed = 0;
    bool ownerDispatchesMessages = false;
    // The owner once it stands in, read lock-free for the MessageManager's lock (the audio thread
    // asks too).
    std::atomic<std::thread::id> threadInside {};

    JUCE_DECLARE_NON_COPYABLE (PluginCodeGate)
    JUCE_DECLARE_NON_MOVEABLE (PluginCodeGate)
};

/** Runs the plug-in's code for the length of a host's call, or of a message. */
class ScopedPluginCodeEntry
{
public:
    explicit ScopedPluginCodeEntry (PluginCodeGate::Turn turn = PluginCodeGate::Turn::call);

    /** For a call that the thread processing the instance may make too (activation, a change of
        setup): that thread goes by, doing the processing path's own work without waiting.
    */
    explicit ScopedPluginCodeEntry (const ProcessingThreadMark* processing);

    ~ScopedPluginCodeEntry();

private:
    void enter (PluginCodeGate::Turn turn);

    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedPluginCodeEntry)
    JUCE_DECLARE_NON_MOVEABLE (ScopedPluginCodeEntry)
};

/** Leaves the gate for the length of a call into the host, so that a host thread the host makes
    wait for this call can go in meanwhile.
*/
class ScopedCallIntoHost
{
public:
    ScopedCallIntoHost();
    ~ScopedCallIntoHost();

private:
    const bool dispatchesMessages;
    const int held;

    JUCE_DECLARE_NON_COPYABLE (ScopedCallIntoHost)
    JUCE_DECLARE_NON_MOVEABLE (ScopedCallIntoHost)
};

/** Debug builds: asserts that this thread runs the plug-in's code in turn, inside the gate (or
    holding the MessageManager's lock, for which the message thread is parked inside), as the code
    that calls it says it does.
*/
void assertInsideTheGate();

/** Dispatches the pending messages and window events inside the gate; false when none was
    pending. Calls waiting go in between two messages.
*/
bool dispatchNextMessageInsidePluginCodeGate();

/** Serves a host's run loop for an fd that is ready (for the message queue's fd: every pending
    message) inside the gate, as the message thread's turns are.
*/
void dispatchEventInsidePluginCodeGate (int fd);
} // namespace vn::hostBoundary

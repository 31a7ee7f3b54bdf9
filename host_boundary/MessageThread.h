#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vn::hostBoundary
{
/** The plug-in's own message thread, for as long as no host drives the message loop.

    Stopping it is a request, never a wait: the thread may be in a call into the host for the
    message it is dispatching, and the host may wait there for the very thread that stops it. The
    thread answers once it is back in its loop; docs/host-boundary.md has its states.
*/
class MessageThread
{
public:
    MessageThread();
    ~MessageThread();

    /** Runs the thread, taking back a stop it has not seen yet, or starting a new one; nothing
        while endOrHandOver() waits for the thread to end, as what it ends for is going away.
    */
    void start();

    /** Asks the thread to stop and returns at once. */
    void stop();

    /** Running and not asked to stop. */
    bool isRunning() const noexcept;

    /** Ends the thread, waiting for it (asleep, waiting at the gate for plug-in code, between two
        messages, or on its way out), unless it is in the host for a message it is dispatching:
        then it is asked to stop, is handed `whenEnded` to run once it has, and false is returned.
    */
    bool endOrHandOver (std::function<void()> whenEnded);

private:
    enum class State
    {
        running,
        stopAsked,
        handedEnd,
        stopSeen,
        ended
    };

    // The lock of the lives of every thread this object starts, shared with them and with the
    // threads handed JUCE's end, which outlive this object.
    struct Life
    {
        std::mutex mutex;
        std::condition_variable changed;
    };

    // One thread's life; every member is guarded by its Life's mutex.
    struct Worker
    {
        explicit Worker (std::shared_ptr<Life> lifeIn)
            : life (std::move (lifeIn))
        {}

        const std::shared_ptr<Life> life;
        State state = State::running;
        bool initialised = false, inMessage = false;
        std::thread::id id;
        std::function<void()> end;
        std::thread handle;
    };

    class HandedEnds;

    static void handOver (const std::shared_ptr<Worker>& w, std::function<void()> whenEnded);
    static void run (Worker& w);
    static bool dispatchNextMessageUnlessStopped (Worker& w);

    const std::shared_ptr<Life> life = std::make_shared<Life>();
    std::shared_ptr<Worker> current; // guarded by the life's mutex
    bool exitWaits = false; // guarded by the life's mutex: endOrHandOver() waits

    JUCE_DECLARE_NON_MOVEABLE (MessageThread)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThread)
};
} // namespace vn::hostBoundary

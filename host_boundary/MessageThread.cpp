// The X window system's instance is made on the message thread, so its declarations are needed.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MessageThread.h"

#include "JuceMessageLoopAndManager.h"
#include "PluginCodeGate.h"

#include <vector>

#if ZORCH2_MESSAGE_THREAD_TEST_POINTS
// A test's, which may hold the thread at a point of its life.
void messageThreadReachesTestPoint (const char* point);
# define MESSAGE_THREAD_TEST_POINT(point) ::messageThreadReachesTestPoint (point)
#else
# define MESSAGE_THREAD_TEST_POINT(point) static_cast<void> (0)
#endif

namespace vn::hostBoundary
{
/*  Threads handed JUCE's end, whose library stays loaded. At the process's exit each is waited for
    while it has an end to run (it sees its stop at its next look, then runs the end: plug-in code
    alone), so that JUCE's statics are not destroyed under it; one still in the host is not, nor one
    a start took back, which serves on as the message thread and has no end to run.
*/
class MessageThread::HandedEnds
{
public:
    static HandedEnds& get()
    {
        static HandedEnds ends;
        return ends;
    }

    void add (std::shared_ptr<Worker> w)
    {
        const std::lock_guard<std::mutex> lock { mutex };
        workers.push_back (std::move (w));
    }

    ~HandedEnds()
    {
        for (auto& w : workers)
        {
            {
                // Inside the gate, a thread that is dispatching a message is in the host.
                const ScopedPluginCodeEntry entry;
                const std::lock_guard<std::mutex> lock { w->life->mutex };

                if (w->inMessage)
                    continue;
            }

            std::unique_lock<std::mutex> lock { w->life->mutex };
            w->life->changed.wait (lock, [&] { return w->end == nullptr; });
        }
    }

private:
    HandedEnds() = default;

    std::mutex mutex; // for the list alone: each thread's life is under its own lock
    std::vector<std::shared_ptr<Worker>> workers;
};

MessageThread::MessageThread()
{
    current = std::make_shared<Worker> (life);
    current->state = State::ended;
    start();
}

MessageThread::~MessageThread()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();

    // The VST3 module's exit hands the thread JUCE's end when it is in a message; a thread that is
    // here is either that one, running it, or one that ends on its own.
    endOrHandOver ({});
}

void MessageThread::start()
{
    std::function<void()> endTakenBack;
    std::thread previous;

    {
        std::unique_lock<std::mutex> lock { life->mutex };

        // A view released on another thread while the module exits: the exit ends the thread.
        if (exitWaits)
            return;

        switch (current->state)
        {
            case State::running:
                break;

            case State::stopAsked:
            case State::handedEnd:
                // Not seen yet: it takes the message thread back before its next message.
                current->state = State::running;
                endTakenBack = std::exchange (current->end, nullptr);
                break;

            case State::stopSeen:
            case State::ended:
                // One on its way out, at most its last instructions away from gone unless it runs
                // an end it was handed, whose thread was let go then (see handOver).
                previous = std::move (current->handle);
                current = std::make_shared<Worker> (life);
                current->handle = std::thread ([w = current] { run (*w); });

                // setCurrentThreadAsMessageThread() and the window system, before this returns.
                life->changed.wait_for (lock, std::chrono::seconds (10), [w = current] { return w->initialised; });
                break;
        }
    }

    if (previous.joinable())
    {
        if (previous.get_id() == std::this_thread::get_id())
            previous.detach();
        else
            previous.join();
    }

    juce::wakeUpThreadSleepingOnSystemQueue();

    if (endTakenBack != nullptr)
        endTakenBack();
}

void MessageThread::stop()
{
    {
        const std::lock_guard<std::mutex> lock { life->mutex };

        if (current->state == State::running)
            current->state = State::stopAsked;
    }

    juce::wakeUpThreadSleepingOnSystemQueue();
}

bool MessageThread::isRunning() const noexcept
{
    const std::lock_guard<std::mutex> lock { life->mutex };
    return current->state == State::running;
}

bool MessageThread::endOrHandOver (std::function<void()> whenEnded)
{
    std::shared_ptr<Worker> ending;

    {
        // Inside the gate, a thread that is dispatching a message has left it for the host, or
        // let calls in between two messages.
        const ScopedPluginCodeEntry entry;
        const std::lock_guard<std::mutex> lock { life->mutex };
        ending = current;

        if (ending->state == State::running || ending->state == State::stopAsked || ending->state == State::handedEnd)
        {
            if (ending->inMessage && ! PluginCodeGate::get().isGivingWay (ending->id))
            {
                handOver (ending, std::move (whenEnded));
                return false;
            }

            if (ending->state == State::running)
                ending->state = State::stopAsked;

            // Back inside, it dispatches nothing more: it is no longer the message thread.
            if (ending->inMessage)
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        exitWaits = true;
    }

    juce::wakeUpThreadSleepingOnSystemQueue();

    std::thread handle;

    {
        // Not on the thread itself, running the end it was handed.
        std::unique_lock<std::mutex> lock { life->mutex };
        life->changed.wait (lock,
                            [&] { return ending->state == State::ended || ending->id == std::this_thread::get_id(); });
        handle = std::move (ending->handle);
        exitWaits = false;
    }

    // Joined, so that none of its code runs once the host unloads the library.
    if (handle.joinable())
    {
        if (handle.get_id() == std::this_thread::get_id())
            handle.detach();
        else
            handle.join();
    }

    return true;
}

/*  Under the life's lock: the thread, in the host, is asked to stop and runs `whenEnded` once it
    has; the library, whose code it runs, stays loaded (the VST3 module's exit sees to it), so it is
    let go of.
*/
void MessageThread::handOver (const std::shared_ptr<Worker>& w, std::function<void()> whenEnded)
{
    jassert (w->end == nullptr || whenEnded == nullptr);

    w->state = State::handedEnd;

    if (w->handle.joinable())
        w->handle.detach();

    if (whenEnded != nullptr)
    {
        w->end = std::move (whenEnded);
        HandedEnds::get().add (w);
    }
}

void MessageThread::run (Worker& w)
{
    juce::Thread::setCurrentThreadName ("JUCE Plugin Message Thread");
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::XWindowSystem::getInstance();

    {
        const std::lock_guard<std::mutex> lock { w.life->mutex };
        w.initialised = true;
        w.id = std::this_thread::get_id();
    }

    w.life->changed.notify_all();

    // Asleep, outside the gate, until a message, a window event or a file descriptor's input
    // arrives, the gate is left by a host's thread, or a stop is asked for: an idle module costs
    // nothing. JUCE's timers post their messages from a thread of their own.
    while (dispatchNextMessageUnlessStopped (w))
    {
        juce::sleepUntilNextEventOnSystemQueue();
        MESSAGE_THREAD_TEST_POINT ("wokeUp");
    }

    MESSAGE_THREAD_TEST_POINT ("leftItsLoop");

    std::function<void()> end;

    {
        const std::lock_guard<std::mutex> lock { w.life->mutex };
        end = w.end;
    }

    if (end != nullptr)
        end();

    {
        const std::lock_guard<std::mutex> lock { w.life->mutex };
        w.end = nullptr;
        w.state = State::ended;
    }

    w.life->changed.notify_all();
}

/** Dispatches what is pending, inside the gate; false once it has seen a stop. */
bool MessageThread::dispatchNextMessageUnlessStopped (Worker& w)
{
    for (;;)
    {
        const ScopedPluginCodeEntry entry { PluginCodeGate::Turn::nextMessage };

        {
            const std::lock_guard<std::mutex> lock { w.life->mutex };

            if (w.state != State::running)
            {
                w.state = State::stopSeen;
                return false;
            }

            w.inMessage = true;
        }

        // A start took a stop back while a host's thread was the message thread.
        if (auto* mm = juce::MessageManager::getInstance(); ! mm->isThisTheMessageThread())
            mm->setCurrentThreadAsMessageThread();

        const auto dispatched = juce::dispatchNextMessageOnSystemQueue (true);

        {
            const std::lock_guard<std::mutex> lock { w.life->mutex };
            w.inMessage = false;
        }

        if (! dispatched)
            return true;
    }
}
} // namespace vn::hostBoundary

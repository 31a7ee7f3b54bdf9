/*
 * Serves a plug-in's file descriptors and timers with poll() on the thread that calls runFor().
 * Registration may come from other threads, so a mutex guards both lists. Each round copies what
 * it needs under the lock and calls the handlers after releasing it, because a handler may
 * register or unregister and would otherwise deadlock. Since the lists can change between copy and
 * call, each handler is looked up again just before it is called.
 */
#include "HostRunLoop.h"

#include <algorithm>
#include <poll.h>

using namespace Steinberg;

namespace vn::test
{

namespace
{
    /** Removes every entry of the handler; whether there was one. */
    template <typename Entry, typename Handler>
    bool removeEntriesOf (std::vector<Entry>& entries, const Handler* handler)
    {
        // remove_if only moves the entries to keep to the front; the erase drops the rest. Found
        // has to be worked out before the erase invalidates the iterator.
        const auto removed =
            std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.handler == handler; });
        const auto found = removed != entries.end();
        entries.erase (removed, entries.end());
        return found;
    }
} // namespace

// The chooses function runs with the mutex held, so it must not register or unregister handlers
// itself.
void HostRunLoop::runFor (std::chrono::milliseconds duration, const std::function<bool (int fd)>& chooses)
{
    const auto end = Clock::now() + duration;

    for (auto now = Clock::now(); now < end; now = Clock::now())
    {
        std::vector<Watch> watched;
        auto wakeAt = end;

        {
            const std::lock_guard<std::mutex> lock { mutex };
            for (const auto& watch : watches)
                if (chooses == nullptr || chooses (watch.fd))
                    watched.push_back (watch);

            // Sleeps no longer than until the earliest timer: with 50 ms left to run and a timer
            // due in 20, the wait is 20 ms.
            for (const auto& timer : timers)
                wakeAt = std::min (wakeAt, timer.due);
        }

        std::vector<pollfd> fds;

        for (const auto& watch : watched)
            fds.push_back ({ watch.fd, POLLIN, 0 });

        // Rounds up, as poll() takes whole milliseconds: 0.4 ms cut to 0 would make the loop spin
        // until the timer fell due. An overdue timer gives 0, never a negative value, which would
        // wait without end.
        const auto timeout =
            std::chrono::ceil<std::chrono::milliseconds> (std::max (wakeAt - now, Clock::duration::zero()));

        if (poll (fds.data(), (nfds_t) fds.size(), (int) timeout.count()) > 0)
        {
            for (size_t i = 0; i < fds.size(); ++i)
            {
                // A handler called before may have unregistered this one.
                if (fds[i].revents != 0 && isWatched (watched[i]))
                    handlers.during ("the run loop's onFDIsSet",
                                     [&] { watched[i].handler->onFDIsSet (watched[i].fd); });
            }
        }

        fireDueTimers();
    }
}

bool HostRunLoop::isWatched (const Watch& watch) const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return std::any_of (watches.begin(), watches.end(),
                        [&] (const Watch& w) { return w.handler == watch.handler && w.fd == watch.fd; });
}

void HostRunLoop::fireDueTimers()
{
    std::vector<Linux::ITimerHandler*> due;

    {
        const std::lock_guard<std::mutex> lock { mutex };
        const auto now = Clock::now();

        for (auto& timer : timers)
        {
            if (timer.due <= now)
            {
                due.push_back (timer.handler);
                // Counts from now, not from the missed due time, so delays do not pile up calls: a
                // 10 ms timer served 35 ms late fires once and is next due 10 ms from now.
                timer.due = now + timer.interval;
            }
        }
    }

    for (auto* handler : due)
    {
        // An earlier handler in this round may have unregistered this one.
        const auto stillThere = [&] {
            const std::lock_guard<std::mutex> lock { mutex };
            return std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; });
        };

        if (stillThere())
            handlers.during ("the run loop's onTimer", [&] { handler->onTimer(); });
    }
}

// Without a handoff target, the call runs directly on the calling thread. Either way the caller
// gets the call's own result.
tresult HostRunLoop::onUiThread (const std::function<tresult()>& call, const char* what)
{
    auto* uiThread = handoff.load();
    return uiThread != nullptr ? uiThread->run (call, what) : call();
}

tresult PLUGIN_API HostRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    return onUiThread (
        [&] {
        // Taken inside the call, so the lock is held on the thread that changes the list and not
        // while waiting for a handoff.
        const std::lock_guard<std::mutex> lock { mutex };
        watches.push_back ({ handler, fd });
        return kResultOk;
        },
        "registerEventHandler");
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    return onUiThread (
        [&] {
        const std::lock_guard<std::mutex> lock { mutex };

        if (! removeEntriesOf (watches, handler))
            return kInvalidArgument;

        // Goes up by one per successful call, even when the handler was registered for several
        // descriptors and all of them were removed.
        ++unregistrations;
        return kResultOk;
        },
        "unregisterEventHandler");
}

tresult PLUGIN_API HostRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    return onUiThread (
        [&] {
        const std::lock_guard<std::mutex> lock { mutex };
        const auto interval = std::chrono::milliseconds (milliseconds);
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultOk;
        },
        "registerTimer");
}

tresult PLUGIN_API HostRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    return onUiThread (
        [&] {
        const std::lock_guard<std::mutex> lock { mutex };
        return removeEntriesOf (timers, handler) ? kResultOk : kInvalidArgument;
        },
        "unregisterTimer");
}

tresult PLUGIN_API HostRunLoop::queryInterface (const TUID wanted, void** object)
{
    // The object is handed out without counting a reference, since addRef() and release() do not
    // manage its lifetime.
    if (FUnknownPrivate::iidEqual (wanted, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

} // namespace vn::test

#pragma once

#include "HangWatchdog.h"
#include "UiThreadHandoff.h"

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vn::test
{

/** A Linux VST3 host's run loop (IRunLoop), as its UI thread runs it between its other work:
    the file descriptors and timers a plug-in registers are served on the thread that calls
    runFor(), each handler called there. Handlers may be registered and unregistered from any
    thread, also from inside a handler.
*/
class HostRunLoop : public Steinberg::Linux::IRunLoop
{
public:
    /** Waits for the registered descriptors to become ready and for timers to fall due, and
        calls their handlers, until the time is up. Given a choice, it watches only the
        descriptors chosen, as a host busy with other work may serve some before others.
    */
    void runFor (std::chrono::milliseconds duration, const std::function<bool (int fd)>& chooses = nullptr);

    /** From here on, a handler registered or unregistered on another thread than the UI thread is
        handed to that thread, as some hosts do (see UiThreadHandoff).
    */
    void handOffCallsTo (UiThreadHandoff& uiThread) { handoff = &uiThread; }

    /** The handlers' calls under way (the plug-in's own work on the thread that runs the loop),
        for a watchdog.
    */
    const CallsUnderWay& getHandlersUnderWay() const { return handlers; }

    /** How many times a registered event handler was unregistered. */
    int getUnregistrations() const { return unregistrations.load(); }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override;

    // Owned by the host; the plug-in's references do not keep it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    using Clock = std::chrono::steady_clock;

    struct Watch
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool isWatched (const Watch& watch) const;
    Steinberg::tresult onUiThread (const std::function<Steinberg::tresult()>& call, const char* what);
    void fireDueTimers();

    mutable std::mutex mutex;
    std::vector<Watch> watches;
    std::vector<Timer> timers;
    CallsUnderWay handlers;
    std::atomic<UiThreadHandoff*> handoff { nullptr };
    std::atomic<int> unregistrations { 0 };
};

} // namespace vn::test

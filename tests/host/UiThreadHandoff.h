#pragma once

#include "HangWatchdog.h"

#include <pluginterfaces/base/funknown.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vn::test
{

/** A host's UI thread as a host that runs every call of the plug-in's there has it: a call that
    comes on another thread is handed to the UI thread, and the calling thread waits, without a
    time limit, until the UI thread has run it between its own work (serve()). A plug-in that
    makes such a call while the UI thread waits for it hangs with the host.
*/
class UiThreadHandoff
{
public:
    /** From here on, calls made on other threads than the calling one wait for it. */
    void makeThisTheUiThread() { uiThread = std::this_thread::get_id(); }

    /** Runs the call on the UI thread, at once where it comes there (or before there is one). A
        call waiting for the UI thread is among the handed calls under way, named `what`.
    */
    Steinberg::tresult run (const std::function<Steinberg::tresult()>& call, const char* what = "a call");

    /** Runs the calls handed over meanwhile; on the UI thread. */
    void serve();

    /** Calls waiting for the UI thread now. */
    int waiting() const;

    /** The calls waiting for the UI thread, for a watchdog. */
    const CallsUnderWay& getHandedCalls() const { return handedCalls; }

private:
    struct Handed
    {
        const std::function<Steinberg::tresult()>* call;
        Steinberg::tresult result = Steinberg::kResultFalse;
        bool done = false;
    };

    std::atomic<std::thread::id> uiThread {};
    mutable std::mutex mutex;
    std::condition_variable ran;
    std::deque<Handed*> queue;
    CallsUnderWay handedCalls;
};

} // namespace vn::test

/*
 * Plays a VST3 host that handles the plug-in's calls under one lock, and records how they went.
 * Each edit or restart is timed, its calling thread is checked, and it is then passed to
 * uiThread.run, where the lock is taken, an armed sleep is served and the call's work is done. A
 * thread that already holds the lock and asks again is counted as a re-entry instead of waiting
 * for itself. The counters, durations and calls under way are what a test reads afterwards or
 * while something hangs.
 */
#include "LockingHost.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

using namespace Steinberg;

namespace vn::test
{

// Never waits. After true the caller holds the lock and must give it back; after false it must
// not.
bool HostLock::tryTake()
{
    if (! mutex.try_lock())
        return false;

    owner = std::this_thread::get_id();
    return true;
}

void HostLock::give()
{
    // Cleared while the mutex is still held: done after the unlock, it could wipe the id the next
    // holder has just written, and that thread's re-entry would then block on itself.
    owner = std::thread::id();
    mutex.unlock();
}

// Returns whether this call took the lock. False means an outer call on the same thread holds it
// and remains the one to give it back. Reading the owner without the mutex is enough, as only this
// thread ever stores its own id.
bool HostLock::take (LockingHostCall call)
{
    if (owner.load() == std::this_thread::get_id())
    {
        ++reentries[call];
        return false;
    }

    {
        // Lives only in this inner block, so the wait stops being listed as soon as the mutex is
        // obtained.
        const CallsUnderWay::Scope waiting { waits, std::string ("waiting for the host's lock in ")
                                                        + lockingHostCallNames[call] };
        mutex.lock();
    }

    owner = std::this_thread::get_id();
    return true;
}

//==============================================================================
LockingHost::LockingHost()
{
    for (int call = 0; call < numLockingHostCalls; ++call)
        durations[(size_t) call].setName (lockingHostCallNames[call]);
}

std::vector<const CallsUnderWay*> LockingHost::getCallsUnderWay() const
{
    // The pointers refer to members of this host and must not outlive it.
    std::vector<const CallsUnderWay*> calls { &lock.getWaits(), &uiThread.getHandedCalls() };

    for (const auto& kind : durations)
        calls.push_back (&kind.getCallsUnderWay());

    return calls;
}

void LockingHost::sleepInNext (LockingHostCall call, std::chrono::milliseconds length)
{
    // Armed before the call is named: a call that finds itself named in sleepIfArmed then finds
    // the length already set.
    sleep.arm (length);
    sleepingCall = call;
}

tresult PLUGIN_API LockingHost::beginEdit (Vst::ParamID id) { return edit (LockingHostCall::beginEdit, id, 0.0); }

tresult PLUGIN_API LockingHost::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    return edit (LockingHostCall::performEdit, id, value);
}

tresult PLUGIN_API LockingHost::endEdit (Vst::ParamID id) { return edit (LockingHostCall::endEdit, id, 0.0); }

tresult PLUGIN_API LockingHost::restartComponent (int32 flags)
{
    // Named before the call is under way: whoever sees a restart under way reads its thread, not
    // an earlier restart's, which may have ended since.
    restartingThread = gettid();

    // The timed part spans the hand-over, the wait for the lock and any sleep, not just the work.
    // The calling thread is noted before the hand-over, while this is still the thread the plug-in
    // called on.
    return timed (LockingHostCall::restartComponent, [&] {
        noteCall();

        return uiThread.run (
            [&] {
            const HostLock::Scoped held { lock, LockingHostCall::restartComponent };
            sleepIfArmed (LockingHostCall::restartComponent);

            // A latency change takes effect through a full restart in the order VST3 asks for:
            // processing stops before the component is deactivated and resumes after it is active
            // again. The lock stays held throughout, so a call needing it from another thread
            // waits until the end. Other flags are just acknowledged.
            if ((flags & Vst::kLatencyChanged) != 0 && component != nullptr)
            {
                ++latencyRestarts;
                timed (setProcessing, [&] { return processor->setProcessing (false); });
                timed (setActive, [&] { return component->setActive (false); });
                timed (setActive, [&] { return component->setActive (true); });
                timed (setProcessing, [&] { return processor->setProcessing (true); });
            }

            return kResultOk;
            },
            "restartComponent");
    });
}

tresult PLUGIN_API LockingHost::queryInterface (const TUID wanted, void** obj)
{
    if (FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid)
        || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*> (this);
        // By the COM rule the caller receives a reference of its own, which it releases later.
        addRef();
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

bool LockingHost::isDriveOfAPreset (Vst::ParamID id, Vst::ParamValue value) const
{
    // The drives are floats and the value a double, so equality would miss: 0.3f widens to about
    // 0.30000001. A value of 0.3005 still matches 0.3, while 0.302 does not.
    return id == driveId && std::any_of (presetDrives.begin(), presetDrives.end(), [value] (float drive) {
               return std::abs (value - drive) < 1.0e-3;
           });
}

std::string LockingHost::describeDurations() const
{
    std::string text;

    for (int call = 0; call < numLockingHostCalls; ++call)
        text += std::string (lockingHostCallNames[call]) + ": " + durations[(size_t) call].describe() + "\n";

    return text;
}

// The shared path of the three edit calls; the value matters to performEdit alone, so the other
// two pass 0.0. Both counters are raised with the lock held.
tresult LockingHost::edit (LockingHostCall call, Vst::ParamID id, Vst::ParamValue value)
{
    return timed (call, [&] {
        noteCall();

        return uiThread.run (
            [&] {
            const HostLock::Scoped held { lock, call };
            sleepIfArmed (call);

            if (call == LockingHostCall::performEdit && isDriveOfAPreset (id, value))
                ++presetDrivesHeard;

            if (call == LockingHostCall::endEdit && id == driveId)
                ++driveGesturesEnded;

            return kResultOk;
            },
            lockingHostCallNames[call]);
    });
}

void LockingHost::noteCall()
{
    const auto expected = pluginsCallingThread.load();

    // A default id means no thread has been named yet, and nothing is counted.
    if (expected != std::thread::id() && expected != std::this_thread::get_id())
        ++callsFromAnotherThread;
}

void LockingHost::sleepIfArmed (LockingHostCall call)
{
    auto sleeping = (int) call;

    // Swapping in numLockingHostCalls, which is no call's number, disarms it in the same step, so
    // of several matching calls just one sleeps. A failed exchange overwrites its first argument,
    // hence the local copy.
    if (sleepingCall.compare_exchange_strong (sleeping, numLockingHostCalls))
        sleep.sleepIfArmed();
}

} // namespace vn::test

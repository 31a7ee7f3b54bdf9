#pragma once

#include "ArmedSleep.h"
#include "CallDurations.h"
#include "PluginReferences.h"
#include "SchedulerTimes.h"
#include "UiThreadHandoff.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vn::test
{

/** The calls between the locking host and the plug-in, by kind. */
enum LockingHostCall
{
    setState,
    setComponentState,
    getState,
    setParamNormalized,
    restartComponent,
    setActive,
    beginEdit,
    performEdit,
    endEdit,
    process,
    attached,
    removed,
    terminate,
    moduleExit,
    getSize,
    resizeView,
    setProcessing,
    setComponentHandler,
    numLockingHostCalls
};

inline constexpr const char* lockingHostCallNames[numLockingHostCalls] = { "setState",         "setComponentState",
                                                                           "getState",         "setParamNormalized",
                                                                           "restartComponent", "setActive",
                                                                           "beginEdit",        "performEdit",
                                                                           "endEdit",          "process",
                                                                           "attached",         "removed",
                                                                           "terminate",        "ModuleExit",
                                                                           "getSize",          "resizeView",
                                                                           "setProcessing",    "setComponentHandler" };

/** The host's lock, as Ardour's: not recursive. A thread asking for it while holding it would
    wait for itself; this one counts that, by the call it happened in, and goes on without it.
*/
class HostLock
{
public:
    class Scoped
    {
    public:
        Scoped (HostLock& lockToTake, LockingHostCall call)
            : lock (lockToTake),
              owns (lock.take (call))
        {}

        ~Scoped()
        {
            if (owns)
                lock.give();
        }

    private:
        HostLock& lock;
        const bool owns;

        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };

    /** For the audio thread, which never waits for it. */
    bool tryTake();
    void give();

    int getReentries (LockingHostCall call) const { return reentries[call].load(); }

    /** The threads waiting for the lock, for a watchdog. */
    const CallsUnderWay& getWaits() const { return waits; }

private:
    bool take (LockingHostCall call);

    CallsUnderWay waits;
    std::mutex mutex;
    std::atomic<std::thread::id> owner {};
    std::array<std::atomic<int>, numLockingHostCalls> reentries {};
};

/** A host modelled on Ardour 7.3, as the plug-in's calls back into it meet it: each takes the
    host's lock, the one its other threads hold around state loads, saves and parameter writes.
    restartComponent, for a latency change, stops processing and deactivates and reactivates the
    component on the calling thread. A callback that comes on another thread than the host's UI
    thread is handed to that thread, and waits until the UI thread has run it. The next callback of a kind can be made to sleep in the host,
    holding the lock, as a host's callback may while it waits there for something of its own.
*/
class LockingHost : public Steinberg::Vst::IComponentHandler
{
public:
    LockingHost();

    /** Times a call between the host and the plug-in, as the calling thread saw it, and less that
        thread's waits for a CPU (the machine's load); returns what the call returned.
    */
    template <typename Function>
    auto timed (LockingHostCall call, Function&& function)
    {
        return durations[call].time (std::forward<Function> (function),
                                     [] { return SchedulerTimes::ofThisThread().waitingForCpu; });
    }

    /** The next callback of the kind (restartComponent, beginEdit, performEdit or endEdit) sleeps
        this long once it holds the host's lock, unless woken (see getSleep).
    */
    void sleepInNext (LockingHostCall call, std::chrono::milliseconds length);
    ArmedSleep& getSleep() { return sleep; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;

    // Lives as long as its session, which waits until the plug-in has let go of it.
    Steinberg::uint32 PLUGIN_API addRef() override { return references.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return references.release(); }
    PluginReferences references;

    /** A preset's drive that a performEdit brought: a preset loaded in the editor reached the host. */
    bool isDriveOfAPreset (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) const;

    /** Every kind's count, p50, p99 and longest, one line each. */
    std::string describeDurations() const;

    /** Every call between the host and the plug-in under way, and every wait of the host's for
        its lock or its UI thread: what a watchdog watches.
    */
    std::vector<const CallsUnderWay*> getCallsUnderWay() const;

    HostLock lock;
    UiThreadHandoff uiThread;
    std::array<CallDurations, numLockingHostCalls> durations;

    // Set before the plug-in plays, and taken back, under the lock, before it goes.
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::ParamID driveId = Steinberg::Vst::kNoParamId;
    std::vector<float> presetDrives;

    /** The thread (its Linux id) that made the last restartComponent, named before the call is
        under way (see durations).
    */
    std::atomic<pid_t> restartingThread { 0 };

    /** The thread that alone may call into the host; none before a run loop is attached. */
    std::atomic<std::thread::id> pluginsCallingThread {};

    std::atomic<int> latencyRestarts { 0 }, presetDrivesHeard { 0 }, driveGesturesEnded { 0 },
        callsFromAnotherThread { 0 };

private:
    Steinberg::tresult edit (LockingHostCall call, Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    /** Notes a call of the plug-in's into the host made on another thread than the one that may. */
    void noteCall();
    void sleepIfArmed (LockingHostCall call);

    std::atomic<int> sleepingCall { numLockingHostCalls };
    ArmedSleep sleep;
};

} // namespace vn::test

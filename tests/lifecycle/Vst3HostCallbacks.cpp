/*
 * Host-side callbacks that a test hands to a plug-in, able to stall on demand so that the plug-in
 * meets a slow host. A test arms a sleep from its own thread; the next matching callback uses it
 * up inside a timed log entry. Edits and restarts are also recorded, under mutexes or in atomics,
 * so the test can query them while callbacks arrive on other threads.
 */
#include "Vst3HostCallbacks.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

using namespace Steinberg;

namespace vn::test
{

SleepingComponentHandler::SleepingComponentHandler (CallLog& logToUse, std::string nameOfInstance)
    : log (logToUse),
      name (std::move (nameOfInstance))
{}

void SleepingComponentHandler::sleepInNextRestart (int32 flag, std::chrono::milliseconds length)
{
    // Armed before the flag is published, so a restart that sees the flag finds the sleep ready.
    sleep.arm (length);
    sleepingFlag = flag;
}

void SleepingComponentHandler::takeEdit (const char* kind)
{
    log.time (name + " " + kind, [&] { std::this_thread::sleep_for (std::chrono::microseconds (editLength.load())); });
    // Counted after the wait, so an edit still in progress is not yet in countEdits.
    ++edits;
}

void SleepingComponentHandler::sleepInNextBeginEdit (std::chrono::milliseconds length)
{
    editSleep.arm (length);
    beginEditSleepArmed = true;
}

std::optional<Vst::ParamValue> SleepingComponentHandler::getLastPerformed (Vst::ParamID id) const
{
    const std::lock_guard<std::mutex> lock { performedLock };
    const auto found = performed.find (id);
    return found != performed.end() ? std::optional<Vst::ParamValue> (found->second) : std::nullopt;
}

tresult PLUGIN_API SleepingComponentHandler::beginEdit (Vst::ParamID id)
{
    // The exchange lets just one beginEdit take the armed sleep, even if several arrive at once.
    // That call makes two log entries, this one and takeEdit's.
    if (beginEditSleepArmed.exchange (false))
    {
        sleptEditId = id;
        log.time (name + " beginEdit", [&] { editSleep.sleepIfArmed(); });
    }

    takeEdit ("beginEdit");
    return kResultOk;
}

tresult PLUGIN_API SleepingComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    {
        // Released before takeEdit waits, so getLastPerformed can read the new value during a slow
        // edit.
        const std::lock_guard<std::mutex> lock { performedLock };
        performed[id] = value;
    }

    takeEdit ("performEdit");
    return kResultOk;
}

tresult PLUGIN_API SleepingComponentHandler::endEdit (Vst::ParamID)
{
    takeEdit ("endEdit");
    return kResultOk;
}

tresult PLUGIN_API SleepingComponentHandler::restartComponent (int32 flags)
{
    log.time (name + " restartComponent", [&] {
        // Any shared bit matches: flags 6 with flag 4 gives 4 and sleeps. A sleepingFlag of 0
        // matches nothing, which means unarmed.
        if (const auto flag = sleepingFlag.load(); (flags & flag) != 0)
        {
            // Cleared before sleeping, so a restart arriving during the sleep does not match
            // again.
            sleepingFlag = 0;
            sleepingThread = gettid();
            sleep.sleepIfArmed();
        }
    });

    // Taken after the sleep, so countRestarts is not blocked meanwhile and does not yet include
    // this restart.
    const std::lock_guard<std::mutex> lock { restartsLock };
    restarts.push_back (flags);
    return kResultOk;
}

int SleepingComponentHandler::countRestarts (int32 flag) const
{
    const std::lock_guard<std::mutex> lock { restartsLock };
    return (int) std::count_if (restarts.begin(), restarts.end(), [&] (int32 flags) { return (flags & flag) != 0; });
}

tresult PLUGIN_API SleepingComponentHandler::queryInterface (const TUID wanted, void** object)
{
    if (FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid)
        || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
    {
        *object = static_cast<Vst::IComponentHandler*> (this);
        // The caller receives its own reference and must release it.
        addRef();
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API SleepingHostApplication::getName (Vst::String128 name)
{
    return log.time ("getName", [&] {
        sleep.sleepIfArmed();
        return HostApplication::getName (name);
    });
}

} // namespace vn::test

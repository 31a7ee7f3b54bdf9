#pragma once

#include "ArmedSleep.h"
#include "CallLog.h"
#include "PluginReferences.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vn::test
{

/** The host's side of one VST3 instance's calls back into the host: restartComponent and
    begin/perform/endEdit, each noted in the log as "<name> restartComponent" and so on. The next
    restart with a given flag can be made to sleep first, as a host's may while it waits for
    something of its own. It lives as long as the test, which waits until the plug-in has let go of
    it (see PluginReferences).
*/
class SleepingComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    SleepingComponentHandler (CallLog& logToUse, std::string nameOfInstance);

    /** The next restartComponent that carries `flag` sleeps this long, unless woken, before it
        returns.
    */
    void sleepInNextRestart (Steinberg::int32 flag, std::chrono::milliseconds length);

    const std::string& getName() const { return name; }
    ArmedSleep& getSleep() { return sleep; }
    /** The thread (its Linux id) whose restart slept; 0 until one did. */
    pid_t getSleepingThread() const { return sleepingThread.load(); }
    const ArmedSleep& getSleep() const { return sleep; }
    /** How many restarts carried the flag. */
    int countRestarts (Steinberg::int32 flag) const;

    /** The next beginEdit sleeps this long, unless woken (getEditSleep), before it returns. */
    void sleepInNextBeginEdit (std::chrono::milliseconds length);
    ArmedSleep& getEditSleep() { return editSleep; }
    /** The parameter of the beginEdit that slept. */
    Steinberg::Vst::ParamID getSleptEditId() const { return sleptEditId.load(); }
    /** The last value a performEdit gave the parameter, if any. */
    std::optional<Steinberg::Vst::ParamValue> getLastPerformed (Steinberg::Vst::ParamID id) const;

    /** Each begin, perform and end edit takes this long before it returns, as a host's may. */
    void takeTimeInEachEdit (std::chrono::microseconds length) { editLength = length.count(); }
    /** How many begin, perform and end edits came. */
    int countEdits() const { return edits.load(); }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return references.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return references.release(); }

    PluginReferences references;

private:
    void takeEdit (const char* kind);

    CallLog& log;
    const std::string name;
    std::atomic<std::int64_t> editLength { 0 };
    std::atomic<int> edits { 0 };
    std::atomic<Steinberg::int32> sleepingFlag { 0 };
    std::atomic<pid_t> sleepingThread { 0 };
    ArmedSleep sleep, editSleep;
    std::atomic<bool> beginEditSleepArmed { false };
    std::atomic<Steinberg::Vst::ParamID> sleptEditId { 0 };
    mutable std::mutex performedLock;
    std::map<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue> performed;
    mutable std::mutex restartsLock;
    std::vector<Steinberg::int32> restarts;
};

/** The host context every instance gets. The plug-in asks it for the host's name inside its
    controller's initialize; each getName is noted in the log ("getName"), and the next one can be
    made to sleep, as a host's may.
*/
class SleepingHostApplication final : public Steinberg::Vst::HostApplication
{
public:
    explicit SleepingHostApplication (CallLog& logToUse)
        : log (logToUse)
    {}

    void sleepInNextGetName (std::chrono::milliseconds length) { sleep.arm (length); }
    ArmedSleep& getSleep() { return sleep; }
    const ArmedSleep& getSleep() const { return sleep; }

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;

private:
    CallLog& log;
    ArmedSleep sleep;
};

} // namespace vn::test

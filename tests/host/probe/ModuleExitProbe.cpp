// A process that leaves the built VST3 as a host may at its own end: ModuleExit comes while the
// plug-in's message thread is in the host's restartComponent, then ModuleEntry and a new instance
// while it is still there; the host lets the restart go, sees the new instance's restart come,
// releases the instance and returns from main without another ModuleExit.
//
//   zorch2-module-exit-probe <bundle.vst3>
//
// Prints each step as it is done and "main returns" last; exits with 0 once the process has ended
// cleanly, or with 1 after printing what failed. The test that runs it judges how long the end of
// the process takes.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include "Vst3TestOwned.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

using namespace Steinberg;

namespace
{
/** How long a step waits for the plug-in: ten times the longest seen, 8.6 s, in the optimised
    build on a machine loaded to ten times its cores.
*/
constexpr auto deadline = std::chrono::seconds (90);

[[noreturn]] void fail (const char* what)
{
    std::printf ("failed: %s\n", what);
    std::fflush (stdout);
    std::_Exit (1);
}

void step (const char* what)
{
    std::printf ("%s\n", what);
    std::fflush (stdout);
}

/** restartComponent, which holds the first restart until the host lets it go. */
class HeldRestarts final : public vn::test::TestOwned<Vst::IComponentHandler>
{
public:
    /** Waits until a restart has come (the first one: and is held); false after the deadline. */
    bool waitForRestarts (int count)
    {
        std::unique_lock<std::mutex> lock { mutex };
        return changed.wait_for (lock, deadline, [&] { return restarts >= count; });
    }

    void letGo()
    {
        {
            const std::lock_guard<std::mutex> lock { mutex };
            held = false;
        }

        changed.notify_all();
    }

    /** Waits until the held restart has returned to the plug-in; false after the deadline. */
    bool waitUntilReturned()
    {
        std::unique_lock<std::mutex> lock { mutex };
        return changed.wait_for (lock, deadline, [&] { return returned; });
    }

    tresult PLUGIN_API restartComponent (int32) override
    {
        std::unique_lock<std::mutex> lock { mutex };
        const auto first = restarts++ == 0;
        changed.notify_all();

        if (first)
        {
            if (! changed.wait_for (lock, 2 * deadline, [&] { return ! held; }))
                fail ("the host never let the restart go");

            returned = true;
            changed.notify_all();
        }

        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int restarts = 0;
    bool held = true, returned = false;
};

/** One instance, made through the factory and connected, with the handler set. */
class Instance
{
public:
    Instance (IPluginFactory& factory, FUnknown* host, Vst::IComponentHandler& handler)
    {
        TUID componentId {}, controllerId {};

        for (int32 i = 0; i < factory.countClasses(); ++i)
            if (PClassInfo info;
                factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentId, info.cid, sizeof (TUID));

        if (factory.createInstance (componentId, Vst::IComponent::iid, (void**) &component) != kResultOk
            || component->initialize (host) != kResultOk || component->getControllerClassId (controllerId) != kResultOk
            || factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller->initialize (host) != kResultOk)
            fail ("the instance cannot be made");

        FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (&handler);
    }

    ~Instance()
    {
        FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        controller->terminate();
        controller->release();
        component->terminate();
        component->release();
    }

    /** Moves a value away from a state saved before, then loads that state as a host does: the
        controller's take of it changes a value, which asks the host to read the values again.
    */
    void askForARestart()
    {
        IPtr<MemoryStream> state = owned (new MemoryStream());
        Vst::ParameterInfo info {};

        if (component->getState (state) != kResultOk || controller->getParameterInfo (0, info) != kResultOk)
            fail ("the instance gives no state or parameter");

        controller->setParamNormalized (info.id, controller->getParamNormalized (info.id) < 0.5 ? 1.0 : 0.0);
        state->seek (0, IBStream::kIBSeekSet, nullptr);
        component->setState (state);
        state->seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (state);
    }

private:
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <bundle.vst3>\n", argv[0]);
        return 2;
    }

    const std::string bundle = argv[1];
    const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    const auto library = bundle + "/Contents/x86_64-linux/" + name.substr (0, name.rfind ('.')) + ".so";
    auto* handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

    const auto moduleEntry = handle != nullptr ? (bool (*) (void*)) dlsym (handle, "ModuleEntry") : nullptr;
    const auto moduleExit = handle != nullptr ? (bool (*)()) dlsym (handle, "ModuleExit") : nullptr;
    const auto getFactory = handle != nullptr ? (IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory") : nullptr;

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        fail ("the library cannot be opened");

    Vst::HostApplication host;
    HeldRestarts handler;

    if (! moduleEntry (handle))
        fail ("ModuleEntry");

    auto* factory = getFactory();

    {
        Instance first { *factory, &host, handler };
        first.askForARestart();

        if (! handler.waitForRestarts (1))
            fail ("no restart reached the host");

        step ("a restart is in the host");
    }

    factory->release();
    moduleExit();
    step ("ModuleExit returned");

    if (! moduleEntry (handle))
        fail ("ModuleEntry again");

    factory = getFactory();

    {
        Instance second { *factory, &host, handler };
        handler.letGo();

        if (! handler.waitUntilReturned())
            fail ("the held restart did not return to the plug-in");

        second.askForARestart();

        if (! handler.waitForRestarts (2))
            fail ("the new instance's restart did not reach the host: no message thread serves it");

        step ("the new instance's restart reached the host");
    }

    factory->release();
    step ("main returns");
    return 0;
}

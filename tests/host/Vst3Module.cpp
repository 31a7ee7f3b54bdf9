/*
 * Loads a VST3 bundle's Linux library, fetches its factory, and builds a connected component and
 * controller from the classes that factory offers. Failure is kept as state, not thrown: without a
 * factory no class is found, so creating an object gives null, which an instance turns into its
 * problem text. Teardown mirrors construction, and an instance has to go before its module,
 * because its destructor still calls code in the library that the module closes.
 */
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>
#include <dlfcn.h>

using namespace Steinberg;

namespace vn::test
{

Vst3Module::Vst3Module (const juce::File& bundle, CallsUnderWay* callsToNote)
    : calls (callsToNote)
{
    // The library carries the bundle's own name: Foo.vst3 gives
    // Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto library =
        bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the plug-in's symbols from resolving those of libraries loaded afterwards.
    handle = CallsUnderWay::during (calls, "loading the library", [&] {
        return dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    });

    if (handle == nullptr)
        return;

    // The result is kept so that the destructor calls ModuleExit only to balance an entry that
    // succeeded.
    if (auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry")))
        entered = CallsUnderWay::during (calls, "ModuleEntry", [&] { return entry (handle); });

    if (auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory")))
        factory = CallsUnderWay::during (calls, "GetPluginFactory", getFactory);
}

Vst3Module::~Vst3Module()
{
    // The factory's code lives in the library, so its reference is given back before ModuleExit
    // and before dlclose.
    if (factory != nullptr)
        CallsUnderWay::during (calls, "the factory's release", [this] { return factory->release(); });

    if (entered)
        if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            CallsUnderWay::during (calls, "ModuleExit", exit);

    if (handle != nullptr)
        CallsUnderWay::during (calls, "unloading the library", [this] { return dlclose (handle); });
}

int Vst3Module::countClasses() const
{
    if (factory == nullptr)
        return 0;

    int described = 0;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;
        // A class whose info cannot be read is left out: three classes with one failing read count
        // as two.
        described += factory->getClassInfo (i, &info) == kResultOk ? 1 : 0;
    }

    return described;
}

bool Vst3Module::findClass (const char* category, const TUID* classId, TUID& found) const
{
    if (factory == nullptr)
        return false;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;

        // A class id, when given, decides alone and the category is never looked at, so callers
        // may then pass a null category.
        if (classId != nullptr ? FUnknownPrivate::iidEqual (info.cid, *classId)
                               : std::strcmp (info.category, category) == 0)
        {
            // The id is written only on a match; a failed search leaves the caller's buffer as it
            // was.
            std::memcpy (found, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

Vst3Instance::Vst3Instance (Vst3Module& module, FUnknown* hostContext)
    : calls (module.calls)
{
    component = module.create<Vst::IComponent> (kVstAudioEffectClass);

    if (component == nullptr)
    {
        problem = "the module gives no component";
        return;
    }

    if (CallsUnderWay::during (calls, "the component's initialize", [&] { return component->initialize (hostContext); })
        != kResultOk)
    {
        problem = "the component does not initialise";
        return;
    }

    TUID controllerId {};

    // The order of the two conditions matters: the controller is created only once the component
    // has filled in controllerId.
    if (CallsUnderWay::during (calls, "getControllerClassId",
                               [&] { return component->getControllerClassId (controllerId); })
            != kResultOk
        || (controller = module.create<Vst::IEditController> (nullptr, &controllerId)) == nullptr)
    {
        problem = "the component names no controller the module makes";
        return;
    }

    if (CallsUnderWay::during (calls, "the controller's initialize",
                               [&] { return controller->initialize (hostContext); })
        != kResultOk)
    {
        problem = "the controller does not initialise";
        return;
    }

    // The controller learns its processor through the connection, as in a host.
    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);

    if (! componentPoint || ! controllerPoint)
    {
        problem = "the component and controller cannot be connected";
        return;
    }

    // Each side is told of its peer separately, so the connection takes two calls, as does undoing
    // it.
    CallsUnderWay::during (calls, "the component's connect", [&] { return componentPoint->connect (controllerPoint); });
    CallsUnderWay::during (calls, "the controller's connect",
                           [&] { return controllerPoint->connect (componentPoint); });
}

Vst3Instance::~Vst3Instance()
{
    if (controller != nullptr)
    {
        // The constructor's connection pointers ended with its scope, so both are queried again.
        // They hold references until this block ends, which is after the controller's release but
        // before the component's terminate.
        FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);

        if (componentPoint && controllerPoint)
        {
            CallsUnderWay::during (calls, "the component's disconnect",
                                   [&] { return componentPoint->disconnect (controllerPoint); });
            CallsUnderWay::during (calls, "the controller's disconnect",
                                   [&] { return controllerPoint->disconnect (componentPoint); });
        }

        CallsUnderWay::during (calls, "the controller's terminate", [this] { return controller->terminate(); });
        CallsUnderWay::during (calls, "the controller's release", [this] { return controller->release(); });
    }

    // Checked apart from the controller, since a constructor that stopped early can leave a
    // component without one.
    if (component != nullptr)
    {
        CallsUnderWay::during (calls, "the component's terminate", [this] { return component->terminate(); });
        CallsUnderWay::during (calls, "the component's release", [this] { return component->release(); });
    }
}

Steinberg::Vst::ParamID
    findParameterTitled (Steinberg::Vst::IEditController& controller, const char* title, CallsUnderWay* calls)
{
    const auto count =
        CallsUnderWay::during (calls, "getParameterCount", [&] { return controller.getParameterCount(); });

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::Vst::ParameterInfo info {};

        // The title is UTF-16 and must match in full, case included; the first parameter that
        // matches wins.
        if (CallsUnderWay::during (calls, "getParameterInfo", [&] { return controller.getParameterInfo (i, info); })
                == Steinberg::kResultOk
            && juce::String (
                   juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))
                   == title)
            return info.id;
    }

    return Steinberg::Vst::kNoParamId;
}

} // namespace vn::test

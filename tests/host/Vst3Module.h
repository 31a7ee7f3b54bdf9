#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "HangWatchdog.h"

#include <juce_core/juce_core.h>

namespace vn::test
{

/** The plug-in's library, opened and entered as a host does on Linux, through the VST3
    interfaces themselves (the SDK JUCE bundles), without JUCE's hosting in between. Given calls
    under way, each of its calls into the plug-in (loading, entering, making an object, exiting,
    unloading) is one there while it lasts, for a watchdog.
*/
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle, CallsUnderWay* callsToNote = nullptr);
    ~Vst3Module();

    /** A new object of the first class of the given category (or of the given class), queried
        for the interface asked.
    */
    template <typename Interface>
    Interface* create (const char* category, const Steinberg::TUID* classId = nullptr)
    {
        Steinberg::TUID wanted {};
        void* object = nullptr;

        if (findClass (category, classId, wanted) && CallsUnderWay::during (calls, "createInstance", [&] {
                                                         return factory->createInstance (wanted, Interface::iid,
                                                                                         &object);
                                                     }) == Steinberg::kResultOk)
            return static_cast<Interface*> (object);

        return nullptr;
    }

    /** The number of classes the factory describes, each read as a host's scanner reads it. */
    int countClasses() const;

    /** Where its calls, and its instances', are noted as under way; none when not given. */
    CallsUnderWay* const calls;

private:
    bool findClass (const char* category, const Steinberg::TUID* classId, Steinberg::TUID& found) const;

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

/** A component and its controller, made by the module, initialised and connected to each other
    as a host does; disconnected, terminated and released with the object. Each call is noted
    where the module's are.
*/
class Vst3Instance
{
public:
    Vst3Instance (Vst3Module& module, Steinberg::FUnknown* hostContext);
    ~Vst3Instance();

    /** What failed while making the instance; empty when both halves are ready. */
    juce::String problem;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    CallsUnderWay* const calls;

    JUCE_DECLARE_NON_COPYABLE (Vst3Instance)
};

/** The id of the controller's parameter with the title given, or kNoParamId. Given calls under
    way, each call into the controller is one there while it lasts.
*/
Steinberg::Vst::ParamID findParameterTitled (Steinberg::Vst::IEditController& controller,
                                             const char* title,
                                             CallsUnderWay* calls = nullptr);

} // namespace vn::test

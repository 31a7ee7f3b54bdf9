#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <juce_core/juce_core.h>

namespace vn::test
{

/** The plug-in's library, opened and entered as a host does on Linux, through the VST3
    interfaces themselves (the SDK JUCE bundles), without JUCE's hosting in between.
*/
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle);
    ~Vst3Module();

    /** A new object of the first class of the given category (or of the given class), queried
        for the interface asked.
    */
    template <typename Interface>
    Interface* create (const char* category, const Steinberg::TUID* classId = nullptr)
    {
        Steinberg::TUID wanted {};
        void* object = nullptr;

        if (findClass (category, classId, wanted)
            && factory->createInstance (wanted, Interface::iid, &object) == Steinberg::kResultOk)
            return static_cast<Interface*> (object);

        return nullptr;
    }

    /** The number of classes the factory describes, each read as a host's scanner reads it. */
    int countClasses() const;

private:
    bool findClass (const char* category, const Steinberg::TUID* classId, Steinberg::TUID& found) const;

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

/** A component and its controller, made by the module, initialised and connected to each other
    as a host does; disconnected, terminated and released with the object.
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
    JUCE_DECLARE_NON_COPYABLE (Vst3Instance)
};

/** The id of the controller's parameter with the title given, or kNoParamId. */
Steinberg::Vst::ParamID findParameterTitled (Steinberg::Vst::IEditController& controller, const char* title);

} // namespace vn::test

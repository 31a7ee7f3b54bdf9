#pragma once

#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

namespace vn::test
{

/** One instance of a VST3 made as a host makes it and set up for blocks as a host sets it up
    before the first: its processing setup, active, processing on. Processing off and inactive
    again with the object.
*/
class Vst3ProcessingInstance
{
public:
    Vst3ProcessingInstance (const juce::File& bundle, const Steinberg::Vst::ProcessSetup& setupToUse)
        : setup (setupToUse),
          module (bundle),
          instance (module, &hostApplication)
    {
        if (! instance.problem.isEmpty())
        {
            problem = instance.problem;
            return;
        }

        processor = Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> (instance.component);

        if (! processor)
            problem = "the component is no IAudioProcessor";
        else if (processor->setupProcessing (setup) != Steinberg::kResultOk)
            problem = "setupProcessing failed";
        else if (instance.component->setActive (true) != Steinberg::kResultOk)
            problem = "setActive (true) failed";
        else
        {
            active = true;

            if (processor->setProcessing (true) != Steinberg::kResultOk)
                problem = "setProcessing (true) failed";
        }
    }

    ~Vst3ProcessingInstance()
    {
        if (active)
        {
            processor->setProcessing (false);
            instance.component->setActive (false);
        }
    }

    /** What failed; empty when the instance is ready for blocks. */
    juce::String problem;
    Steinberg::Vst::ProcessSetup setup;
    Steinberg::Vst::HostApplication hostApplication;
    Vst3Module module;
    Vst3Instance instance;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;

private:
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (Vst3ProcessingInstance)
};

} // namespace vn::test

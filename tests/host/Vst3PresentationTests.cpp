// What hosts present of the built VST3, read through the VST3 interfaces as a host reads them:
// its program lists (the processor keeps a single program without a name, which is no program
// to offer) and what kind of control each parameter is, against the processor's own parameters:
// a choice is a list of its entries, a switch a toggle, anything else continuous.

#include "ProcessorTestSupport.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
juce::String toJuceString (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** How a host shows a parameter, in words a failure message can name. */
std::string describeControl (int32 stepCount, bool isList)
{
    if (isList)
        return "a list of " + std::to_string (stepCount + 1) + " entries";

    if (stepCount == 0)
        return "continuous";

    return stepCount == 1 ? "a toggle" : std::to_string (stepCount + 1) + " steps";
}

/** The control a host should show for one of the processor's parameters. */
std::string expectedControl (const juce::AudioProcessorParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return describeControl (choice->choices.size() - 1, true);

    if (parameter.isBoolean())
        return describeControl (1, false);

    return describeControl (parameter.isDiscrete() ? parameter.getNumSteps() - 1 : 0, false);
}

class Vst3Presentation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = std::make_unique<vn::test::Vst3Instance> (module, hostContext);
        ASSERT_TRUE (instance->problem.isEmpty()) << instance->problem << " (the VST3 at " << ZORCH2_VST3_PATH << ")";
        component = instance->component;
        controller = instance->controller;
    }

    std::vector<Vst::ParameterInfo> parameterInfos()
    {
        std::vector<Vst::ParameterInfo> infos;

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            EXPECT_EQ (controller->getParameterInfo (i, info), kResultOk) << "parameter " << i;
            infos.push_back (info);
        }

        return infos;
    }

    // Kept by the test, not by references: the plug-in may keep one past its own end.
    Vst::HostApplication hostApplication;
    Vst::IHostApplication* hostContext = &hostApplication;
    vn::test::Vst3Module module { juce::File (ZORCH2_VST3_PATH) };
    std::unique_ptr<vn::test::Vst3Instance> instance;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
};
} // namespace

TEST_F (Vst3Presentation, OffersNoProgramWithoutAName)
{
    // Hosts ask the controller; some ask the component, which offers the same interface.
    for (auto [side, object] :
         { std::pair<const char*, FUnknown*> { "controller", controller }, { "component", component } })
    {
        FUnknownPtr<Vst::IUnitInfo> units (object);

        if (! units)
            continue;

        std::vector<Vst::ProgramListID> listIds;

        for (int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Vst::ProgramListInfo info {};
            ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk) << side << ", list " << list;
            listIds.push_back (info.id);

            for (int32 program = 0; program < info.programCount; ++program)
            {
                Vst::String128 name {};
                EXPECT_EQ (units->getProgramName (info.id, program, name), kResultOk);
                EXPECT_TRUE (toJuceString (name).isNotEmpty()) << side << ": program " << program << " of the list \""
                                                               << toJuceString (info.name) << "\" has no name";
            }
        }

        // A unit names a program list that exists, or none.
        for (int32 unit = 0; unit < units->getUnitCount(); ++unit)
        {
            Vst::UnitInfo info {};
            ASSERT_EQ (units->getUnitInfo (unit, info), kResultOk) << side << ", unit " << unit;

            if (info.programListId != Vst::kNoProgramListId)
            {
                EXPECT_NE (std::find (listIds.begin(), listIds.end(), info.programListId), listIds.end())
                    << side << ": unit \"" << toJuceString (info.name) << "\" names the program list "
                    << info.programListId << ", which is not offered";
            }
        }
    }

    for (const auto& info : parameterInfos())
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0)
            << "\"" << toJuceString (info.title) << "\" changes programs";
}

TEST_F (Vst3Presentation, ChoicesAreListsSwitchesAreTogglesAndTheRestIsContinuous)
{
    // What each parameter is comes from the processor the binary was built from, so that a
    // parameter added later is checked too.
    vn::Zorch2::PluginAudioProcessor reference;
    std::map<juce::String, const juce::AudioProcessorParameter*> expected;

    for (auto* parameter : reference.getParameters())
        expected.emplace (parameter->getName (128), parameter);

    ASSERT_EQ (expected.size(), (size_t) reference.getParameters().size()) << "two parameters share a name";

    int bypasses = 0;

    for (const auto& info : parameterInfos())
    {
        const auto title = toJuceString (info.title);
        const auto isList = (info.flags & Vst::ParameterInfo::kIsList) != 0;
        const auto shown = describeControl (info.stepCount, isList);

        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            ++bypasses;
            EXPECT_EQ (shown, describeControl (1, false)) << title << " (the bypass)";
            continue;
        }

        const auto found = expected.find (title);

        if (found == expected.end())
        {
            ADD_FAILURE() << "\"" << title << "\" is no parameter of the processor";
            continue;
        }

        EXPECT_EQ (shown, expectedControl (*found->second)) << title;
        expected.erase (found);
    }

    EXPECT_EQ (bypasses, 1);

    for (const auto& [name, parameter] : expected)
        ADD_FAILURE() << "\"" << name << "\" is missing from the VST3";
}

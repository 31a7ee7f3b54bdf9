/*
 * Carries one parameter value into a process call without allocating: the object is both the list
 * of changes and the one queue in that list. A reader asks for queue 0, gets the same object back,
 * then reads its id and point 0. The contents are fixed at construction, and the object must
 * outlive the block that reads it.
 */
#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace vn::test
{

/** A block's parameter changes as the audio thread hands them to the plug-in: one parameter, one
    point at the block's start.
*/
class OneParameterChange : public Steinberg::Vst::IParameterChanges,
                           private Steinberg::Vst::IParamValueQueue
{
public:
    OneParameterChange (Steinberg::Vst::ParamID idToChange, Steinberg::Vst::ParamValue newValue)
        : id (idToChange),
          value (newValue)
    {}
    // A copy hands out itself as the queue, not the original.
    OneParameterChange (const OneParameterChange& other)
        : OneParameterChange (other.id, other.value)
    {}

    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        // The private base converts only inside the class, so outside callers reach the queue
        // through here.
        return index == 0 ? this : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                   Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& offset,
                                            Steinberg::Vst::ParamValue& point) override
    {
        // A refused index leaves offset and point unwritten.
        if (index != 0)
            return Steinberg::kResultFalse;

        offset = 0;
        point = value;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Nothing is counted and release never deletes: lifetime stays with whoever made the object,
    // which may sit on the stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    const Steinberg::Vst::ParamID id;
    const Steinberg::Vst::ParamValue value;
};

} // namespace vn::test

#pragma once

#include "editor_framework/AttachedParamsControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::pluginCore
{

/** Binds the minimum thumb of a range slider to the first parameter and its maximum thumb
    to the second. Both thumbs use the first parameter's range and text conversions.

    A thumb following its parameter writes nothing back. Every write is part of a host gesture: a drag opens a gesture (with a new undo
    transaction) on the dragged thumb's parameter, and on the other one too if the drag
    nudges it; a change outside a drag is one complete gesture per changed parameter.
*/
class TwoValueSliderAttachment
{
public:
    TwoValueSliderAttachment (juce::AudioProcessorValueTreeState& state,
                              const juce::StringArray& parameterIDs,
                              juce::Slider& slider);
    ~TwoValueSliderAttachment();

    class Pimpl;

private:
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoValueSliderAttachment)
};

} // namespace vn::pluginCore

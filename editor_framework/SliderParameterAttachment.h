#pragma once

#include "editor_framework/ParameterLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** Binds a slider to a parameter like juce::AudioProcessorValueTreeState::SliderAttachment:
    the slider takes the parameter's range, interval and skew and its text conversions,
    returns to the default on a double-click or alt-click, and a drag is one host gesture
    with a new undo transaction.

    Unlike JUCE's attachment, host changes from other threads reach the slider through a
    lock-free ParameterLink, and a change outside a drag (a key press, a value set by code
    with notification) is written as a complete gesture rather than without one.
*/
class SliderParameterAttachment : private juce::Slider::Listener
{
public:
    SliderParameterAttachment (juce::RangedAudioParameter& parameter,
                               juce::Slider& slider,
                               juce::UndoManager* undoManager = nullptr);
    ~SliderParameterAttachment() override;

    void sendInitialUpdate() { link.sendInitialUpdate(); }

private:
    void setValue (float newValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderParameterAttachment)
};

} // namespace vn::pluginCore

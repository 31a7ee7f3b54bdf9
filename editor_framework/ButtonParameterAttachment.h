#pragma once

#include "editor_framework/ParameterLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** Binds a toggle button to a parameter like juce::AudioProcessorValueTreeState::ButtonAttachment:
    the button is on while the value is at least 0.5, and a click writes 1 or 0 as one host
    gesture with a new undo transaction. Host changes from other threads arrive through a
    lock-free ParameterLink.
*/
class ButtonParameterAttachment : private juce::Button::Listener
{
public:
    ButtonParameterAttachment (juce::RangedAudioParameter& parameter,
                               juce::Button& button,
                               juce::UndoManager* undoManager = nullptr);
    ~ButtonParameterAttachment() override;

    void sendInitialUpdate() { link.sendInitialUpdate(); }

private:
    void setValue (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonParameterAttachment)
};

} // namespace vn::pluginCore

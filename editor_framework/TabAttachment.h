#pragma once

#include "editor_framework/ParameterLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vn::pluginCore
{

/** Binds a row of tab-like toggle buttons to a choice parameter: button i stands for choice
    index i, the buttons form one radio group, a click that turns a button on writes its
    index as one host gesture, and a change of the parameter switches the buttons without
    writing back. Null buttons are skipped and take no index.
*/
class TabAttachment : private juce::Button::Listener
{
public:
    TabAttachment (juce::RangedAudioParameter& parameter,
                   const std::vector<juce::Button*>& buttons,
                   juce::UndoManager* undoManager = nullptr);
    ~TabAttachment() override;

    /** The radio group the buttons of a parameter share: the ID's hash modulo 65535. */
    static int getRadioGroupId (const juce::String& parameterID);

private:
    void buttonClicked (juce::Button* clicked) override;

    std::function<void (float)> parameterChangedCallback;
    ParameterLink attachment;
    juce::Array<juce::WeakReference<juce::Component>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabAttachment)
};

} // namespace vn::pluginCore

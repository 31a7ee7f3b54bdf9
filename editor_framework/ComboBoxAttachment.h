#pragma once

#include "editor_framework/ParameterLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** Binds a combo box to a choice parameter: item id n stands for choice index n - 1.

    A choice in the combo box is one complete host gesture; a change of the parameter
    selects the matching item without writing back. The parameter must be a
    juce::AudioParameterChoice.
*/
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::RangedAudioParameter& parameter,
                        juce::ComboBox& comboBox,
                        juce::UndoManager* undoManager = nullptr);
    ~ComboBoxAttachment() override;

private:
    void setSelectionFromParameter (float choiceIndex);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::AudioParameterChoice& parameter;
    juce::ComboBox& comboBox;
    ParameterLink link;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxAttachment)
};

} // namespace vn::pluginCore

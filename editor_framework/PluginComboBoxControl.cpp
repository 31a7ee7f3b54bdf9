/*
 * Fills a combo box from a choice parameter and ties the two together for the life of the control.
 */
#include "editor_framework/PluginComboBoxControl.h"

namespace vn::pluginCore
{

PluginComboBoxControl::PluginComboBoxControl (PluginProcessor& processor, const juce::String& parameterID)
{
    auto* parameter = processor.parameters.getParameter (parameterID);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        comboBox.setComponentID (parameterID);

        // JUCE keeps item ID 0 for "nothing selected", so numbering starts at 1. The counter moves
        // only when an item is added: the choices "Sine", "Saw" and "" give IDs 1 and 2.
        int itemId = 1;

        for (const auto& text : choice->choices)
            if (text.containsNonWhitespaceChars())
                comboBox.addItem (text, itemId++);

        addAndMakeVisible (comboBox);
        attachment = std::make_unique<ComboBoxAttachment> (*parameter, comboBox);
    }

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    comboBox.setWantsKeyboardFocus (false);
    comboBox.setMouseClickGrabsKeyboardFocus (false);
}

PluginComboBoxControl::~PluginComboBoxControl() { attachment.reset(); }

void PluginComboBoxControl::resized() { comboBox.setBounds (getLocalBounds()); }

} // namespace vn::pluginCore

#pragma once

#include "core/PluginProcessor.h"
#include "editor_framework/ComboBoxAttachment.h"
#include "editor_framework/ComponentIgnoringRightButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::pluginCore
{

/** A combo box filled from a choice parameter and bound to it. Blank choices are left out,
    so they may only stand at the end of the choice list. An ID that names no choice
    parameter leaves the combo box empty, hidden and unbound.
*/
class PluginComboBoxControl : public juce::Component
{
public:
    PluginComboBoxControl (PluginProcessor& processor, const juce::String& parameterID);
    ~PluginComboBoxControl() override;

    void resized() override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    bool isBound() const noexcept { return attachment != nullptr; }

private:
    ComponentIgnoringRightButton<juce::ComboBox> comboBox { juce::String() };
    std::unique_ptr<ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginComboBoxControl)
};

} // namespace vn::pluginCore

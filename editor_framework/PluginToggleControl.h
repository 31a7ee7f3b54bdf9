#pragma once

#include "core/PluginProcessor.h"
#include "editor_framework/ButtonParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::pluginCore
{

/** A button bound to a boolean parameter. It acts on the mouse press, and its tooltip tells
    what the button does in its current state.
*/
class PluginToggleControl : public juce::Component,
                            public juce::Button::Listener
{
public:
    /** Takes ownership of the button. */
    PluginToggleControl (PluginProcessor& processor,
                         const juce::String& parameterID,
                         juce::Button* button,
                         const juce::String& offTooltip,
                         const juce::String& onTooltip);

    /** Makes a toggle button with that text that leaves right-clicks to the owner. */
    PluginToggleControl (PluginProcessor& processor,
                         const juce::String& parameterID,
                         const juce::String& buttonText,
                         const juce::String& offTooltip,
                         const juce::String& onTooltip);

    ~PluginToggleControl() override;

    void resized() override;

    void buttonClicked (juce::Button*) override {}
    /** Shows the tooltip of the button's current state; call it after changing the texts. */
    void buttonStateChanged (juce::Button*) override;

    juce::Button& getButton() const noexcept { return *button; }
    const juce::String& getParameterID() const noexcept { return parameterID; }

    juce::String offTooltip, onTooltip;

private:
    juce::String parameterID;
    std::unique_ptr<juce::Button> button;
    std::unique_ptr<ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToggleControl)
};

} // namespace vn::pluginCore

/*
 * Wraps an owned button and ties its toggle state to a parameter through an attachment. The
 * control also listens to the button itself, and each state change picks the tooltip again from
 * the two public texts. An ID with no parameter leaves a button that toggles but is attached to
 * nothing.
 */
#include "editor_framework/PluginToggleControl.h"

#include "editor_framework/ComponentIgnoringRightButton.h"

namespace vn::pluginCore
{

PluginToggleControl::PluginToggleControl (PluginProcessor& processor,
                                          const juce::String& parameterIDToUse,
                                          juce::Button* buttonToOwn,
                                          const juce::String& offTooltipToUse,
                                          const juce::String& onTooltipToUse)
    : offTooltip (offTooltipToUse),
      onTooltip (onTooltipToUse),
      parameterID (parameterIDToUse),
      button (buttonToOwn)
{
    jassert (button != nullptr);

    button->addListener (this);
    button->setTriggeredOnMouseDown (true);
    // The button flips its own state on a click, which gives the attachment and the tooltip a
    // state to follow.
    button->setClickingTogglesState (true);
    addAndMakeVisible (*button);

    if (auto* parameter = processor.parameters.getParameter (parameterID))
        attachment =
            std::make_unique<ButtonParameterAttachment> (*parameter, *button, processor.parameters.undoManager);
}

// The new button is handed straight to the owning constructor, so nobody else may delete it.
PluginToggleControl::PluginToggleControl (PluginProcessor& processor,
                                          const juce::String& parameterIDToUse,
                                          const juce::String& buttonText,
                                          const juce::String& offTooltipToUse,
                                          const juce::String& onTooltipToUse)
    : PluginToggleControl (processor,
                           parameterIDToUse,
                           new ComponentIgnoringRightButton<juce::ToggleButton> (buttonText),
                           offTooltipToUse,
                           onTooltipToUse)
{}

PluginToggleControl::~PluginToggleControl()
{
    // The attachment was given a reference to the button, so it must go before the button does.
    button->removeListener (this);
    attachment.reset();
    button.reset();
}

void PluginToggleControl::resized() { button->setBounds (getLocalBounds()); }

void PluginToggleControl::buttonStateChanged (juce::Button* changed)
{
    if (changed != nullptr)
        changed->setTooltip (changed->getToggleState() ? onTooltip : offTooltip);
}

} // namespace vn::pluginCore

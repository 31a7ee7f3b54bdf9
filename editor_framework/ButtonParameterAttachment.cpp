/*
 * Keeps a toggle button and a parameter in step in both directions, with a flag that stops a
 * parameter change from being written back as a click.
 */
#include "editor_framework/ButtonParameterAttachment.h"

namespace vn::pluginCore
{

ButtonParameterAttachment::ButtonParameterAttachment (juce::RangedAudioParameter& parameter,
                                                      juce::Button& buttonToUse,
                                                      juce::UndoManager* undoManager)
    : button (buttonToUse),
      link (
          parameter,
          [this] (float value) { setValue (value); },
          undoManager)
{
    sendInitialUpdate();
    button.addListener (this);
}

ButtonParameterAttachment::~ButtonParameterAttachment() { button.removeListener (this); }

void ButtonParameterAttachment::setValue (float newValue)
{
    // The synchronous notification reaches buttonClicked before setToggleState returns, so the
    // flag must cover the whole call. Other listeners of the button still hear the change.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonParameterAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        link.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace vn::pluginCore

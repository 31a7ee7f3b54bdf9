/*
 * Links a row of buttons to one parameter whose value is a position in the buttons array. A click
 * goes through buttonClicked, which finds the button and writes its index; a parameter change goes
 * through parameterChangedCallback, which turns on the button at that index. The array holds weak
 * references, so a deleted button leaves a null entry and the others keep their index.
 */
#include "editor_framework/TabAttachment.h"

namespace vn::pluginCore
{

TabAttachment::TabAttachment (juce::RangedAudioParameter& parameter,
                              const std::vector<juce::Button*>& buttonsToUse,
                              juce::UndoManager* undoManager)
    : parameterChangedCallback ([this] (float value) {
          const auto index = juce::roundToInt (value);

          // A value without a button, such as 3 in a row of three, changes nothing.
          if (juce::isPositiveAndBelow (index, buttons.size()))
              if (auto* button = dynamic_cast<juce::Button*> (buttons[index].get()))
                  button->setToggleState (true, juce::dontSendNotification);
      }),
      attachment (parameter, parameterChangedCallback, undoManager)
{
    const auto groupId = getRadioGroupId (parameter.getParameterID());

    for (auto* button : buttonsToUse)
    {
        if (button == nullptr)
            continue;

        buttons.add (button);
        button->addListener (this);
        button->setRadioGroupId (groupId, juce::sendNotification);
        button->setClickingTogglesState (true);
        button->setComponentID (parameter.getParameterID());
    }

    // Must come after the loop, since the callback finds its button in the filled array.
    attachment.sendInitialUpdate();
}

TabAttachment::~TabAttachment()
{
    for (auto& button : buttons)
        if (auto* b = dynamic_cast<juce::Button*> (button.get()))
            b->removeListener (this);
}

int TabAttachment::getRadioGroupId (const juce::String& parameterID)
{
    // The unsigned cast keeps a negative hash from giving a negative group.
    return (int) ((juce::uint32) parameterID.hashCode() % 65535u);
}

void TabAttachment::buttonClicked (juce::Button* clicked)
{
    // A radio group can also report the button it turns off; only the one turned on may write its
    // index.
    if (clicked == nullptr || ! clicked->getToggleState())
        return;

    for (int i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i].get() == clicked)
        {
            attachment.setValueAsCompleteGesture ((float) i);
            return;
        }
    }
}

} // namespace vn::pluginCore

/*
 * Maps a choice parameter to combo box items and back, with a flag that keeps a selection made by
 * the parameter from returning as a user gesture.
 */
#include "editor_framework/ComboBoxAttachment.h"

namespace vn::pluginCore
{

ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& parameterToUse,
                                        juce::ComboBox& comboBoxToUse,
                                        juce::UndoManager* undoManager)
    : parameter (dynamic_cast<juce::AudioParameterChoice&> (parameterToUse)),
      comboBox (comboBoxToUse),
      link (
          parameterToUse,
          [this] (float value) { setSelectionFromParameter (value); },
          undoManager)
{
    link.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment() { comboBox.removeListener (this); }

void ComboBoxAttachment::setSelectionFromParameter (float choiceIndex)
{
    // Index 2 selects id 3. With three items, index 5 is limited to id 3, and a negative index
    // selects id 1.
    const auto index = juce::roundToInt (choiceIndex);
    const auto itemId = index < 0 ? 1 : juce::jmin (index + 1, comboBox.getNumItems());

    if (comboBox.getSelectedId() == itemId)
        return;

    // comboBoxChanged runs inside setSelectedId because the notification is synchronous, so the
    // flag must be set first.
    const juce::ScopedValueSetter<bool> updatingNow (updating, true);
    comboBox.setSelectedId (itemId, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (updating)
        return;

    link.setValueAsCompleteGesture ((float) (comboBox.getSelectedId() - 1));
}

} // namespace vn::pluginCore

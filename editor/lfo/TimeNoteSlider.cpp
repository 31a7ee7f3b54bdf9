#include "editor/lfo/TimeNoteSlider.h"

namespace vn::Zorch2
{

TimeNoteSlider::TimeNoteSlider (pluginCore::PluginProcessor& processorToUse,
                                const juce::String& parameterID,
                                const juce::String& labelText)
    : PluginSliderControl (processorToUse, parameterID, juce::Slider::RotaryVerticalDrag, labelText),
      noteNames (makeNoteNames()),
      menuUpdates (1, [this] (int, float) { rebuildMenu(); })
{
    rebuildMenu();
    getSlider().setTextBoxIsEditable (false);
}

TimeNoteSlider::~TimeNoteSlider() = default;

juce::StringArray TimeNoteSlider::makeNoteNames()
{
    static constexpr int wholeNumerators[] = { 16, 8, 4, 2 };
    static constexpr int numBases = 11;

    juce::StringArray names;

    for (int base = 0; base < numBases; ++base)
    {
        const auto numerator = base < 4 ? wholeNumerators[base] : 1;
        const auto denominator = base < 4 ? 1 : 1 << (base - 4);
        const auto text = juce::String (numerator) + "/" + juce::String (denominator);

        names.add (text + "d");
        names.add (text);
        names.add (text + "t");
    }

    return names;
}

void TimeNoteSlider::colourChanged()
{
    PluginSliderControl::colourChanged();

    // Menus look their highlighted text colour up on the value label, inheriting from here.
    const auto thumb = findColour (juce::Slider::thumbColourId, false);
    if (! isColourSpecified (juce::PopupMenu::highlightedTextColourId)
        || findColour (juce::PopupMenu::highlightedTextColourId, false) != thumb)
        setColour (juce::PopupMenu::highlightedTextColourId, thumb);
}

void TimeNoteSlider::parameterChanged (const juce::String& parameterID, float newValue)
{
    PluginSliderControl::parameterChanged (parameterID, newValue);

    // A host automating on its audio thread lands here: nothing of the menu is touched there.
    menuUpdates.post (0, newValue);
}

int TimeNoteSlider::getCurrentIndex() const
{
    // The parameter rather than the slider: the slider catches up with a host change only when
    // the change is delivered, and the menu must never tick a stale value.
    if (auto* parameter = getParameters()[0])
        return (int) parameter->convertFrom0to1 (parameter->getValue());

    return (int) getSlider().getValue();
}

juce::PopupMenu& TimeNoteSlider::getNoteValueMenu()
{
    rebuildMenu();
    return menu;
}

void TimeNoteSlider::rebuildMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    menu.clear();

    const auto current = getCurrentIndex();
    const auto n = noteNames.size();

    if (n < 3)
        return;

    const auto rows = n / 3;
    juce::Component::SafePointer<juce::Slider> target (&getSlider());

    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < rows; ++row)
        {
            const auto index = 3 * row + column;
            menu.addItem (noteNames[index], true, index == current, [target, index] {
                if (target != nullptr)
                    target->setValue ((double) index, juce::sendNotificationAsync);
            });
        }
    }
}

} // namespace vn::Zorch2

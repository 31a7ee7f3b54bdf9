#pragma once

#include "editor/Zorch2LookAndFeel.h"
#include "editor_framework/MessageThreadMailbox.h"
#include "editor_framework/PluginSliderControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::Zorch2
{

/** The knob of an LFO's synced period: a note value, dragged like any knob or chosen from a
    menu laid out as a table (dotted values in the first column, straight ones in the second,
    triplets in the third) that a click on the value text opens, with the current value ticked.
*/
class TimeNoteSlider : public pluginCore::PluginSliderControl,
                       public Zorch2LookAndFeel::NoteValueControl
{
public:
    TimeNoteSlider (pluginCore::PluginProcessor& processor,
                    const juce::String& parameterID,
                    const juce::String& labelText);
    ~TimeNoteSlider() override;

    void colourChanged() override;

    /** Any thread: the menu is rebuilt on the message thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Message thread (or holding it off): fills the menu, ticking the parameter's current value. */
    void rebuildMenu();

    juce::Slider& getNoteValueSlider() override { return getSlider(); }
    /** The menu as it is about to be shown: rebuilt from the parameter's value right now. */
    juce::PopupMenu& getNoteValueMenu() override;

    /** The 33 note values: index = choice index of the synced period. */
    static juce::StringArray makeNoteNames();

    /** The choice index the menu ticks: the parameter's, else the slider's (truncated). */
    int getCurrentIndex() const;

    juce::PopupMenu menu;
    const juce::StringArray noteNames;

private:
    pluginCore::MessageThreadMailbox menuUpdates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeNoteSlider)
};

} // namespace vn::Zorch2

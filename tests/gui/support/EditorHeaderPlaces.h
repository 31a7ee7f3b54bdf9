#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vn::test::gui
{

/** Where the header's buttons and the LFO tabs are in the product's editor of a given size, for
    real input to aim at: the header is the top 15 %, with the burger button, and its presets bar
    is the compact one.
*/
juce::Point<int> nextPresetArrowCentre (juce::Rectangle<int> editorArea);
juce::Point<int> randomiseButtonCentre (juce::Rectangle<int> editorArea);
juce::Point<int> aButtonCentre (juce::Rectangle<int> editorArea);
juce::Point<int> bButtonCentre (juce::Rectangle<int> editorArea);
juce::Point<int> undoButtonCentre (juce::Rectangle<int> editorArea);
juce::Point<int> redoButtonCentre (juce::Rectangle<int> editorArea);

/** Where the drive knob is in an editor of the given size: the control's design rectangle,
    scaled, with the rotary knob in its upper 70 % (the label takes the bottom 30 %).
*/
juce::Point<int> driveKnobCentre (juce::Rectangle<int> editorArea);

/** Where the LFO section's tab of LFO A (0) or B (1) is, beside the section's title. */
juce::Point<int> lfoTabCentre (juce::Rectangle<int> editorArea, int tab);

/** Where the drive knob's value text is in an editor of the given size: over the middle of the
    rotary slider, which fills the control's square; a click on it opens the value's text box,
    which takes the same place.
*/
juce::Rectangle<int> driveValueTextArea (juce::Rectangle<int> editorArea);
juce::Point<int> driveValueTextCentre (juce::Rectangle<int> editorArea);

} // namespace vn::test::gui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** Gives an icon button its images: the off path in the off and off-hover colours, the on path
    in the on and on-hover colours. A button that toggles on a press shows its off image while
    pressed, so the press does not flash the on look before the state changes.
*/
void setDrawableButtonPaths (juce::DrawableButton& button,
                             const juce::Path& offPath,
                             juce::Colour offColour,
                             const juce::Path& onPath,
                             juce::Colour onColour,
                             juce::Colour offHoverColour,
                             juce::Colour onHoverColour);

} // namespace vn::pluginCore

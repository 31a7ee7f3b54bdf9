#pragma once

#include <juce_graphics/juce_graphics.h>

/** The icons of the header and the presets bar, drawn in a unit box. */
namespace vn::pluginCore::HeaderIcons
{

/** An arrow head pointing right. */
juce::Path arrowRight();
juce::Path undo();
/** The undo icon mirrored left to right. */
juce::Path redo();
juce::Path letterA();
juce::Path letterB();
/** Two overlapping sheets. */
juce::Path copy();
/** Two dice. */
juce::Path randomise();
/** Three rounded bars. */
juce::Path burger();
/** The maker's wordmark, made by tools/title (zorch2-make-title --logo), in a box 4.2 units wide
    and 1 high whose corners the outline's bounds include. */
juce::Path logo();

} // namespace vn::pluginCore::HeaderIcons

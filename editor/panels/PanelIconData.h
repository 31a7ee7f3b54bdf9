#pragma once

#include <juce_graphics/juce_graphics.h>

/** The effect panels' icons as path data (juce::Path::loadPathFromData), each one filled
    outline with the non-zero winding rule. Made by tools/panel-icons/make-panel-icons.
*/
namespace vn::Zorch2::PanelIconData
{

extern const unsigned char lowPass[200];
extern const unsigned char bandPass[386];
extern const unsigned char highPass[200];
extern const unsigned char comb[250];
/** A padlock, about 85 x 100 units. */
extern const unsigned char lock[332];
/** Two chain links, about 22 x 17 units. */
extern const unsigned char link[532];

template <size_t size>
juce::Path loadIcon (const unsigned char (&data)[size])
{
    juce::Path path;
    path.loadPathFromData (data, size);
    return path;
}

} // namespace vn::Zorch2::PanelIconData

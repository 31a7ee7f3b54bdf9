#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** The footer's tooltip area. Labels inside it get the smaller tooltip font. */
class TooltipDisplayComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0C32AADA,
        textColourId = 0x0C32AADB,
        emphasisedTextColourId = 0x0C32AADC,
        defaultTextColourId = 0x0C32AADD
    };
};

} // namespace vn::pluginCore

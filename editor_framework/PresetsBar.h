#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** The presets bar: preset name with previous and next arrows. */
class PresetsBar : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x00C19910
    };
};

} // namespace vn::pluginCore

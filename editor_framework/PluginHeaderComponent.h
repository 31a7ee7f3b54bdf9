#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** The editor's header bar. Text buttons inside it get the header's font rule from the maker's
    look-and-feel. */
class PluginHeaderComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0C324433
    };
};

} // namespace vn::pluginCore

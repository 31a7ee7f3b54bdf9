#pragma once

#include "editor_framework/TabAttachment.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vn::Zorch2
{

/** The filter's position as two tabs, "In" above "Out". Stays empty when the processor has no
    position parameter.
*/
class FilterPositionTabComponent : public juce::Component
{
public:
    explicit FilterPositionTabComponent (PluginAudioProcessor&);
    ~FilterPositionTabComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    PluginAudioProcessor& processor;
    std::vector<std::unique_ptr<juce::Button>> tabButtons;
    std::unique_ptr<pluginCore::TabAttachment> positionAttachment;
    juce::Colour backgroundColour { 0xff171616 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterPositionTabComponent)
};

} // namespace vn::Zorch2

#pragma once

#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vn::Zorch2
{

/** A plain panel with one framework control per parameter, in a grid: it keeps parameters
    editable in an area of the main component whose own panel is not there yet. */
class ParameterGroupPanel : public juce::Component
{
public:
    ParameterGroupPanel (PluginAudioProcessor& processor, const juce::StringArray& parameterIDs);
    ~ParameterGroupPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The control of a parameter, or null. */
    juce::Component* findControl (const juce::String& parameterID) const;

private:
    std::vector<std::unique_ptr<juce::Component>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterGroupPanel)
};

} // namespace vn::Zorch2

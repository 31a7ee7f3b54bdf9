#pragma once

#include "editor/panels/FilterPositionTabComponent.h"
#include "editor/panels/ModulatedKnobControl.h"
#include "editor/panels/PanelHelpers.h"
#include "editor_framework/PluginToggleControl.h"
#include "editor_framework/TabAttachment.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vn::Zorch2
{

/** The resonant filter: its on/off switch (the title "F i l t e r"), four type
   buttons (low-pass, band-pass, high-pass, comb), the In/Out position tabs and
   the cutoff and resonance knobs with their live modulation. While the filter
   is off, everything but the switch is disabled.
*/
class FilterComponent : public juce::Component
{
public:
    explicit FilterComponent (PluginAudioProcessor&);
    ~FilterComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    PluginAudioProcessor& processor;
    std::unique_ptr<PanelParameterAttachment> enabledAttachment;
    juce::AudioParameterBool* enabledParameter = nullptr;
    pluginCore::PluginToggleControl enableToggle;
    ModulatedKnobControl freqKnob;
    ModulatedKnobControl resKnob;
    juce::Path lowPassPath, bandPassPath, highPassPath, combPath;
    /** In choice order: low-pass, band-pass, high-pass, comb. */
    std::vector<std::unique_ptr<juce::Button>> typeButtons;
    juce::AudioParameterChoice* typeParameter = nullptr;
    std::unique_ptr<pluginCore::TabAttachment> typeAttachment;
    FilterPositionTabComponent positionTabs;
    juce::Colour backgroundColour { 0xff171616 };

private:
    void updateEnabledState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterComponent)
};

} // namespace vn::Zorch2

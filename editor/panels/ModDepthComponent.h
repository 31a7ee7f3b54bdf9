#pragma once

#include "editor/panels/PanelHelpers.h"
#include "editor_framework/ComponentIgnoringRightButton.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/TabAttachment.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vn::Zorch2
{

/** The "M o d u l a t i o n s" panel: per modulation target (drive, crush, downsample, filter
    frequency, filter resonance) a depth knob in the colour of the LFO that modulates it, with
    two small tabs under it choosing LFO A or LFO B. The filter rows are disabled while the
    filter is off.
*/
class ModDepthComponent : public juce::Component
{
public:
    explicit ModDepthComponent (PluginAudioProcessor& processor);
    ~ModDepthComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    static constexpr int numRows = 5;

    pluginCore::PluginSliderControl& getDepthKnob (int row) { return *depthKnobs[(size_t) row]; }
    /** The LFO A (lfo 0) or LFO B (lfo 1) tab of a row. */
    juce::ToggleButton& getSourceTab (int row, int lfo) { return sourceTabs[(size_t) (2 * row + lfo)]; }

private:
    using SourceTab = pluginCore::ComponentIgnoringRightButton<juce::ToggleButton>;

    void setUpRow (int row);
    void updateRowColours (int row);
    void updateKnobSourceColour (int row, float sourceValue);
    void updateRowsEnablement (float filterEnabledValue);

    PluginAudioProcessor& processor;
    juce::Label titleLabel { {}, "M o d u l a t i o n s" };
    std::array<std::unique_ptr<pluginCore::PluginSliderControl>, numRows> depthKnobs;
    std::array<SourceTab, 2 * numRows> sourceTabs;
    std::unique_ptr<PanelParameterAttachment> filterEnabledAttachment;
    std::array<std::unique_ptr<PanelParameterAttachment>, numRows> sourceAttachments;
    std::array<std::unique_ptr<pluginCore::TabAttachment>, numRows> sourceTabAttachments;
    juce::Colour backgroundColour { 0xff171616 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModDepthComponent)
};

} // namespace vn::Zorch2

#pragma once

#include "editor/panels/PanelHelpers.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::Zorch2
{

/** The compressor: its on/off switch (the title "C o m p"), the amount knob and the round
    Phat button. While the compressor is off, the knob and the Phat button are disabled.
*/
class CompressorComponent : public juce::Component
{
public:
    explicit CompressorComponent (PluginAudioProcessor&);
    ~CompressorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    PluginAudioProcessor& processor;
    std::unique_ptr<PanelParameterAttachment> enabledAttachment;
    juce::AudioParameterBool* enabledParameter = nullptr;
    pluginCore::PluginToggleControl enableToggle;
    pluginCore::PluginSliderControl amountControl;
    std::unique_ptr<pluginCore::PluginToggleControl> phatControl;
    juce::Colour backgroundColour { 0xff171616 };

private:
    void updatePhatImages();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorComponent)
};

} // namespace vn::Zorch2

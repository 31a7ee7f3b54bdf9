#pragma once

#include "editor_framework/PluginSliderControl.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::Zorch2
{

/** A short horizontal slider for a big knob's secondary amount, placed under the knob. With a
    dual-mode parameter, a right click (or ctrl-click) on the slider opens a menu that switches
    that parameter between "Shared" (one value for both channels) and "Per-Channel".
*/
class SmallSliderControl : public juce::Component
{
public:
    ~SmallSliderControl() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    pluginCore::PluginSliderControl& getSliderControl() noexcept { return sliderControl; }

protected:
    /** dualModeParameterID may be empty: then there is no menu. */
    SmallSliderControl (PluginAudioProcessor& processor,
                        const juce::String& parameterID,
                        const juce::String& tooltip,
                        const juce::String& dualModeParameterID);

private:
    void showDualModeMenu();

    PluginAudioProcessor& processor;
    pluginCore::PluginSliderControl sliderControl;
    juce::Colour backgroundColour { 0xff171616 };
    const juce::String dualModeParameterID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallSliderControl)
};

} // namespace vn::Zorch2

#pragma once

#include "editor/lfo/Led.h"
#include "editor_framework/ParameterLink.h"
#include "editor_framework/PluginSliderControl.h"
#include "engine/Zorch2Ids.h"
#include "engine/dsp/StereoComplexLFO.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace vn::Zorch2
{

/** One LFO's strip in the LFO section: its tab button, its global depth knob and an LED
    showing its current output, one half per stereo channel. A press on any of these selects
    the LFO's tab through onMouseDown; the press still reaches the child as usual.
*/
class LfoLabelLedComponent : public juce::Component
{
public:
    LfoLabelLedComponent (pluginCore::PluginProcessor& processor,
                          const juce::String& name,
                          const Zorch2Params::LfoParams& lfoParams,
                          juce::Colour lfoColour);
    ~LfoLabelLedComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Message thread: follows the LFO's published output; repaints the LED only when a
        channel's brightness moved by more than 0.01. Reads atomics only. */
    void updateLed (const StereoComplexLFO& lfo);

    /** Recolours the button, the knob and, at the stored brightness, the LED at once. */
    void setLfoColour (juce::Colour colour);

    /** Called on every mouse press on the strip's children. */
    std::function<void()> onMouseDown;

    /** Last brightness of the left (0) and right (1) channel. */
    std::array<float, 2> brightness { 0.0f, 0.0f };
    Led led { 2 };
    juce::TextButton tabButton;
    /** The LFO's depth as a fraction, following its Depth parameter. */
    float depth = 1.0f;
    std::unique_ptr<pluginCore::ParameterLink> depthAttachment;
    pluginCore::PluginSliderControl depthKnob;
    juce::Colour lfoColour;
    const juce::Colour backgroundColour { 0xff171616 };

    /** The frequency from which the LED lights steadily instead of flickering. */
    static constexpr float steadyLightFrequencyHz = 20.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoLabelLedComponent)
};

} // namespace vn::Zorch2

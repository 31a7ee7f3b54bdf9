#pragma once

#include "editor/lfo/TimeNoteSlider.h"
#include "editor/lfo/WaveformButton.h"
#include "editor_framework/ParameterLink.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"
#include "engine/PluginAudioProcessor.h"
#include "engine/Zorch2Ids.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::Zorch2
{

/** One LFO's controls: its rate (a free rate in Hz, or a note value while synced to the host
    tempo), the sync switch, the stereo phase offset, and its waveform with a menu button and
    previous/next arrows. The owner sets a new LFO colour by storing it in lfoColour and calling
    colourChanged.
*/
class OneLfoControlsComponent : public juce::Component
{
public:
    OneLfoControlsComponent (PluginAudioProcessor& processor,
                             const Zorch2Params::LfoParams& lfoParams,
                             juce::Colour lfoColour);
    ~OneLfoControlsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** Steps through the six real waveforms, wrapping round, as one host gesture. */
    void stepWaveform (int direction);

    /** Design rectangles (pixels of the 3114 x 1226 editor). */
    struct Layout
    {
        static inline const juce::Rectangle<int> syncToggle { 69, 902, 45, 75 };
        static inline const juce::Rectangle<int> waveformButton { 680, 865, 120, 120 };
        static inline const juce::Rectangle<int> previousWaveformButton { 680, 985, 50, 50 };
        static inline const juce::Rectangle<int> nextWaveformButton { 750, 985, 50, 50 };
        static inline const juce::Rectangle<int> phaseKnob { 403, 816, 250, 250 };
        static inline const juce::Rectangle<int> rateKnob { 145, 816, 250, 250 };
    };

    PluginAudioProcessor& processor;
    const Zorch2Params::LfoParams& lfoParams;
    juce::Colour lfoColour;
    std::unique_ptr<pluginCore::ParameterLink> syncAttachment;
    pluginCore::PluginSliderControl freeRateKnob;
    TimeNoteSlider noteKnob;
    pluginCore::PluginSliderControl phaseKnob;
    std::unique_ptr<pluginCore::PluginToggleControl> syncToggle;
    WaveformButton waveformButton;
    juce::DrawableButton previousWaveformButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton nextWaveformButton { {}, juce::DrawableButton::ImageFitted };
    juce::AudioParameterChoice* waveformParameter = nullptr;
    std::unique_ptr<pluginCore::ParameterLink> waveformAttachment;
    const juce::Colour backgroundColour { 0xff171616 };

private:
    void updateRateKnobVisibility();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OneLfoControlsComponent)
};

} // namespace vn::Zorch2

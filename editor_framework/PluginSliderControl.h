#pragma once

#include "core/PluginProcessor.h"
#include "editor_framework/MessageThreadMailbox.h"
#include "editor_framework/ParameterSlider.h"
#include "editor_framework/SliderParameterAttachment.h"
#include "editor_framework/TwoValueSliderAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::pluginCore
{

/** A knob or fader bound to a parameter (or a range slider bound to two), with its name
    label and, for range sliders, an editable value label per thumb.

    Rotary controls put the knob over the whole control with the name in the bottom 30 %;
    linear ones give the name the bottom (or, with the component property "labelAbove",
    the top) 10 %; an empty name gives the slider everything.
*/
class PluginSliderControl : public juce::Component,
                            public juce::ChangeBroadcaster,
                            public juce::AudioProcessorValueTreeState::Listener,
                            public juce::Label::Listener
{
public:
    /** One ID, or two (minimum, maximum) with a two-value style. */
    PluginSliderControl (PluginProcessor& processor,
                         const juce::StringArray& parameterIDs,
                         juce::Slider::SliderStyle style,
                         const juce::String& labelText);
    PluginSliderControl (PluginProcessor& processor,
                         const juce::String& parameterID,
                         juce::Slider::SliderStyle style,
                         const juce::String& labelText);
    /** A rotary knob dragged up and down. */
    PluginSliderControl (PluginProcessor& processor, const juce::String& parameterID, const juce::String& labelText);

    ~PluginSliderControl() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** Any thread. Range sliders hand the value to their value label on the message thread,
        without locking or allocating here.
    */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void labelTextChanged (juce::Label* editedLabel) override;

    ParameterSlider& getSlider() const noexcept { return *slider; }
    juce::Label& getLabel() noexcept { return label; }
    /** The minimum's (0) or maximum's (1) value label of a range slider; null otherwise. */
    juce::Label* getValueLabel (int index) const noexcept { return valueLabels[index]; }
    const juce::StringArray& getParameterIDs() const noexcept { return parameterIDs; }
    const juce::Array<juce::RangedAudioParameter*>& getParameters() const noexcept { return parameters; }

protected:
    PluginProcessor& processor;

private:
    bool isTwoValueStyle() const noexcept;
    void showValueText (int index, float plainValue);

    const juce::StringArray parameterIDs;
    // Fixed at construction, so the parameter listener can read it on any thread.
    const bool builtAsTwoValue;
    std::unique_ptr<ParameterSlider> slider;
    std::unique_ptr<SliderParameterAttachment> attachment;
    std::unique_ptr<TwoValueSliderAttachment> twoValueAttachment;
    juce::Label label;
    juce::OwnedArray<juce::Label> valueLabels;
    juce::Array<juce::RangedAudioParameter*> parameters;
    MessageThreadMailbox valueTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSliderControl)
};

} // namespace vn::pluginCore

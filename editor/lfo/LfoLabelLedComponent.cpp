/*
 * Joins a tab button, a depth knob and an LED in one strip. updateLed(), which the owner calls at
 * intervals, turns the LFO's published values into a brightness per channel, scaled by the depth
 * that the parameter attachment keeps current, and passes the colour to the LED. The strip also
 * listens to its own children's mouse events, so a press on one of them reaches onMouseDown.
 */
#include "editor/lfo/LfoLabelLedComponent.h"

#include "editor/panels/PanelHelpers.h"

namespace vn::Zorch2
{

namespace
{
    const juce::Colour unlit { 0xff171616 };

    int timesTruncated (int size, float factor) { return (int) ((float) size * factor); }
} // namespace

LfoLabelLedComponent::LfoLabelLedComponent (pluginCore::PluginProcessor& processor,
                                            const juce::String& name,
                                            const Zorch2Params::LfoParams& lfoParams,
                                            juce::Colour colour)
    : tabButton (name),
      depthKnob (processor, lfoParams.depth.getParamID(), juce::Slider::RotaryVerticalDrag, {}),
      lfoColour (colour)
{
    led.setOpaque (true);
    for (int channel = 0; channel < led.getNumChannels(); ++channel)
        led.setChannelColour (channel, juce::Colours::black);

    tabButton.setButtonText (name);

    setOpaque (true);
    // The strip itself takes no clicks, only its children do; the nested listener added at the end
    // of the constructor reports those, so mouseDown() runs once per press.
    setInterceptsMouseClicks (false, true);

    // The parameter counts in percent: 75 becomes a depth of 0.75.
    depthAttachment = makeParameterAttachment (processor.parameters, lfoParams.depth.getParamID(),
                                               [this] (float value) { depth = value * 0.01f; });

    tabButton.setColour (juce::TextButton::buttonColourId, backgroundColour.brighter (0.05f));
    tabButton.setColour (juce::TextButton::buttonOnColourId, lfoColour);
    tabButton.setColour (juce::TextButton::textColourOnId, backgroundColour);
    tabButton.setColour (juce::TextButton::textColourOffId, lfoColour);

    auto& slider = depthKnob.getSlider();
    slider.popupBubbleCustomiser = [this] (juce::BubbleComponent& bubble) {
        bubble.setColour (juce::BubbleComponent::outlineColourId, lfoColour);
    };

    addAndMakeVisible (depthKnob);
    addAndMakeVisible (tabButton);
    addAndMakeVisible (led);

    depthKnob.setColour (juce::Slider::thumbColourId, colour);

    slider.setTooltip (juce::translate ("LFO " + name + " Global Depth"));
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.getProperties().set ("filled", true);
    slider.setTextBoxIsEditable (false);

    led.setBackgroundColour (backgroundColour);
    led.setTooltip (juce::translate ("LED indicating the LFO output state"));

    addMouseListener (this, true);
}

LfoLabelLedComponent::~LfoLabelLedComponent()
{
    removeMouseListener (this);
    depthAttachment.reset();
}

void LfoLabelLedComponent::mouseDown (const juce::MouseEvent&)
{
    if (onMouseDown != nullptr)
        onMouseDown();
}

void LfoLabelLedComponent::parentHierarchyChanged()
{
    // The popup's parent is the top-level component, which is not yet known in the constructor and
    // can change later, so it is set again whenever the hierarchy changes.
    depthKnob.getSlider().setPopupDisplayEnabled (true, true, getTopLevelComponent(), 2000);
}

void LfoLabelLedComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void LfoLabelLedComponent::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    // A strip of 171 by 60 gives the button L = 76 and leaves R = 95, split into K = 66 for the
    // knob and E = 29 for the LED, which becomes a 29-pixel square at x = 142, y = 15.
    const auto L = juce::jmin (W, timesTruncated (W, 0.45f));
    tabButton.setBounds (0, 0, L, H);

    const auto R = W - L;
    const auto K = juce::jmin (R, timesTruncated (R, 0.7f));
    const auto E = R - K;

    const auto hx = timesTruncated (E, 0.15f);
    const auto vy = timesTruncated (H, 0.1f);
    depthKnob.setBounds (L + hx, vy, juce::jmax (K - 2 * hx, 0), juce::jmax (H - 2 * vy, 0));

    const auto S = juce::jmin (E, H);
    led.setBounds (L + K + (E - S) / 2, (H - S) / 2, S, S);
}

void LfoLabelLedComponent::updateLed (const StereoComplexLFO& lfo)
{
    const auto frequency = lfo.leftOscillator != nullptr ? lfo.leftOscillator->publishedFrequency.load() : 0.0f;
    const std::atomic<float>* outputs[] = { &lfo.lastLeftValue, &lfo.lastRightValue };

    for (size_t channel = 0; channel < brightness.size(); ++channel)
    {
        auto b = 1.0f;

        // The negated test sends a NaN frequency down this branch as well.
        if (! (frequency >= steadyLightFrequencyHz))
        {
            const auto v = outputs[channel]->load();
            // Brightness runs against the output: 0.25 gives 0.75, which a depth of 0.5 then
            // lowers to 0.375. Outputs of 0.001 or less give 0.999.
            b = v > 0.001f ? 1.0f - v : 0.999f;
        }

        b *= depth;

        // Compared with the last drawn value, so slow drift adds up: with steps of 0.004, the
        // third one is drawn.
        if (std::abs (b - brightness[channel]) > 0.01f)
        {
            brightness[channel] = b;
            led.setChannelColour ((int) channel, unlit.interpolatedWith (lfoColour, b));
        }
    }
}

void LfoLabelLedComponent::setLfoColour (juce::Colour colour)
{
    lfoColour = colour;
    tabButton.setColour (juce::TextButton::buttonOnColourId, colour);
    tabButton.setColour (juce::TextButton::textColourOffId, colour);
    depthKnob.setColour (juce::Slider::thumbColourId, colour);

    // updateLed() skips a channel whose brightness holds still, so the new colour has to be
    // applied here.
    for (size_t channel = 0; channel < brightness.size(); ++channel)
        led.setChannelColour ((int) channel, unlit.interpolatedWith (colour, brightness[channel]));

    repaint();
}

} // namespace vn::Zorch2

/*
 * Builds one LFO's page: a sync switch, two rate knobs that share one place, a phase knob, and a
 * waveform button with an arrow for each direction. A change of the sync parameter swaps the rate
 * knobs through updateRateKnobVisibility(), and the arrows change the waveform through
 * stepWaveform(). The pictures of the switch and the arrows are made in colourChanged(), which
 * reads lfoColour, so the owner assigns that member first and then makes the call.
 */
#include "editor/lfo/OneLfoControlsComponent.h"

#include "editor/lfo/LfoIcons.h"
#include "editor/panels/PanelHelpers.h"
#include "editor_framework/ComponentIgnoringRightButton.h"
#include "editor_framework/DrawableButtonPaths.h"

namespace vn::Zorch2
{

namespace
{
    const juce::String deltaPhi = juce::String::fromUTF8 ("\xe2\x88\x86\xcf\x86");
} // namespace

OneLfoControlsComponent::OneLfoControlsComponent (PluginAudioProcessor& processorToUse,
                                                  const Zorch2Params::LfoParams& params,
                                                  juce::Colour colour)
    : processor (processorToUse),
      lfoParams (params),
      lfoColour (colour),
      freeRateKnob (processor, params.freeRate.getParamID(), juce::Slider::RotaryVerticalDrag, "freq"),
      noteKnob (processor, params.syncedPeriod.getParamID(), "rate"),
      phaseKnob (processor, params.phaseDiff.getParamID(), juce::Slider::RotaryVerticalDrag, deltaPhi),
      waveformButton (processor, params.waveform.getParamID(), colour)
{
    noteKnob.getSlider().setTextBoxIsEditable (false);

    setOpaque (true);

    syncToggle = std::make_unique<pluginCore::PluginToggleControl> (
        processor, params.syncOrFree.getParamID(),
        new pluginCore::ComponentIgnoringRightButton<juce::DrawableButton> (juce::String(),
                                                                            juce::DrawableButton::ImageFitted),
        juce::translate ("Synchronize the LFO speed to the host application tempo"),
        juce::translate ("Set the LFO speed to be independent of the host application tempo"));
    syncToggle->buttonStateChanged (&syncToggle->getButton());
    addAndMakeVisible (*syncToggle);

    freeRateKnob.getSlider().setTooltip (juce::translate ("Adjust the LFO speed"));
    addAndMakeVisible (freeRateKnob);

    noteKnob.getSlider().setTooltip (juce::translate ("Adjust the LFO speed (drag the knob, or click to open a menu)"));
    addAndMakeVisible (noteKnob);

    // The value passed in is ignored: updateRateKnobVisibility() reads the parameter again, so the
    // constructor can call the same method without having a value.
    syncAttachment = makeParameterAttachment (processor.parameters, params.syncOrFree.getParamID(),
                                              [this] (float) { updateRateKnobVisibility(); });

    phaseKnob.getSlider().setTextValueSuffix ("%");
    phaseKnob.getSlider().setTooltip (
        juce::translate ("Stereo LFO: Sets the phase offset between the left and right channels"));
    addAndMakeVisible (phaseKnob);

    addAndMakeVisible (waveformButton);

    // Hosts find the parameter of the control under the mouse by its component ID.
    previousWaveformButton.setComponentID (params.waveform.getParamID());
    nextWaveformButton.setComponentID (params.waveform.getParamID());

    // With this the arrow steps on the press, not on the release.
    previousWaveformButton.setTriggeredOnMouseDown (true);
    previousWaveformButton.onClick = [this] { stepWaveform (-1); };
    previousWaveformButton.setTooltip (juce::translate ("Previous waveform"));
    addAndMakeVisible (previousWaveformButton);

    nextWaveformButton.setTriggeredOnMouseDown (true);
    nextWaveformButton.onClick = [this] { stepWaveform (1); };
    nextWaveformButton.setTooltip (juce::translate ("Next waveform"));
    addAndMakeVisible (nextWaveformButton);

    // Null when the cast fails; stepWaveform() then does nothing.
    waveformParameter =
        dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (params.waveform.getParamID()));
    // An empty callback is enough, because this attachment serves only to write the parameter in
    // stepWaveform().
    waveformAttachment = makeParameterAttachment (processor.parameters, params.waveform.getParamID(), [] (float) {});

    // Leaves exactly one rate knob visible from the start; both were made visible when they were
    // added.
    updateRateKnobVisibility();
}

OneLfoControlsComponent::~OneLfoControlsComponent()
{
    // The callbacks touch the knobs: they go first.
    waveformAttachment.reset();
    syncAttachment.reset();
}

void OneLfoControlsComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void OneLfoControlsComponent::resized()
{
    setDesignBounds (*syncToggle, Layout::syncToggle);
    setDesignBounds (waveformButton, Layout::waveformButton);
    setDesignBounds (previousWaveformButton, Layout::previousWaveformButton);
    setDesignBounds (nextWaveformButton, Layout::nextWaveformButton);
    setDesignBounds (phaseKnob, Layout::phaseKnob);
    // Both rate knobs take the same rectangle, which works because updateRateKnobVisibility()
    // shows one at a time.
    setDesignBounds (freeRateKnob, Layout::rateKnob);
    setDesignBounds (noteKnob, Layout::rateKnob);
}

void OneLfoControlsComponent::colourChanged()
{
    // The list's pointers must share one type for it to be deduced, hence the cast of noteKnob to
    // the type of the other two.
    for (auto* knob : { &freeRateKnob, static_cast<pluginCore::PluginSliderControl*> (&noteKnob), &phaseKnob })
        knob->setColour (juce::Slider::thumbColourId, lfoColour);

    const auto offColour = freeRateKnob.findColour (juce::Slider::trackColourId);
    // Reads back the colour the loop has just set, so the loop has to come first; before it, the
    // knob would still give the old colour.
    const auto onColour = freeRateKnob.findColour (juce::Slider::thumbColourId);
    const auto overColour = offColour.brighter (0.2f);

    // The switch shows its on state in the slightly darkened LFO colour; the arrows are never
    // on and show the LFO colour while pressed.
    if (auto* syncButton = dynamic_cast<juce::DrawableButton*> (&syncToggle->getButton()))
    {
        const auto note = LfoIcons::createNoteIcon();
        // The same path is passed for off and on, so only the colour tells the two states apart.
        pluginCore::setDrawableButtonPaths (*syncButton, note, offColour, note, onColour.darker (0.08f), overColour,
                                            onColour);
    }

    waveformButton.setLfoColour (lfoColour);

    const auto chevron = LfoIcons::createChevronIcon();
    const auto bounds = chevron.getBounds();
    auto mirrored = chevron;
    // Maps x to width - x. With a chevron from about 0 to 9.5, the tip at 9.5 goes to 0 and the
    // open side to 9.5, so it points left within the same box.
    mirrored.applyTransform (juce::AffineTransform (-1.0f, 0.0f, bounds.getRight() - bounds.getX(), 0.0f, 1.0f, 0.0f));

    pluginCore::setDrawableButtonPaths (previousWaveformButton, mirrored, offColour, mirrored, onColour, overColour,
                                        onColour);
    pluginCore::setDrawableButtonPaths (nextWaveformButton, chevron, offColour, chevron, onColour, overColour,
                                        onColour);
}

void OneLfoControlsComponent::updateRateKnobVisibility()
{
    auto* parameter = processor.parameters.getParameter (lfoParams.syncOrFree.getParamID());
    // The value is the normalised one from 0 to 1, so above 0.5 means synced; a missing parameter
    // counts as not synced and leaves freeRateKnob showing.
    const auto synced = parameter != nullptr && parameter->getValue() > 0.5f;

    freeRateKnob.setVisible (! synced);
    noteKnob.setVisible (synced);
}

void OneLfoControlsComponent::stepWaveform (int direction)
{
    // Both are needed: the parameter supplies the current index and the attachment takes the new
    // one.
    if (waveformParameter == nullptr || waveformAttachment == nullptr)
        return;

    const auto numWaveforms = WaveformButton::numWaveforms;
    const auto index = waveformParameter->getIndex();
    // Wraps at both ends. With six waveforms, index 5 steps forward to 6 % 6 = 0, and index 0
    // steps back to (0 + 6 - 1) % 6 = 5. Without the added numWaveforms, stepping back from 0
    // would give -1, since % keeps the sign of its left side.
    const auto next = direction > 0 ? (index + 1) % numWaveforms : (index + numWaveforms - 1) % numWaveforms;
    // The attachment gets the plain index as a float, not a fraction from 0 to 1.
    waveformAttachment->setValueAsCompleteGesture ((float) next);
}

} // namespace vn::Zorch2

/*
 * Stacks an optional mute-input row above the audio device selector and keeps the component
 * exactly as tall as the two together. Sizes travel both ways: resized() gives the selector the
 * area below the row, and when the selector then picks another height, childBoundsChanged() makes
 * this component follow. The isResizing flag keeps the two directions apart.
 */
#include "editor/standalone/StandaloneAudioSettings.h"

namespace vn::Zorch2
{

StandaloneAudioSettings::StandaloneAudioSettings (juce::AudioDeviceManager& deviceManager,
                                                  int maxInputChannels,
                                                  int maxOutputChannels,
                                                  bool showMidiOutput,
                                                  juce::Value muteInput,
                                                  bool canFeedBackToInput)
    : deviceSelector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels, true, showMidiOutput, true, false),
      canFeedBack (canFeedBackToInput)
{
    setOpaque (true);
    addAndMakeVisible (deviceSelector);

    muteButton.setClickingTogglesState (true);
    // Shares the caller's Value, so the button and the other holders of muteInput stay in step
    // without a listener here.
    muteButton.getToggleStateValue().referTo (muteInput);

    if (canFeedBack)
    {
        addAndMakeVisible (muteButton);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteButton, true);
    }
}

StandaloneAudioSettings::~StandaloneAudioSettings() = default;

void StandaloneAudioSettings::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

int StandaloneAudioSettings::getExtraHeight() const
{
    const auto itemHeight = deviceSelector.getItemHeight();
    // One and a half rows: an item height of 24 reserves 36 pixels, 12 of space and 24 for the
    // button.
    return canFeedBack ? itemHeight + itemHeight / 2 : 0;
}

void StandaloneAudioSettings::resized()
{
    // Placing the selector triggers childBoundsChanged(), which would otherwise call setSize() in
    // the middle of this layout.
    const juce::ScopedValueSetter<bool> scope (isResizing, true);
    auto r = getLocalBounds();

    if (canFeedBack)
    {
        // Lined up with the device selector's own rows: labels on the left, controls right.
        const auto itemHeight = deviceSelector.getItemHeight();
        muteButton.setBounds (r.proportionOfWidth (0.35f), itemHeight / 2, r.proportionOfWidth (0.6f), itemHeight);
        r.removeFromTop (getExtraHeight());
    }

    deviceSelector.setBounds (r);
}

void StandaloneAudioSettings::childBoundsChanged (juce::Component* child)
{
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void StandaloneAudioSettings::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + getExtraHeight());
}

} // namespace vn::Zorch2

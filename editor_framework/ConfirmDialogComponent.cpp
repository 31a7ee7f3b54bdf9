/*
 * Builds a two-button question from child components and leaves both the answer and the geometry
 * to others: clicks go out through onResult, and positions come from a look-and-feel that
 * implements LookAndFeelMethods. The colours are looked up in colourChanged, which the constructor
 * also runs so that the label starts with its themed colour.
 */
#include "ConfirmDialogComponent.h"

namespace vn::pluginCore
{

ConfirmDialogComponent::ConfirmDialogComponent (const juce::String& message,
                                                const juce::String& firstButtonText,
                                                const juce::String& secondButtonText)
    : messageLabel ({}, message),
      firstButton (firstButtonText),
      secondButton (secondButtonText)
{
    addAndMakeVisible (messageLabel);
    messageLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (firstButton);
    addAndMakeVisible (secondButton);

    // onResult is tested at the click, so it may be assigned after construction or left empty.
    firstButton.onClick = [this] {
        if (onResult)
            onResult (false);
    };
    secondButton.onClick = [this] {
        if (onResult)
            onResult (true);
    };

    colourChanged();
}

void ConfirmDialogComponent::paint (juce::Graphics& g) { g.fillAll (findColour (backgroundColourId)); }

void ConfirmDialogComponent::colourChanged()
{
    // JUCE does not paint what lies behind an opaque component, so the flag may be set only when
    // the fill hides everything: an alpha of 254 already clears it.
    setOpaque (findColour (backgroundColourId).getAlpha() == 255);
    messageLabel.setColour (juce::Label::textColourId, findColour (textColourId));
    repaint();
}

void ConfirmDialogComponent::resized()
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        lf->layoutConfirmDialogComponent (*this, messageLabel, firstButton, secondButton);
}

} // namespace vn::pluginCore

/*
 * Draws a rounded background and lays a text editor over it, which does the wrapping and display.
 * Colours set on the component are passed on to the editor in colourChanged(), so owners set them
 * here and not on the editor.
 */
#include "update/DisplayTextComponent.h"

namespace vn::pluginCore
{

DisplayTextComponent::DisplayTextComponent()
{
    addAndMakeVisible (textEditor);
    textEditor.setReadOnly (true);
    textEditor.setMultiLine (true, true);
    textEditor.setFont (juce::Font ("arial", "Regular", 12.0f));
    textEditor.setCaretVisible (false);
    textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    // Picks up colours the look and feel already defines, since no change is reported for those.
    colourChanged();
    setOpaque (false);
}

DisplayTextComponent::~DisplayTextComponent() = default;

void DisplayTextComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (backgroundColourId));
    g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1),
                            2.0f);
}

void DisplayTextComponent::resized()
{
    // One pixel in on each side, so the square editor leaves the rounded edge visible.
    textEditor.setBounds (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));
}

void DisplayTextComponent::colourChanged()
{
    // Without a background colour the text view keeps its own colours.
    if (! isColourSpecified (backgroundColourId) && ! getLookAndFeel().isColourSpecified (backgroundColourId))
        return;

    const auto background = findColour (backgroundColourId);
    textEditor.setColour (juce::TextEditor::backgroundColourId, background);
    textEditor.setColour (juce::TextEditor::highlightColourId, background.contrasting (0.1f));
    textEditor.setColour (juce::TextEditor::textColourId, findColour (textColourId));
}

} // namespace vn::pluginCore

/*
 * Holds one save action back until the user answers. The owner sets the message and pendingAction
 * and then makes the overlay visible; a button leads to confirm or cancel, which empties
 * pendingAction, hides the overlay, runs or drops the action, and last calls onAnswered. That
 * order lets the owner show a new question from within either callback. The layout and colours
 * follow the overlay's size and the popup menu colours of the current look-and-feel.
 */
#include "editor/PresetOverwriteConfirmationOverlay.h"

namespace vn::Zorch2
{

PresetOverwriteConfirmationOverlay::PresetOverwriteConfirmationOverlay()
    : titleLabel ({}, TRANS ("Overwrite preset?")),
      cancelButton (TRANS ("Cancel")),
      saveButton (TRANS ("Save"))
{
    // The veil takes every click, so nothing under it can be reached while it shows.
    setInterceptsMouseClicks (true, true);

    titleLabel.setJustificationType (juce::Justification::centred);
    // getFontHeightForComponent multiplies by this property: with the default category's 45 the
    // title comes to 81 design pixels.
    titleLabel.getProperties().set ("fontScale", (double) 1.8f);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setInterceptsMouseClicks (false, false);
    messageLabel.getProperties().set ("fontScale", (double) 1.1f);
    addAndMakeVisible (messageLabel);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
    cancelButton.onClick = [this] { cancel(); };
    saveButton.onClick = [this] { confirm(); };

    // Gives the labels their first colours; JUCE calls it again when the look-and-feel changes.
    colourChanged();
}

PresetOverwriteConfirmationOverlay::~PresetOverwriteConfirmationOverlay() = default;

void PresetOverwriteConfirmationOverlay::cancel()
{
    if (! isVisible())
        return;

    // A moved-from function has no defined content, hence the explicit null. The action and what
    // it captured are gone before onAnswered runs, which may already bring the next question.
    auto action = std::move (pendingAction);
    pendingAction = nullptr;
    setVisible (false);
    action = nullptr;

    if (onAnswered)
        onAnswered();
}

void PresetOverwriteConfirmationOverlay::confirm()
{
    if (! isVisible())
        return;

    // The save runs from a local copy with the overlay already hidden. If it leads to another
    // question, that one can fill pendingAction without being wiped here, and the editor does not
    // turn it away because the overlay is still visible.
    auto action = std::move (pendingAction);
    pendingAction = nullptr;
    setVisible (false);

    if (action)
        action();

    action = nullptr;

    if (onAnswered)
        onAnswered();
}

void PresetOverwriteConfirmationOverlay::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto mx = juce::roundToInt (0.08 * W), my = juce::roundToInt (0.08 * H);
    const auto aw = juce::jmax (W - 2 * mx, 0), ah = juce::jmax (H - 2 * my, 0);

    // At 1000 x 400 the margins are 80 and 32, which leaves 840 x 336; the panel is then 378 x 168
    // at (311, 116), centred in the overlay.
    const auto pw = juce::roundToInt (0.45 * aw), ph = juce::roundToInt (0.5 * ah);
    panelBounds = { mx + aw / 2 - pw / 2, my + ah / 2 - ph / 2, pw, ph };

    const auto dx = juce::roundToInt (0.07 * pw), dy = juce::roundToInt (0.08 * ph);
    auto content = panelBounds.reduced (dx, dy);
    // Taken before the strips are cut off, since content shrinks with each cut. A height of 142
    // gives 34 for the title, 31 for the buttons, a gap of 10 and 67 for the message.
    const auto ch = content.getHeight();

    titleLabel.setBounds (content.removeFromTop (juce::roundToInt (0.24 * ch)));
    auto buttons = content.removeFromBottom (juce::roundToInt (0.22 * ch));
    content.removeFromBottom (juce::roundToInt (0.06 * ph));
    messageLabel.setBounds (content);

    const auto g = juce::roundToInt (0.025 * pw);
    saveButton.setBounds (buttons.removeFromLeft ((buttons.getWidth() - g) / 2));
    buttons.removeFromLeft (g);
    cancelButton.setBounds (buttons);
}

void PresetOverwriteConfirmationOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9e));

    const auto panel = panelBounds.toFloat();
    const auto ph = panel.getHeight();

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x8c), juce::roundToInt (0.08f * ph), {})
        .drawForRectangle (g, panelBounds);

    g.setColour (findColour (juce::PopupMenu::backgroundColourId, true));
    g.fillRoundedRectangle (panel, 0.06f * ph);

    g.setColour (findColour (juce::PopupMenu::textColourId, true).withAlpha ((juce::uint8) 0x73));
    // A one-pixel line is centred on its path, so the half-pixel inset keeps it crisp and inside
    // the panel.
    g.drawRoundedRectangle ({ panel.getX() + 0.5f, panel.getY() + 0.5f, juce::jmax (panel.getWidth() - 1.0f, 0.0f),
                              juce::jmax (ph - 1.0f, 0.0f) },
                            0.06f * ph, 1.0f);
}

void PresetOverwriteConfirmationOverlay::colourChanged()
{
    // The labels hold copies of these colours, so a theme change reaches them only through this
    // method.
    titleLabel.setColour (juce::Label::textColourId, findColour (juce::PopupMenu::highlightedTextColourId, true));
    messageLabel.setColour (juce::Label::textColourId, findColour (juce::PopupMenu::textColourId, true));
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> PresetOverwriteConfirmationOverlay::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

} // namespace vn::Zorch2

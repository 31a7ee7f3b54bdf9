/*
 * Draws one theme row of a popup menu and polls on a timer to decide when that theme is previewed.
 * Each tick first reports a held up or down key, then asks the owner whether previews are allowed,
 * and runs the preview only when the highlight has just arrived. Mouse events are only reported to
 * the owner, whose answer decides the next preview. Once detached, the row has no timer or
 * callbacks left but can still be painted.
 */
#include "editor/themes/ThemeMenuItemComponent.h"

namespace vn::Zorch2
{

ThemeMenuItemComponent::ThemeMenuItemComponent (juce::String itemName,
                                                ThemeColours itemColours,
                                                bool isTicked,
                                                std::function<void()> arrowKeyDown,
                                                std::function<void()> mouseActivity,
                                                std::function<bool()> previewAllowed,
                                                std::function<void()> preview)
    : name (std::move (itemName)),
      colours (itemColours),
      ticked (isTicked),
      onArrowKeyDown (std::move (arrowKeyDown)),
      onMouseActivity (std::move (mouseActivity)),
      isPreviewAllowed (std::move (previewAllowed)),
      previewTheme (std::move (preview))
{
    startTimer (33);
}

ThemeMenuItemComponent::~ThemeMenuItemComponent() { stopTimer(); }

void ThemeMenuItemComponent::detach()
{
    // Mouse events can still arrive after this, so every caller tests its callback for null before
    // using it.
    stopTimer();
    onArrowKeyDown = nullptr;
    onMouseActivity = nullptr;
    isPreviewAllowed = nullptr;
    previewTheme = nullptr;
}

void ThemeMenuItemComponent::mouseMove (const juce::MouseEvent&)
{
    if (onMouseActivity)
        onMouseActivity();
}

void ThemeMenuItemComponent::mouseEnter (const juce::MouseEvent&)
{
    if (onMouseActivity)
        onMouseActivity();
}

void ThemeMenuItemComponent::mouseExit (const juce::MouseEvent&)
{
    if (onMouseActivity)
        onMouseActivity();
}

void ThemeMenuItemComponent::timerCallback()
{
    // Keys are reported before the highlight is examined, so a permission the owner grants in
    // response already counts in this same tick.
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::upKey)
        || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::downKey))
    {
        if (onArrowKeyDown)
            onArrowKeyDown();
    }

    // A callback may have detached this entry (its owner closed the menu).
    const auto highlighted = isItemHighlighted();

    // Fires on the rising edge only: highlight readings of no, yes, yes, no give one preview, at
    // the first yes. The state is stored even when the preview was refused, so a row already
    // highlighted by the mouse is not previewed when a key goes down later.
    if (highlighted && ! wasHighlighted && isPreviewAllowed && isPreviewAllowed() && previewTheme)
        previewTheme();

    wasHighlighted = highlighted;
}

void ThemeMenuItemComponent::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto highlighted = isItemHighlighted();
    const auto background =
        juce::Rectangle<float> (1.0f, 0.5f, juce::jmax (W - 2.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f));
    const auto mark = findColour (juce::PopupMenu::highlightedTextColourId, false);

    if (highlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId, false));
        g.fillRoundedRectangle (background, 3.0f);
    }
    else if (ticked)
    {
        g.setColour (mark.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (background, 3.0f);
    }

    const auto s = juce::jmin (W, 4.0f);

    if (ticked)
    {
        g.setColour (mark.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle ({ 0.5f, 3.0f, juce::jmax (s - 1.0f, 0.0f), juce::jmax (H - 6.0f, 0.0f) }, 1.5f);
    }

    auto font = getLookAndFeel().getPopupMenuFont();
    // Inverse of getIdealSize: a 13 px menu font asks for a 20 px row, and 0.65 * 20 gives 13
    // again.
    font.setHeight (0.65f * H);
    g.setFont (font);
    g.setColour (highlighted ? mark : findColour (juce::PopupMenu::textColourId, false));
    g.drawFittedText (name, juce::roundToInt (s + 8.0f), 0, juce::roundToInt (juce::jmax (W - s - 16.0f, 0.0f)),
                      juce::roundToInt (H), juce::Justification::centredLeft, 1);

    // Three dots, centred in the area at the right edge, each over a faint shadow.
    const auto a = juce::jmin (W - s, 34.0f);
    // Three 8 px dots at an 11 px pitch span 30 px, hence the 15. With W = 140 the 34 px area is
    // centred at 123, so the dots run from 108 to 138.
    const auto x0 = W - a / 2.0f - 15.0f;
    const auto y0 = H / 2.0f - 4.0f;
    const juce::uint32 dots[] = { colours.main, colours.lfoA, colours.lfoB };

    for (int k = 0; k < 3; ++k)
    {
        const auto x = x0 + 11.0f * (float) k;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (x - 0.8f, y0 - 0.8f, 9.6f, 9.6f);
        g.setColour (juce::Colour (dots[k]));
        g.fillEllipse (x, y0, 8.0f, 8.0f);
    }
}

void ThemeMenuItemComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    const auto font = getLookAndFeel().getPopupMenuFont();
    idealHeight = juce::roundToInt (font.getHeight() / 0.65f);
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (name));
    // Two row heights are added for the strip, gaps and dots: text of 120 px in a 20 px row asks
    // for 160, while 90 px gives 130 and is raised to 140.
    idealWidth = juce::jmax (textWidth + 2 * idealHeight, 140);
}

} // namespace vn::Zorch2

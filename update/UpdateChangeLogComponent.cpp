/*
 * Draws the change-log overlay, lays out its children and passes button clicks to the owner's
 * callbacks. Painting and layout both take the panel from getPanelBounds(), computed afresh from
 * the current size, so the frame and its contents agree. Construction and look-and-feel changes
 * both lead to colourChanged(), which derives the text view's colours from the panel colour.
 */
#include "update/UpdateChangeLogComponent.h"

namespace vn::pluginCore
{

UpdateChangeLogComponent::UpdateChangeLogComponent()
    : titleLabel ({}, juce::translate ("An update is available")),
      downloadButton (juce::translate ("proceed to download page")),
      closeButton (juce::translate ("close"))
{
    // The background fill is translucent, so whatever lies behind must be painted first.
    setOpaque (false);

    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    downloadButton.onClick = [this] {
        if (downloadPageUrl.toString (true).isNotEmpty())
            downloadPageUrl.launchInDefaultBrowser();

        if (onProceed)
            onProceed();
    };

    addAndMakeVisible (closeButton);
    addAndMakeVisible (downloadButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (displayText);

    colourChanged();
}

UpdateChangeLogComponent::~UpdateChangeLogComponent() = default;

void UpdateChangeLogComponent::lookAndFeelChanged() { colourChanged(); }

void UpdateChangeLogComponent::colourChanged()
{
    // With the colour set neither here nor in the look-and-feel, findColour() would return a mere
    // fallback, and the text view would be tinted after it.
    if (! isColourSpecified (backgroundColourId) && ! getLookAndFeel().isColourSpecified (backgroundColourId))
        return;

    const auto panel = findColour (backgroundColourId);
    displayText.setColour (DisplayTextComponent::backgroundColourId, panel.darker (0.1f));
    displayText.setColour (DisplayTextComponent::textColourId, panel.contrasting (0.8f));
}

juce::Rectangle<int> UpdateChangeLogComponent::getPanelBounds() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The casts cut off fractions. An overlay of 1000 x 600 gives a panel at (150, 90) of 700 x
    // 420.
    return { (int) (panelArea.getX() * w), (int) (panelArea.getY() * h), (int) (panelArea.getWidth() * w),
             (int) (panelArea.getHeight() * h) };
}

void UpdateChangeLogComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x66000000));

    const auto panel = getPanelBounds();
    const auto cornerSize = 0.02f * (float) panel.getHeight();
    const auto colour = findColour (backgroundColourId);

    g.setColour (colour);
    g.fillRoundedRectangle (panel.toFloat(), cornerSize);

    g.setColour (colour.contrasting (0.5f));
    // The half-pixel shift and the size less one keep the one-pixel outline inside the filled
    // panel; jmax keeps an empty panel from giving a negative size.
    g.drawRoundedRectangle ((float) panel.getX() + 0.5f, (float) panel.getY() + 0.5f,
                            (float) juce::jmax (panel.getWidth() - 1, 0), (float) juce::jmax (panel.getHeight() - 1, 0),
                            cornerSize, 1.0f);
}

void UpdateChangeLogComponent::resized()
{
    const auto panel = getPanelBounds();
    const auto W = panel.getWidth();
    const auto H = panel.getHeight();

    const auto margin = juce::jmin ((int) (0.05f * (float) W), (int) (0.05f * (float) H));
    const auto x0 = panel.getX() + margin;
    const auto y0 = panel.getY() + margin;
    const auto iw = juce::jmax (W - 2 * margin, 0);
    const auto ih = juce::jmax (H - 2 * margin, 0);

    // T is the row height that buttons, gaps and font are scaled from. For a 700 x 420 panel the
    // margin is 21, ih is 378 and T is 45; the gap is 15 and the button row starts 273 below
    // textTop. Each height is capped by what is left, so none turns negative on a tiny panel.
    const auto T = (int) (0.12f * (float) ih);
    const auto titleHeight = juce::jmin (ih, T);
    titleLabel.setBounds (x0, y0, iw, titleHeight);

    const auto rest = ih - titleHeight;
    const auto gap = juce::jmin (rest, T / 3);
    const auto textTop = y0 + titleHeight + gap;
    const auto r2 = rest - gap;
    const auto bh = juce::jmin (r2, T);
    const auto ts = r2 - bh;
    const auto by = textTop + ts;

    closeButton.setBounds (x0, by, iw, bh);
    // This call sets both width and height, so the bounds are set again afterwards: width capped,
    // right edge aligned, height back to bh.
    closeButton.changeWidthToFitText (T);
    const auto cw = juce::jmin (iw, closeButton.getWidth());
    closeButton.setBounds (x0 + iw - cw, by, cw, bh);

    const auto ds = (iw - cw) - juce::jmin (iw - cw, T);
    downloadButton.setBounds (x0, by, ds, bh);
    downloadButton.changeWidthToFitText (T);
    const auto dw = juce::jmin (ds, downloadButton.getWidth());
    downloadButton.setBounds (x0 + ds - dw, by, dw, bh);

    displayText.textEditor.applyFontToAllText (juce::Font ((float) T * 0.5f));
    displayText.setBounds (x0, textTop, iw, ts - juce::jmin (ts, T / 3));
}

} // namespace vn::pluginCore

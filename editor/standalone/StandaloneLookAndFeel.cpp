/*
 * Draws the standalone window's widgets in a fixed dark palette and one embedded typeface. The
 * constructor passes the palette to LookAndFeel_V4 and adds the few colour ids that the scheme
 * doesn't set as wanted. The font overrides all go through getTextFont(), so they decide only the
 * height, which is capped at 15; the title bar instead uses half its own height.
 */
#include "editor/standalone/StandaloneLookAndFeel.h"

#include <Zorch2Assets.h>

namespace vn::Zorch2
{

namespace
{
    // The built-in theme's colours, as the editor's look-and-feel derives them.
    const juce::Colour windowBackground { 0xff171616 };
    const juce::Colour barBackground { 0xff121111 };
    const juce::Colour widgetBackground { 0xff262525 };
    const juce::Colour menuBackground { 0xff161515 };
    const juce::Colour outline { 0xff444444 };
    const juce::Colour text { 0xffc8c8c8 };
    const juce::Colour accent { 0xffb91b18 };
} // namespace

// The scheme's nine colours are positional: window, widget and menu background, outline, default
// text, default fill, highlighted text, highlighted fill, menu text. Swapping two compiles but
// recolours the widgets.
StandaloneLookAndFeel::StandaloneLookAndFeel()
    : juce::LookAndFeel_V4 ({ windowBackground, widgetBackground, menuBackground, outline, text, accent,
                              juce::Colours::white, accent, text }),
      textFace (juce::Typeface::createSystemTypefaceFor (Zorch2Assets::MontserratRegular_ttf,
                                                         (size_t) Zorch2Assets::MontserratRegular_ttfSize))
{
    setColour (bannerBackgroundColourId, barBackground);
    setColour (bannerLineColourId, accent);
    setColour (juce::DocumentWindow::textColourId, text);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

StandaloneLookAndFeel::~StandaloneLookAndFeel() = default;

juce::Font StandaloneLookAndFeel::getTextFont (float height) const { return juce::Font (textFace).withHeight (height); }

juce::Font StandaloneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 pixels high gets text of height 12; from 25 pixels upwards the cap of 15
    // applies.
    return getTextFont (juce::jmin (15.0f, (float) buttonHeight * 0.6f));
}

juce::Font StandaloneLookAndFeel::getLabelFont (juce::Label& label)
{
    return getTextFont (juce::jmin (15.0f, label.getFont().getHeight()));
}

juce::Font StandaloneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return getTextFont (juce::jmin (15.0f, (float) box.getHeight() * 0.6f));
}

juce::Font StandaloneLookAndFeel::getPopupMenuFont() { return getTextFont (15.0f); }

void StandaloneLookAndFeel::drawToggleButton (juce::Graphics& g,
                                              juce::ToggleButton& button,
                                              bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // JUCE's drawing, with the text face.
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.6f);
    // For a button 20 pixels high the font is 12, the tick box 13.2 wide with its top at 3.4, and
    // the text starts at 13 + 10 = 23.
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (getTextFont (fontSize));

    // setOpacity() alters the current colour, so it has to follow setColour().
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 1);
}

void StandaloneLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window,
                                                        juce::Graphics& g,
                                                        int w,
                                                        int h,
                                                        int titleSpaceX,
                                                        int titleSpaceW,
                                                        const juce::Image*,
                                                        bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    g.setColour (findColour (bannerBackgroundColourId));
    g.fillAll();

    const auto font = getTextFont ((float) h * 0.5f);
    const auto textW = juce::jmin (titleSpaceW, font.getStringWidth (window.getName()));
    // Centred on the whole bar rather than on the title space, then pushed right if that would
    // start before titleSpaceX.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);
    // Pulls the text back so that it ends inside the title space. With w 400, titleSpaceX 10,
    // titleSpaceW 250 and textW 240, centring gives 80 and this limit gives 20. As textW is at
    // most titleSpaceW, the result can't fall below titleSpaceX.
    textX = juce::jmin (textX, titleSpaceX + titleSpaceW - textW);

    g.setFont (font);
    g.setColour (window.findColour (juce::DocumentWindow::textColourId)
                     .withMultipliedAlpha (window.isActiveWindow() ? 1.0f : 0.6f));
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

} // namespace vn::Zorch2

/*
 * Gives the editor its fonts, default colours, drawing and layout, which JUCE and the project's
 * components reach through getLookAndFeel(). The embedded fonts are built once and shared by all
 * instances; the constructor copies them into members that the drawing methods resize as needed.
 * Text sizes follow the component's own size, so they scale with the editor. Components adjust
 * details through named properties such as "bold", "fontScale" or "rotate", and some choices
 * depend on which kind of parent a component sits in.
 */
#include "LookAndFeel.h"

#include "AnimatedComponent.h"
#include "EmbeddedTypeface.h"
#include "KeptUntilShutdown.h"
#include "PluginHeaderComponent.h"
#include "PresetsBar.h"
#include "TooltipDisplayComponent.h"
#include "update/DisplayTextComponent.h"
#include "update/UpdateChangeLogComponent.h"

#include <Zorch2Assets.h>

#include <cmath>
#include <mutex>

namespace vn::pluginCore
{

namespace
{
    // The height of 14 is only a starting value; the methods below ask for their own with
    // withHeight.
    juce::Font makeEmbeddedFont (const void* data, int size)
    {
        return juce::Font (createEmbeddedTypeface (data, (size_t) size)).withHeight (14.0f);
    }

    // The first call builds the fonts and hands one reference to keepUntilShutdown, so they
    // outlive the last LookAndFeel and reopening an editor does not parse them again. The static
    // pointer is weak so that it does not hold typefaces beyond JUCE's shutdown; a later call
    // would find it expired and build a new set.
    std::shared_ptr<LookAndFeel::VnFonts> getSharedFonts()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<LookAndFeel::VnFonts> shared;

        // The lock is held while the fonts are built, so two threads cannot each make a set.
        const juce::SpinLock::ScopedLockType sl (lock);
        auto fonts = shared.lock();
        if (fonts == nullptr)
        {
            fonts = std::make_shared<LookAndFeel::VnFonts>();
            shared = fonts;
            keepUntilShutdown (fonts);
        }
        return fonts;
    }

    // Returns the nearest enclosing component of type T, or null. The search starts at the parent,
    // so the component itself never matches.
    template <typename T>
    T* findAncestor (const juce::Component& c)
    {
        for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (auto* found = dynamic_cast<T*> (p))
                return found;
        return nullptr;
    }
} // namespace

LookAndFeel::VnFonts::VnFonts()
    : barlowRegular (makeEmbeddedFont (Zorch2Assets::BarlowRegular_ttf, Zorch2Assets::BarlowRegular_ttfSize)),
      barlowSemiBold (makeEmbeddedFont (Zorch2Assets::BarlowSemiBold_ttf, Zorch2Assets::BarlowSemiBold_ttfSize)),
      barlowBold (makeEmbeddedFont (Zorch2Assets::BarlowBold_ttf, Zorch2Assets::BarlowBold_ttfSize)),
      // The maker's monospaced face is not available here: a medium monospaced face of the same
      // role stands in for it.
      barlowMonoMedium (makeEmbeddedFont (Zorch2Assets::AzeretMonoMedium_ttf, Zorch2Assets::AzeretMonoMedium_ttfSize))
{}

// Returns the height unchanged if the text fits, otherwise shrinks it in proportion to the excess:
// text measuring 150 at height 20, in a width of 100, gives 100 / 150 * 20 = 13 after truncation.
// The horizontal scale is reset to 1 first, so that a squeezed font does not distort the
// measurement.
int fitFontHeightToWidth (const juce::Font& font, int width, int height, const juce::String& text)
{
    const auto sized = font.withHeight ((float) height).withHorizontalScale (1.0f);
    const auto measured = (int) std::ceil (sized.getStringWidthFloat (text));
    if (measured > width)
        return (int) ((float) width / (float) measured * (float) height);
    return height;
}

LookAndFeel::LookAndFeel()
    : fonts (getSharedFonts()),
      regularFont (fonts->barlowRegular),
      semiBoldFont (fonts->barlowSemiBold),
      boldFont (fonts->barlowBold),
      monoMediumFont (fonts->barlowMonoMedium),
      monoTextFont (14.0f),
      textFont (14.0f),
      boldTextFont (14.0f)
{
    setColour (UpdateChangeLogComponent::backgroundColourId, juce::Colour (0xff111111));
    setColour (ConfirmDialogComponent::backgroundColourId, juce::Colours::lightgrey);
    setColour (ConfirmDialogComponent::textColourId, juce::Colours::black);
    setColour (DisplayTextComponent::backgroundColourId, juce::Colour (0xff0c0c0c));
    setColour (DisplayTextComponent::textColourId, juce::Colour (0xffeeeeee));
    setColour (TooltipDisplayComponent::backgroundColourId, juce::Colour (0xff111111));
    setColour (TooltipDisplayComponent::textColourId, juce::Colour (0xffaaaaaa));
    setColour (TooltipDisplayComponent::emphasisedTextColourId, juce::Colour (0xfff2f2f2));
    setColour (TooltipDisplayComponent::defaultTextColourId, juce::Colours::lightcoral);
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour (PluginHeaderComponent::backgroundColourId, juce::Colour (0xff111111));
    setColour (footerBackgroundColourId, juce::Colour (0xff111111));
    setColour (PresetsBar::backgroundColourId, juce::Colour (0xff111111));
    // The three backgrounds hold the same grey, so the id chosen in FilledPathButton::paintButton
    // makes no difference until one of them is changed.
    setColour (FilledPathButton::buttonDownColourId, juce::Colours::darkgrey);
    setColour (FilledPathButton::buttonColourId, juce::Colours::darkgrey);
    setColour (FilledPathButton::buttonOverColourId, juce::Colours::darkgrey);
    setColour (FilledPathButton::pathOnColourId, juce::Colours::white);
    setColour (FilledPathButton::pathColourId, juce::Colours::lightgrey);
    setColour (FilledPathButton::pathOverColourId, juce::Colours::lightgrey.brighter (0.4f));

    // The methods below draw with textFont and boldTextFont, so this is where the plain 14-point
    // fonts from the initialiser list give way to the embedded ones.
    textFont = regularFont;
    boldTextFont = semiBoldFont;
}

LookAndFeel::~LookAndFeel() = default;

void LookAndFeel::drawScrollbar (juce::Graphics& g,
                                 juce::ScrollBar& bar,
                                 int x,
                                 int y,
                                 int width,
                                 int height,
                                 bool isScrollbarVertical,
                                 int thumbStartPosition,
                                 int thumbSize,
                                 bool isMouseOver,
                                 bool)
{
    // The whole content is visible, so there is nothing to scroll and no thumb is drawn.
    if (bar.getRangeLimit() == bar.getCurrentRange())
        return;

    // The thumb is inset by one pixel on every side: a start of 40 and a size of 30 cover 41 to
    // 69. The lower limit of 0 keeps a bar or thumb under two pixels from getting a negative size.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 1, thumbStartPosition + 1, juce::jmax (width - 2, 0),
                                                   juce::jmax (thumbSize - 2, 0))
                           : juce::Rectangle<int> (thumbStartPosition + 1, y + 1, juce::jmax (thumbSize - 2, 0),
                                                   juce::jmax (height - 2, 0));

    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        colour = colour.brighter (0.25f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb.toFloat(), 4.0f);
}

// Buttons inside the header take 80% of their height, at least 8, without regard to the text's
// width. Others are fitted to their width and then capped at 70% of the height. At a height of 30,
// text that fits gives the smaller of 27 and 21, so 21; text twice too wide is fitted to 15 and
// gives 13.5.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (findAncestor<PluginHeaderComponent> (button) != nullptr)
        return textFont.withHeight (juce::jmax ((float) buttonHeight * 0.8f, 8.0f));

    const auto fitted = fitFontHeightToWidth (textFont, button.getWidth(), buttonHeight, button.getButtonText());
    return textFont.withHeight (juce::jmin ((float) fitted * 0.9f, (float) buttonHeight * 0.7f));
}

void LookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g,
                                            const juce::Rectangle<float>& area,
                                            juce::Colour backgroundColour,
                                            bool isOpen,
                                            bool isMouseOver)
{
    juce::Path triangle;
    // An open item points down and a closed one to the right. The coordinates matter only as
    // proportions, since the triangle is scaled to the target below.
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f);
    else
        triangle.addTriangle (0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f);

    // Keeps the middle third of the height, so a box 24 high gives a triangle at most 8 high, and
    // moves it two pixels to the right.
    const auto target = area.withTrimmedTop (area.getHeight() / 3.0f)
                            .withTrimmedBottom (area.getHeight() / 3.0f)
                            .translated (2.0f, 0.0f);

    // The contrast colour works on light and dark backgrounds alike; its opacity goes from about
    // 30% to 50% under the mouse.
    g.setColour (backgroundColour.contrasting (1.0f).withAlpha ((juce::uint8) (isMouseOver ? 0x80 : 0x4c)));
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, true));
}

juce::CaretComponent* LookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // Ownership passes to the caller, normally the text editor that asked for the caret.
    return new MyCaretComponent (keyFocusOwner);
}

void LookAndFeel::MyCaretComponent::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The base call comes first because it shows the caret, restarts its blinking and sets its own
    // bounds, which the next line replaces to apply caretWidth.
    juce::CaretComponent::setCaretPosition (characterArea);
    setBounds (characterArea.getX(), characterArea.getY(), juce::jmax (caretWidth, 0), characterArea.getHeight());
}

void LookAndFeel::drawFileBrowserRow (juce::Graphics& g,
                                      int width,
                                      int height,
                                      const juce::File&,
                                      const juce::String& filename,
                                      juce::Image* icon,
                                      const juce::String& fileSizeDescription,
                                      const juce::String& fileTimeDescription,
                                      bool isDirectory,
                                      bool isItemSelected,
                                      int,
                                      juce::DirectoryContentsDisplayComponent& dcc)
{
    // The display interface is not itself a Component, so the list is found by a cast. If that
    // fails, the colours fall back to black and the "noFolderIcon" property is not consulted.
    auto* list = dynamic_cast<juce::Component*> (&dcc);

    const auto colour = [list] (int id) { return list != nullptr ? list->findColour (id) : juce::Colours::black; };

    g.fillAll (colour (juce::TreeView::backgroundColourId));

    if (isItemSelected)
    {
        const auto clip = g.getClipBounds().toFloat();
        g.setColour (colour (juce::DirectoryContentsDisplayComponent::highlightColourId));
        g.fillRoundedRectangle (clip, clip.getHeight() * 0.25f);
    }

    g.setColour (juce::Colours::black);

    const auto noIcon =
        icon == nullptr || (list != nullptr && (bool) list->getProperties().getWithDefault ("noFolderIcon", false));
    // The text starts half a row height in, or one and a half with an icon: at 10 or 30 in a row
    // 20 high.
    const auto textX = juce::roundToInt ((float) height * (noIcon ? 0.5f : 1.5f));

    // noIcon is true for a null icon, so the pointer can be used here.
    if (! noIcon && icon->isValid())
    {
        const auto boxW = (float) (textX - 4), boxH = (float) (height - 4);
        // The limit of 1 shrinks large icons but never enlarges small ones. In a row 24 high the
        // box is 32 by 20: a 16 by 16 icon keeps its size and is centred at (10, 4), while one of
        // 64 by 40 is halved.
        const auto scale = juce::jmin (boxW / (float) icon->getWidth(), boxH / (float) icon->getHeight(), 1.0f);
        const auto w = (float) icon->getWidth() * scale, h = (float) icon->getHeight() * scale;
        g.drawImage (*icon, juce::Rectangle<float> (2.0f + (boxW - w) * 0.5f, 2.0f + (boxH - h) * 0.5f, w, h));
    }

    g.setColour (colour (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                        : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.7f);

    // Only files in rows wider than 450 get size and date columns. At a width of 500 the name ends
    // at 350, the size takes 350 to 392 and the date 400 to 492, both aligned right. Folders and
    // narrower rows give the name all the space.
    if (width > 450 && ! isDirectory)
    {
        const auto sizeX = juce::roundToInt ((float) width * 0.7f);
        const auto dateX = juce::roundToInt ((float) width * 0.8f);

        g.drawFittedText (filename, textX, 0, sizeX - textX, height, juce::Justification::centredLeft, 1);

        g.setFont ((float) height * 0.5f);
        g.setColour (juce::Colours::darkgrey);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight,
                          1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight,
                          1);
    }
    else
    {
        g.drawFittedText (filename, textX, 0, width - textX, height, juce::Justification::centredLeft, 1);
    }
}

juce::Font LookAndFeel::getPopupMenuFont() { return textFont; }

// Draws the background first, then the text, then the outline. The font and the inset come from
// getLabelFont and getLabelBorderSize, so changes there show up in every label drawn here.
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRect (label.getLocalBounds());

    const auto disabled = ! label.isEnabled();

    // During editing the label's text editor shows the text, and drawing it here as well would
    // double it. Only the background and, if enabled, the outline remain.
    if (label.isBeingEdited())
    {
        if (! disabled)
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
            g.drawRect (label.getLocalBounds());
        }
        return;
    }

    const auto alpha = disabled ? 0.4f : 1.0f;
    const auto font = getLabelFont (label);
    g.setFont (font);

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // At least two lines are allowed even when the height has room for one: an area 30 high with a
    // font of 24 gives 1, raised to 2. The scale of 1 below keeps the text from being squeezed
    // horizontally.
    const auto maxLines = juce::jmax ((int) ((float) area.getHeight() / font.getHeight()), 2);
    g.drawFittedText (label.getText(), area, label.getJustificationType(), maxLines, 1.0f);

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

// Derives the font from properties, parents and the label's size; the font set on the label itself
// plays no part. The first match wins: "fontScale", then a slider parent, then a tooltip parent,
// then the default. For a label 30 high, a fontScale of 0.5 gives 15, a horizontal slider 27, a
// tooltip 18 and the default 24.
juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    const auto& props = label.getProperties();
    const auto font = (bool) props.getWithDefault ("bold", false) ? boldTextFont : textFont;
    const auto h = (float) label.getHeight();

    // A missing property reads as 0, so zero and negative values fall through to the rules below.
    if (const auto scale = (float) (double) props.getWithDefault ("fontScale", 0); scale > 0.0f)
        return font.withHeight (scale * h);

    if (auto* slider = findAncestor<juce::Slider> (label))
    {
        // A label marked "vertical" is measured by its width instead of its height. The slider's
        // style separately picks the factor, so a marked label 20 wide in a vertical slider gets a
        // font of 12.
        const auto base = (bool) props.getWithDefault ("vertical", false) ? (float) label.getWidth() : h;
        const auto style = slider->getSliderStyle();
        const auto vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
                              || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
        return font.withHeight ((vertical ? 0.6f : 0.9f) * base);
    }

    if (findAncestor<TooltipDisplayComponent> (label) != nullptr)
        return font.withHeight (0.6f * h);

    return font.withHeight (0.8f * h);
}

// Labels get no inset here, whatever border they were given, so drawLabel can use their full area
// for text.
juce::BorderSize<int> LookAndFeel::getLabelBorderSize (juce::Label&) { return {}; }

// Everything is derived from the dialog's size, so it must run again after each resize, as the
// dialog's resized does. At 400 by 200 the margin is 8, the message 384 by 64 and the buttons 50
// high, with their top at 2 * 64 - 25 = 103.
void LookAndFeel::layoutConfirmDialogComponent (ConfirmDialogComponent& dialog,
                                                juce::Label& message,
                                                juce::Button& first,
                                                juce::Button& second)
{
    const auto w = dialog.getWidth(), h = dialog.getHeight();
    const auto m = juce::roundToInt ((float) w * 0.02f);
    const auto labelW = juce::jmax (w - 2 * m, 0);
    const auto labelH = (int) ((float) juce::jmax (h - m, 0) * 0.33333334f);
    const auto bh = juce::roundToInt ((float) h * 0.25f);

    message.setBounds (m, m, labelW, labelH);
    const auto font = textFont.withHeight ((float) bh * 0.75f);
    if (message.getFont() != font)
        message.setFont (font);

    // Only a TextButton can be measured by its text; any other button keeps the width it already
    // has.
    const auto widthFor = [bh] (juce::Button& b) {
        if (auto* tb = dynamic_cast<juce::TextButton*> (&b))
            return b.getLookAndFeel().getTextButtonWidthToFitText (*tb, bh);
        return b.getWidth();
    };

    const auto w1 = widthFor (first), w2 = widthFor (second);
    const auto gap = (int) ((float) labelW * 0.067f);
    const auto y = 2 * labelH - bh / 2;
    // The two buttons and the gap are placed as one block. With a message width of 384, a gap of
    // 25 and button widths of 100 and 121, the first starts at 192 - 123 = 69 and the second at 69
    // + 100 + 25 = 194.
    const auto x1 = (int) ((float) labelW * 0.5f) - juce::roundToInt ((float) (w1 + w2 + gap) * 0.5f);

    first.setBounds (x1, y, w1, bh);
    second.setBounds (first.getRight() + gap, y, w2, bh);
}

void LookAndFeel::drawFilledPathButton (juce::Graphics& g,
                                        FilledPathButton& button,
                                        bool highlightedArg,
                                        bool down,
                                        juce::BorderSize<int> padding)
{
    const auto enabled = button.isEnabled();
    const auto highlighted = highlightedArg && enabled;

    const auto w = button.getWidth(), h = button.getHeight();
    // The inset is a tenth of the size but at most 3 pixels: 2 for a side of 20, and 3 rather than
    // 6 for one of 60. The button's own padding comes on top of it.
    const auto ix = juce::jmin (juce::roundToInt ((float) w * 0.1f), 3);
    const auto iy = juce::jmin (juce::roundToInt ((float) h * 0.1f), 3);
    auto area = juce::Rectangle<float> ((float) (ix + padding.getLeft()), (float) (iy + padding.getTop()),
                                        (float) (juce::jmax (w - 2 * ix, 0) - padding.getLeftAndRight()),
                                        (float) (juce::jmax (h - 2 * iy, 0) - padding.getTopAndBottom()));

    // A button that is also a GenericComponentAnimator supplies its own hover amount; a plain one
    // switches between 0 and 1. The amount drives the icon's size, its colour and possibly its
    // rotation.
    const auto* animator = dynamic_cast<const GenericComponentAnimator*> (&button);
    const auto hover = animator != nullptr ? animator->getHoverAmount (button) : (highlighted ? 1.0f : 0.0f);

    // The icon rests at 90% of its area and grows to full size on hover: an amount of 0.5 gives
    // 95%, or 38 of 40 pixels.
    if (hover != 1.0f)
        area = area.withSizeKeepingCentre (area.getWidth() * (0.9f + 0.1f * hover),
                                           area.getHeight() * (0.9f + 0.1f * hover));

    // A button that fires on the press takes its look from the toggle state alone, so that
    // pressing it does not flash the on look. Other buttons show the on look while held down.
    const auto on = button.getTriggeredOnMouseDown() ? button.getToggleState() : (button.getToggleState() || down);

    // Hover blends only the off colour; the on colour stays the same under the mouse.
    auto colour = on ? button.findColour (FilledPathButton::pathOnColourId)
                     : button.findColour (FilledPathButton::pathColourId)
                           .interpolatedWith (button.findColour (FilledPathButton::pathOverColourId), hover);
    if (! enabled)
        colour = colour.withMultipliedAlpha (0.5f);

    // Unlike the colour, the shape does not blend: overPath replaces normalPath as soon as the
    // button is highlighted. downPath serves both the pressed and the toggled-on state.
    const auto& path = on ? button.downPath : (highlighted ? button.overPath : button.normalPath);
    // It is the path's bounds that are fitted, with proportions kept, so the units it was drawn in
    // do not matter, and empty margins around the shape are lost.
    auto transform = path.getTransformToScaleToFit (area, true);

    // "rotate" counts full turns. With a value of 0.5, a hover amount of 0.5 turns the icon by a
    // quarter, or 90 degrees. "animateOnMouseDown" makes the press drive the turn instead of
    // hover, and without an animator the icon stands fully turned at all times.
    const auto turns = (float) (double) button.getProperties().getWithDefault ("rotate", 0);
    if (turns != 0.0f)
    {
        const auto onPress = (bool) button.getProperties().getWithDefault ("animateOnMouseDown", false);
        const auto amount = animator == nullptr ? 1.0f : (onPress ? animator->getMouseDownAmount (button) : hover);
        // The rotation is added after the fit and about the area's centre, so the icon turns in
        // place without changing size.
        transform = transform.rotated (amount * turns * juce::MathConstants<float>::twoPi, area.getCentreX(),
                                       area.getCentreY());
    }

    g.setColour (colour);
    g.fillPath (path, transform);
    // A thin outline makes the on state slightly heavier. The transform is applied before
    // stroking, so the width stays 0.5 however much the path is scaled.
    if (on)
        g.strokePath (path, juce::PathStrokeType (0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                      transform);
}

} // namespace vn::pluginCore

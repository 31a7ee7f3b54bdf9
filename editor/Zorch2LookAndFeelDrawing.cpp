// The drawing half of the product look-and-feel: buttons, menus, combo boxes, knobs, sliders,
// labels, bubbles, the window frame, the caret and the icon buttons.

#include "editor/Zorch2LookAndFeel.h"

#include "editor/ModulatedKnobDisplayState.h"
#include "editor_framework/KeptUntilShutdown.h"
#include "presets/ZorchPresetConverterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

namespace vn::Zorch2
{

namespace
{
    constexpr float designWidth = 3114.0f;

    /** A length in pixels of the 3114 px wide design, scaled to the enclosing editor's width. */
    float designLength (const juce::Component& c, float length, float fallback)
    {
        // The nearest enclosing plug-in editor sets the scale, so a length of 10 becomes 5 in an
        // editor 1557 px wide. A component outside an editor has nothing to scale by and gets the
        // fallback unchanged.
        if (auto* editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>())
            return length * (float) editor->getWidth() / designWidth;
        return fallback;
    }

    // The search starts at the parent, so a component that is itself a T does not count. The match
    // is made by dynamic cast, so T may be a class mixed into a component.
    template <typename T>
    bool hasAncestor (const juce::Component& c)
    {
        return c.findParentComponentOfClass<T>() != nullptr;
    }

    bool isInsideImportPanel (const juce::Component& c) { return hasAncestor<ZorchPresetConverterComponent> (c); }

    /** Multiplies red, green and blue by f (truncating) and keeps alpha. */
    juce::Colour channelFactor (juce::Colour c, float f)
    {
        // The float goes through int before it is narrowed, which drops the fraction: 255 times
        // 0.71428573 is 182.14 and gives 182. The factor has to stay between 0 and 1, because a
        // product above 255 would not fit the channel.
        const auto scale = [f] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * f); };
        return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }

    /** 0..1 fade of hover effects: from the component's animator when it has one, else whether
        the mouse is over it; 0 while it (or a parent) is disabled. */
    float getHoverAmount (const juce::Component& c)
    {
        // An animator supplies values between 0 and 1 for a gradual fade. Components without one
        // jump straight between the two ends.
        if (auto* animated = dynamic_cast<const pluginCore::GenericComponentAnimator*> (&c))
            return animated->getHoverAmount (c);

        if (! c.isEnabled())
            return 0.0f;

        return c.isMouseOverOrDragging (true) ? 1.0f : 0.0f;
    }

    /** Offset of a control's drop shadow: it lifts under the mouse and sinks while pressed. */
    juce::Point<int> shadowOffset (const juce::Component& c)
    {
        // The order of the tests matters. The pressed test is reached only when the mouse is over
        // the control or dragging it, so a control at rest gives (1, 1), a hovered one (1, 2), and
        // a pressed or disabled one no offset at all.
        if (! c.isEnabled())
            return {};
        if (! c.isMouseOverOrDragging (true))
            return { 1, 1 };
        if (c.isMouseButtonDown (true))
            return {};
        return { 1, 2 };
    }

    /** Shadow strength of round buttons and icons. */
    float roundButtonShadowAlpha (const juce::Button& b)
    {
        // The toggle state outranks the mouse: a button that is on gives 0.8 whether hovered or
        // not. Disabling halves the result, so a disabled button that is on ends at 0.4.
        auto a = b.getToggleState() ? 0.8f : (b.isMouseOver (false) ? 0.6f : 0.4f);
        if (! b.isEnabled())
            a *= 0.5f;
        return a;
    }

    /** Softens a single-channel image in place as JUCE's DropShadow does: each pass sets every
        pixel to the rounded mean of itself and its two neighbours, along rows, then columns. */
    void blurMask (const juce::Image::BitmapData& mask, int passes)
    {
        // Works in place on one line of count pixels that lie step bytes apart, which lets the
        // same code serve rows and columns. The variable last holds the previous pixel as it was
        // before this pass, since the buffer already contains its new value. Count must be at
        // least 2, because the first pixel reads its neighbour without a check.
        const auto blurLine = [passes] (juce::uint8* d, int count, int step) {
            for (int pass = 0; pass < passes; ++pass)
            {
                auto* p = d;
                juce::uint32 last = p[0];
                // The ends still divide by three although they have one neighbour, so whatever
                // lies beyond the line counts as zero. A line of 0, 255, 0 becomes 85, 85, 85
                // after one pass.
                p[0] = (juce::uint8) ((p[0] + p[step] + 1) / 3);

                for (int i = 1; i < count - 1; ++i)
                {
                    p += step;
                    const juce::uint32 current = p[0];
                    p[0] = (juce::uint8) ((last + current + p[step] + 1) / 3);
                    last = current;
                }

                p += step;
                p[0] = (juce::uint8) ((last + p[0] + 1) / 3);
            }
        };

        for (int y = 0; y < mask.height; ++y)
            blurLine (mask.getLinePointer (y), mask.width, mask.pixelStride);

        // For a column, the distance between neighbours is the byte length of an image row. This
        // loop reads what the row loop has written, so the two directions combine into one soft
        // spot around each covered pixel.
        for (int x = 0; x < mask.width; ++x)
            blurLine (mask.getPixelPointer (x, 0), mask.height, mask.lineStride);
    }

    /** A black drop shadow of the path, the same pixels JUCE's DropShadow gives, blended as a
        premultiplied image: DropShadow fills its colour through the blurred mask as a clip, whose
        edge table has an edge at nearly every pixel, several times the cost of the blend. */
    void drawShadow (juce::Graphics& g, const juce::Path& path, float alpha, int radius, juce::Point<int> offset)
    {
        // The margin lets the blur run out past the path, 3 pixels on each side for a radius of 2.
        // The clip region is widened by the same margin, because pixels just outside it still
        // bleed into the visible part; cutting at the clip itself would leave a wrong edge in
        // partial repaints.
        const auto area = (path.getBounds().getSmallestIntegerContainer() + offset)
                              .expanded (radius + 1)
                              .getIntersection (g.getClipBounds().expanded (radius + 1));

        // The blur needs lines of two pixels or more, and this test ensures it. It also catches an
        // empty intersection, where nothing of the shadow would be visible.
        if (area.getWidth() <= 2 || area.getHeight() <= 2 || radius <= 0)
            return;

        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics maskGraphics (mask);
            maskGraphics.setColour (juce::Colours::white);
            // Moves the path so that the top left corner of area falls on the image's origin, with
            // the shadow's offset added on the way.
            maskGraphics.fillPath (path, juce::AffineTransform::translation ((float) (offset.x - area.getX()),
                                                                             (float) (offset.y - area.getY())));
        }

        // Left uncleared because the loop below writes each pixel. The inner scope ends the pixel
        // access to both images before the shadow is drawn.
        juce::Image shadow (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
        {
            const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readWrite);
            // One pass carries coverage one pixel further, so the number of passes sets the
            // softness: two for a radius of 1, four for a radius of 2.
            blurMask (maskPixels, 2 * radius);

            const juce::Image::BitmapData shadowPixels (shadow, juce::Image::BitmapData::writeOnly);
            const auto opacity = (juce::uint32) juce::Colours::black.withAlpha (alpha).getAlpha();

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto coverage = (juce::uint32) *maskPixels.getPixelPointer (x, y);
                    // Adding 127 before the division rounds to the nearest value. With an alpha of
                    // 0.4 the opacity is 102, so full coverage of 255 gives 102 and a coverage of
                    // 128 gives 51.
                    const auto a = (juce::uint8) ((coverage * opacity + 127) / 255);
                    // In a premultiplied pixel black has zero in its three colour channels at any
                    // alpha, so the alpha is the one value that varies and no multiplication is
                    // needed.
                    reinterpret_cast<juce::PixelARGB*> (shadowPixels.getPixelPointer (x, y))->setARGB (a, 0, 0, 0);
                }
        }

        const juce::Graphics::ScopedSaveState saved (g);
        // Images are drawn with the opacity of the current fill, and the caller may have left a
        // translucent colour set. The strength is already in the shadow's pixels, so it must not
        // be applied twice; the saved state gives the caller its own fill back.
        g.setOpacity (1.0f);
        g.drawImageAt (shadow, area.getX(), area.getY());
    }

    // Changes the first character and keeps the rest as written, so "sync Rate" becomes "Sync
    // Rate" and not "Sync rate".
    juce::String withFirstLetterUpperCase (const juce::String& text)
    {
        if (text.isEmpty())
            return text;
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }

    // Decides whether a menu row gets the triangle at its right end. A row with a sub-menu and an
    // ID of 0 gets it even when the sub-menu is empty. A row that has both an ID and a sub-menu
    // gets it when the sub-menu holds something besides separators.
    bool subMenuShowsArrow (const juce::PopupMenu::Item& item)
    {
        if (item.subMenu == nullptr)
            return false;
        if (item.itemID == 0)
            return true;

        // The iterator stays on the sub-menu's own level, so an entry that leads to a further menu
        // counts as one item without being searched.
        for (juce::PopupMenu::MenuItemIterator it (*item.subMenu); it.next();)
            if (! it.getItem().isSeparator)
                return true;

        return false;
    }

    /** Ring segment between two angles, closed. */
    void addRingSegment (juce::Path& p, float cx, float cy, float r, float t, float from, float to)
    {
        // The last argument is the inner radius as a share of the outer one: r = 45 and t = 3.8
        // give about 0.916. A radius of 0 would divide by zero, hence the fallback. Angles run
        // clockwise from twelve o'clock, as elsewhere in JUCE paths.
        p.addPieSegment (cx - r, cy - r, 2.0f * r, 2.0f * r, from, to, r > 0.0f ? (r - t) / r : 0.0f);
    }

    /** A half disc of diameter t rounding the ring's end at an angle; the start cap reaches
        back before the angle, the end cap on past it. */
    void addRingCap (juce::Path& p, float cx, float cy, float R, float t, float angle, bool isStart)
    {
        // The half disc is built around the origin, lifted to the top of the ring's centre line at
        // radius R and then turned to its angle. At the top, clockwise means rightwards, so the
        // left half (pi to two pi) reaches back for a start cap and the right half (0 to pi)
        // reaches on for an end cap.
        constexpr auto pi = juce::MathConstants<float>::pi;
        juce::Path cap;
        cap.addPieSegment (-t / 2.0f, -t / 2.0f, t, t, isStart ? pi : 0.0f, isStart ? 2.0f * pi : pi, 0.0f);
        p.addPath (cap, juce::AffineTransform::translation (0.0f, -R).rotated (angle).translated (cx, cy));
    }

    // The parameter d is the dot's radius, so the dot is 2d wide. Sine for x and negative cosine
    // for y put angle 0 at the top and let it grow clockwise, matching the ring: a quarter turn
    // lands to the right of the centre.
    void fillDot (juce::Graphics& g, float cx, float cy, float orbit, float angle, float d)
    {
        const auto x = cx + orbit * std::sin (angle);
        const auto y = cy - orbit * std::cos (angle);
        g.fillEllipse (x - d, y - d, 2.0f * d, 2.0f * d);
    }
} // namespace

//==============================================================================
// Buttons and toggles

juce::Path Zorch2LookAndFeel::getTickShape (float height)
{
    // The height passed to the base class is arbitrary, because the shape is stretched to its
    // final box afterwards. For a height of 20 that box starts at (2, 3) and measures 16 by 14;
    // the proportions of the base shape are not kept.
    auto tick = juce::LookAndFeel_V4::getTickShape (1.0f);
    tick.applyTransform (
        tick.getTransformToScaleToFit (0.1f * height, 0.15f * height, 0.8f * height, 0.7f * height, false));
    return tick;
}

// Derives one face colour in steps (focus and enabled state, then mouse state, then the header's
// own shade) and fills it in one of two shapes. A free-standing button is a rounded box set in
// from its bounds. A button joined to neighbours fills its whole bounds, so that the group shows
// no gaps.
void Zorch2LookAndFeel::drawButtonBackground (juce::Graphics& g,
                                              juce::Button& button,
                                              const juce::Colour& faceColour,
                                              bool highlighted,
                                              bool down)
{
    // Icon buttons show only their path.
    if (dynamic_cast<pluginCore::FilledPathButton*> (&button) != nullptr)
        return;

    const auto corner = designLength (button, 10.0f, 10.0f);
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    // Keyboard focus shows as a stronger saturation rather than as an outline. The check includes
    // children that hold the focus.
    auto face = faceColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    const auto inHeader = hasAncestor<pluginCore::PluginHeaderComponent> (button);

    // Pressing outranks hovering, with a contrast of 0.2 against 0.05. Header buttons react to
    // hovering by just 0.02 and are slightly darkened at rest.
    if (highlighted || down)
        face = face.contrasting (down ? 0.2f : (inHeader ? 0.02f : 0.05f));
    else if (inHeader)
        face = face.darker (0.02f);

    const auto connected = button.isConnectedOnLeft() || button.isConnectedOnRight() || button.isConnectedOnTop()
                           || button.isConnectedOnBottom();

    if (! connected)
    {
        // The box keeps 1.5 px free on each side, so a button 100 px wide shows a face of 97. The
        // lower limit of 0 keeps tiny buttons from producing a negative size.
        const juce::Rectangle<float> area (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f));
        g.setColour (face);
        g.fillRoundedRectangle (area, corner);

        if (inHeader)
        {
            g.setColour (face.brighter (0.02f));
            g.drawRoundedRectangle (area, corner, 1.0f);
        }
        return;
    }

    const auto left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    juce::Path path;
    // A corner stays round when neither of the two sides that meet there is joined to a neighbour.
    // In a row of three, the left button is connected on its right, so it keeps its two left
    // corners round and gets square ones on the right.
    path.addRoundedRectangle (0.0f, 0.0f, w, h, corner, corner, ! (left || top), ! (right || top), ! (left || bottom),
                              ! (right || bottom));
    g.setColour (face);
    g.fillPath (path);

    // A joined button that is on or pressed is marked by an outline as well. Free-standing buttons
    // have returned above and never get this one.
    if (button.getToggleState() || down)
    {
        g.setColour (button.findColour (juce::ComboBox::focusedOutlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
}

// The height JUCE passes is ignored: the size comes from the component's size class, so buttons of
// different heights can share one text size.
juce::Font Zorch2LookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    return textFont.withHeight (getFontHeightForComponent (button));
}

// Text of a button that is on uses its colour at full strength. Off text is scaled by state: a
// channel of 255 stays 255 under the mouse, becomes 231 at rest and 182 when disabled. Disabled
// text is also drawn at half alpha, on top of that darkening.
void Zorch2LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    g.setFont (getTextButtonFont (button, h));

    const auto enabled = button.isEnabled();
    auto colour = button.getToggleState() ? button.findColour (juce::TextButton::textColourOnId)
                                          : channelFactor (button.findColour (juce::TextButton::textColourOffId),
                                                           ! enabled ? 0.71428573f : (highlighted ? 1.0f : 0.9090909f));
    g.setColour (colour.withMultipliedAlpha (enabled ? 1.0f : 0.5f));

    // The side margin is the corner length plus 2 px, which makes 12 at full design width. The
    // vertical margin is 30 percent of the height and stops at 4, so a button 10 px high uses 3.
    // The text may take two lines, and the scale of 1.0 forbids squeezing it sideways.
    const auto xIndent = (int) (designLength (button, 10.0f, 10.0f) + 2.0f);
    const auto yIndent = juce::jmin (juce::roundToInt (0.3f * (float) h), 4);

    g.drawFittedText (withFirstLetterUpperCase (button.getButtonText()), xIndent, yIndent, w - 2 * xIndent,
                      h - 2 * yIndent, juce::Justification::centred, 2, 1.0f);
}

// The tick box is a square as high as the button at its left edge, with the text to its right. The
// shadow has to be drawn before drawTickBox, which paints the dot over it; toggles in the import
// panel get no shadow.
void Zorch2LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto w = button.getWidth();
    const auto h = (float) button.getHeight();

    if (! isInsideImportPanel (button))
    {
        juce::Path dot;
        // This is the circle drawTickBox fills when called with a square of side h: a height of 24
        // gives an inset of 3 and a diameter of 18 in both places. Changing one without the other
        // would separate the dot from its shadow.
        dot.addEllipse (h / 8.0f, h / 8.0f, juce::jmax (0.75f * h, 0.0f), juce::jmax (0.75f * h, 0.0f));
        drawShadow (g, dot, 0.6f * roundButtonShadowAlpha (button), 2, shadowOffset (button));
    }

    drawTickBox (g, button, 0.0f, 0.0f, h, h, button.getToggleState(), button.isEnabled(), highlighted, down);

    if (button.getButtonText().isEmpty())
        return;

    auto colour = button.findColour (juce::ToggleButton::textColourId);
    if (! button.isEnabled())
        colour = channelFactor (colour, 0.71428573f);

    g.setColour (colour);
    g.setFont (textFont.withHeight (getFontHeightForComponent (button)));

    // Text starts a fifth of the height after the box and stops 2 px before the right edge. For a
    // height of 20 it begins at 24 and is w - 26 wide.
    const auto textX = juce::roundToInt (1.2f * h);
    g.drawFittedText (button.getButtonText(), textX, 0, w - textX - 2, button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void Zorch2LookAndFeel::drawTickBox (juce::Graphics& g,
                                     juce::Component& component,
                                     float x,
                                     float y,
                                     float w,
                                     float h,
                                     bool ticked,
                                     bool,
                                     bool highlighted,
                                     bool)
{
    // One unit is an eighth of the box, and the circles below are inset by whole units. The
    // enabled state is read from the component, not from the argument of the same meaning, which
    // is left unnamed.
    const auto u = w / 8.0f;
    const auto enabled = component.isEnabled();
    // Disabled toggles are drawn at 102 of 255, that is 40 percent. The value replaces whatever
    // alpha the theme colours carry. The cast picks the overload that takes 0 to 255; a float
    // would be read as 0 to 1.
    const auto alpha = (juce::uint8) (enabled ? 255 : 102);
    const auto track = component.findColour (juce::Slider::trackColourId, true).withAlpha (alpha);
    const auto thumb = component.findColour (juce::Slider::thumbColourId, true).withAlpha (alpha);
    const auto litThumb = highlighted && enabled ? thumb.brighter (0.4f) : thumb;

    const auto circle = [&] (float inset) {
        return juce::Rectangle<float> (x + inset, y + inset, juce::jmax (w - 2.0f * inset, 0.0f),
                                       juce::jmax (h - 2.0f * inset, 0.0f));
    };

    // In the import panel a tick is a smaller dot on a track disc that stays visible. In a box 24
    // px wide the disc is 12 px across and the dot 6.
    if (isInsideImportPanel (component))
    {
        g.setColour (highlighted ? track.darker (0.1f) : track);
        g.fillEllipse (circle (2.0f * u));

        if (ticked)
        {
            g.setColour (litThumb);
            g.fillEllipse (circle (3.0f * u));
        }
        return;
    }

    // Elsewhere a single disc tells the state by its colour, so the order decides: ticked first,
    // then hovered, then idle. A ticked toggle shows hovering through litThumb instead of the
    // second branch.
    if (ticked)
        g.setColour (litThumb);
    else if (highlighted)
        g.setColour (channelFactor (component.findColour (pluginCore::FilledPathButton::pathOverColourId), 0.71428573f)
                         .withAlpha (alpha));
    else
        g.setColour (track);

    g.fillEllipse (circle (u));
}

void Zorch2LookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // The image is the button's own child; only its shadow is drawn here.
    if (auto* image = button.getCurrentImage())
        drawShadow (g, image->getOutlineAsPath(), roundButtonShadowAlpha (button), 2, shadowOffset (button));
}

//==============================================================================
// Alert windows, caret, bubbles

juce::Font Zorch2LookAndFeel::getAlertWindowTitleFont() { return productRegularFont.withHeight (18.0f); }
juce::Font Zorch2LookAndFeel::getAlertWindowMessageFont() { return productRegularFont.withHeight (16.0f); }
juce::Font Zorch2LookAndFeel::getAlertWindowFont() { return productRegularFont.withHeight (14.0f); }

// The new caret is handed over as a plain pointer, and the text editor that asks for it takes
// ownership. Its colour is chosen to stand out from both the selection's background and the
// selected text, so it stays visible inside a selection. Without a focus owner it keeps its
// default colour.
juce::CaretComponent* Zorch2LookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new MyCaretComponent (keyFocusOwner);
    caret->caretWidth = 2;

    if (keyFocusOwner != nullptr)
        caret->setColour (
            juce::CaretComponent::caretColourId,
            juce::Colour::contrasting (keyFocusOwner->findColour (juce::TextEditor::highlightColourId),
                                       keyFocusOwner->findColour (juce::TextEditor::highlightedTextColourId)));
    return caret;
}

void Zorch2LookAndFeel::drawBubble (juce::Graphics& g,
                                    juce::BubbleComponent& bubble,
                                    const juce::Point<float>& tip,
                                    const juce::Rectangle<float>& body)
{
    // Half a pixel is taken off each side so that the 1 px outline falls on whole pixels and stays
    // inside the body.
    const juce::Rectangle<float> bodyArea (body.getX() + 0.5f, body.getY() + 0.5f,
                                           juce::jmax (body.getWidth() - 1.0f, 0.0f),
                                           juce::jmax (body.getHeight() - 1.0f, 0.0f));
    const auto maximumArea = body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f });

    // The arrow aims at the bubble's own origin, which the body never reaches: a plain box.
    juce::Path p;
    // The corner radius is a fifth of the body's height, and the last argument limits the width of
    // the arrow's base. A body of 200 by 40 gets corners of 8 and a base of 4, the smallest of 20,
    // 4 and 15.
    p.addBubble (bodyArea, maximumArea, {}, 0.2f * body.getHeight(),
                 juce::jmin (0.1f * body.getWidth(), 0.1f * body.getHeight(), 15.0f));

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (p);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
// Popup menus and combo boxes

void Zorch2LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

// JUCE asks for this font without naming a component, so the height comes from the look-and-feel's
// own editorWidth. A width of 1200 gives 20 px; widths below 660 stay at the minimum of 11.
juce::Font Zorch2LookAndFeel::getPopupMenuFont()
{
    return textFont.withHeight (juce::jmax ((float) editorWidth / 60.0f, 11.0f));
}

// Tells JUCE how large a row should be before the menu is laid out. A separator takes a tenth of
// the standard row height, or 10 px when no standard height is given.
void Zorch2LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text,
                                                   bool isSeparator,
                                                   int standardMenuItemHeight,
                                                   int& idealWidth,
                                                   int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    const auto font = getPopupMenuFont();
    // Without a standard height the row is 0.8 of the menu font's height, so a font of 20 px gives
    // 16. The text is measured at three quarters of the row's height. One more row height is added
    // for margins: a 20 px row with text 55.2 px wide asks for 76, and a short text still gets 40.
    const auto h = standardMenuItemHeight >= 1 ? standardMenuItemHeight : juce::roundToInt (0.8f * font.getHeight());
    const auto textWidth = font.withHeight (0.75f * (float) h).getStringWidthFloat (text);

    idealHeight = h;
    idealWidth = juce::jmax (2 * h, h + (int) std::ceil (textWidth));
}

int Zorch2LookAndFeel::getPopupMenuBorderSize() { return 3; }

void Zorch2LookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g,
                                                      const juce::Rectangle<int>& area,
                                                      bool isHighlighted,
                                                      const juce::PopupMenu::Item& item,
                                                      const juce::PopupMenu::Options& options)
{
    if (item.isSeparator)
    {
        const auto h = juce::jmax (area.getHeight(), 0);
        const auto offset = juce::jmin (h, h / 2 - 1);
        g.setColour (juce::Colour (0x66444444));
        g.fillRect (area.getX() + 2, area.getY() + offset, juce::jmax (area.getWidth() - 4, 0),
                    juce::jmin (h - offset, 1));
        return;
    }

    const auto r = juce::Rectangle<int> (area.getX() + 1, area.getY() + 1, juce::jmax (area.getWidth() - 2, 0),
                                         juce::jmax (area.getHeight() - 2, 0));

    // A menu can be shown without a target component, so each use below checks for null. With a
    // target, the text colour of marked rows is looked up through it and its parents, which lets a
    // control give its own menu a different colour.
    auto* target = options.getTargetComponent();
    const auto normalText = findColour (juce::PopupMenu::textColourId);
    const auto hotText = target != nullptr ? target->findColour (juce::PopupMenu::highlightedTextColourId, true)
                                           : findColour (juce::PopupMenu::highlightedTextColourId);

    // A ticked row gets the solid highlight colour and a merely hovered one the same colour at 20
    // percent alpha. A row that is both looks ticked.
    if (isHighlighted || item.isTicked)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId)
                         .withAlpha ((juce::uint8) (item.isTicked ? 0xff : 0x33)));
        g.fillRect (r);
    }

    // Values (knob and button menus) read best in the monospaced face; the header's menus are words.
    auto font = getPopupMenuFont();
    if (target != nullptr && ! hasAncestor<pluginCore::PluginHeaderComponent> (*target))
        font = monoTextFont;

    // The height is the smaller of 65 percent of the row and what fitFontHeightToWidth returns for
    // this text, so long entries shrink instead of being cut off.
    font = font.withHeight (
        juce::jmin (0.65f * (float) area.getHeight(),
                    (float) pluginCore::fitFontHeightToWidth (font, area.getWidth(), area.getHeight(), item.text)));

    const auto opacity = item.isEnabled ? 1.0f : 0.4f;
    // From here the row is divided from both ends. An area of 200 by 22 leaves a box of 198 by 20,
    // of which 10 px go to the left margin and 188 remain; the sub-menu triangle and the right
    // margin are taken from that rest.
    const auto left = juce::jmin (r.getHeight() / 2, r.getWidth());
    auto rest = r.getWidth() - left;

    if (subMenuShowsArrow (item))
    {
        // The triangle's size follows the ascent of the menu font, not of the fitted font, so the
        // arrows of one menu match even when a long entry has shrunk its text. Its width comes off
        // the rest, so that text and arrow do not overlap.
        const auto a = 0.6f * getPopupMenuFont().getAscent();
        const auto aw = juce::jmin (rest, (int) a);
        const auto x1 = (float) (r.getRight() - aw);
        const auto midY = (float) r.getY() + (float) r.getHeight() / 2.0f;

        juce::Path triangle;
        triangle.addTriangle (x1, midY - a / 2.0f, x1, midY + a / 2.0f, x1 + 0.6f * a, midY);
        g.setColour ((item.isTicked ? hotText : normalText).withMultipliedAlpha (opacity));
        g.fillPath (triangle);
        rest -= aw;
    }

    g.setColour ((item.isTicked || isHighlighted ? hotText : normalText).withMultipliedAlpha (opacity));
    g.setFont (font);

    // Up to 3 px stay free on the right, and less when the rest is narrower, which keeps the width
    // from going negative. With the numbers above and no triangle the text gets 185 px.
    const juce::Rectangle<int> textArea (r.getX() + left, r.getY(), rest - juce::jmin (rest, 3), r.getHeight());
    g.drawFittedText (item.text, textArea, juce::Justification::centredLeft, 1);

    // The shortcut shares the text's rectangle but is aligned to its right end, smaller and
    // slightly condensed.
    if (item.shortcutKeyDescription.isNotEmpty())
    {
        g.setFont (font.withHeight (0.75f * font.getHeight()).withHorizontalScale (0.95f));
        g.drawText (item.shortcutKeyDescription, textArea, juce::Justification::centredRight, true);
    }
}

void Zorch2LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g,
                                                    const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    // The band's colour is derived from the text colour by contrast, so the two stay readable
    // together whatever the theme sets.
    const auto c = findColour (juce::PopupMenu::headerTextColourId);
    g.setColour (c.contrasting (0.65f));
    g.fillRect (area);

    // The margin is a fifth of the height. A header 20 px high moves its text 4 px to the right
    // and 2 px down and leaves it a height of 16, aligned to the bottom left.
    const auto i = (int) (0.2f * (float) area.getHeight());
    g.setColour (c);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (sectionName, area.getX() + i, area.getY() + i / 2, area.getWidth() - i, area.getHeight() - i,
                      juce::Justification::bottomLeft, 1);
}

void Zorch2LookAndFeel::drawComboBox (juce::Graphics& g,
                                      int width,
                                      int height,
                                      bool,
                                      int,
                                      int,
                                      int,
                                      int,
                                      juce::ComboBox& box)
{
    // The box is a plain rounded shape with no arrow, so the button rectangle and the pressed
    // state JUCE passes go unused.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height / 3.0f);
}

void Zorch2LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth(), h = box.getHeight();
    // The text keeps a quarter of the height free on either side, clear of the rounded ends: a box
    // of 100 by 20 gets a label from x = 5 with a width of 90.
    label.setBounds (h / 4, 0, w - h / 2, h);

    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
}

// Passing 0 as the item that must be visible withdraws the request the base class makes for the
// selected entry. The target set here is what drawPopupMenuItemWithOptions later reads its colours
// and typeface choice from. Without an enclosing editor the parent is null, and the menu opens as
// a desktop window.
juce::PopupMenu::Options Zorch2LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The list opens inside the editor's window rather than as a window of its own.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label)
        .withItemThatMustBeVisible (0)
        .withTargetComponent (&box)
        .withParentComponent (box.findParentComponentOfClass<juce::AudioProcessorEditor>());
}

//==============================================================================
// Labels

juce::Font Zorch2LookAndFeel::getLabelFont (juce::Label& label)
{
    // The typeface follows from where the label sits: inside a slider or combo box it shows a
    // value and uses the monospaced face. The label's own font setting is not consulted. The text
    // is passed along because the resulting font can depend on it.
    const auto isValueText = hasAncestor<juce::Slider> (label) || hasAncestor<juce::ComboBox> (label);
    return drawnGlyphs.fontFor ((isValueText ? monoTextFont : textFont).withHeight (getFontHeightForComponent (label)),
                                label.getText());
}

void Zorch2LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto bounds = label.getLocalBounds();
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRect (bounds);

    const auto enabled = label.isEnabled();
    const auto alpha = enabled ? 1.0f : 0.4f;

    // While the label is edited, its text editor lies on top and shows the text. Drawing the text
    // here too would make it appear twice, so just the background and the outline are painted.
    if (label.isBeingEdited())
    {
        if (enabled)
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
            g.drawRect (bounds);
        }
        return;
    }

    const auto font = getLabelFont (label);
    const auto textColour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);
    const auto area = getLabelBorderSize (label).subtractedFrom (bounds);
    const auto text = label.getText();

    // Ordinary labels wrap to as many lines as fit, with two as the least: an area 60 px high with
    // a font of 14 allows 4. Text is not squeezed sideways.
    if (! hasAncestor<juce::Slider> (label))
    {
        g.setColour (textColour);
        g.setFont (font);
        g.drawFittedText (text, area, label.getJustificationType(),
                          juce::jmax (2, (int) ((float) area.getHeight() / font.getHeight())), 1.0f);
    }
    else
    {
        // A value text: the number, a narrow gap, then its unit dimmed.
        juce::AttributedString s;
        s.setJustification (label.getJustificationType());
        s.setWordWrap (juce::AttributedString::byWord);
        s.setLineSpacing (0.0f);

        // Has to be tested before the general split. In "-inf dB" the last character that belongs
        // to a number is the minus sign, so the split would leave "-" as the number and dim the
        // rest. Whatever follows "-inf" is not drawn.
        if (text.startsWith ("-inf"))
        {
            s.append ("-inf", font, textColour);
        }
        else
        {
            // The number ends at the last digit, point or minus sign: "-12.5 dB" splits into
            // "-12.5" and " dB". A text with none of these gives k = -1, so the number is empty
            // and the whole text is drawn as a dimmed unit.
            const auto k = text.lastIndexOfAnyOf ("-0123456789.");
            s.append (text.substring (0, k + 1), font, textColour);

            if (const auto unit = text.substring (k + 1); unit.isNotEmpty())
            {
                // The gap is a space at a quarter of the font's height, which makes it narrower
                // than a normal space.
                s.append (" ", font.withHeight (font.getHeight() / 4.0f), textColour);
                s.append (unit, font, textColour.withMultipliedAlpha (0.45f));
            }
        }

        s.draw (g, area.toFloat());
    }

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (bounds);
}

//==============================================================================
// Sliders

namespace
{
    /** Ring images shared by every knob of the process, by look and size: knobs that look
        alike, and the knobs of an editor opened again, draw their ring once. Only a knob's first
        paint looks here and adds to it; a ring that changes afterwards is drawn into an image of
        the knob's own. Emptied when it outgrows its budget. Message thread only.
    */
    class SharedRingImages
    {
    public:
        using Key = std::array<std::uint64_t, std::tuple_size_v<ModulatedKnobDisplayState::RingLook> + 2>;

        static Key makeKey (const ModulatedKnobDisplayState::RingLook& look, int width, int height)
        {
            // Bit patterns: a total order whatever the values.
            Key key {};
            static_assert (sizeof (double) == sizeof (std::uint64_t));
            // Copying the bits also means that 0.0 and -0.0 give different keys. That costs at
            // most an extra image and never shows a wrong one. Width and height fill the two slots
            // after the look.
            std::memcpy (key.data(), look.data(), sizeof (double) * look.size());
            key[look.size()] = (std::uint64_t) width;
            key[look.size() + 1] = (std::uint64_t) height;
            return key;
        }

        static std::shared_ptr<SharedRingImages> get()
        {
            // A weak pointer owns nothing, so the images do not hang on the destruction of static
            // objects. The object is handed to keepUntilShutdown, and once it has been released,
            // the next call finds the pointer expired and makes a new one.
            static std::weak_ptr<SharedRingImages> shared;
            auto images = shared.lock();

            if (images == nullptr)
            {
                images = std::make_shared<SharedRingImages>();
                shared = images;
                pluginCore::keepUntilShutdown (images);
            }

            return images;
        }

        // Copying a juce::Image copies a reference to the same pixels. The caller therefore shares
        // the stored picture and must not draw into it; a null image means that there is no match.
        juce::Image find (const Key& key) const
        {
            const auto found = images.find (key);
            return found != images.end() ? found->second : juce::Image();
        }

        void add (const Key& key, const juce::Image& image)
        {
            // Counts 4 bytes per ARGB pixel. A ring of 200 by 200 pixels takes 160,000 bytes, so
            // 52 of them fit the budget.
            const auto size = (size_t) image.getWidth() * (size_t) image.getHeight() * 4;

            // The whole store is dropped rather than single entries. Knobs that show one of the
            // images hold their own reference, so their pictures stay valid.
            if (bytes + size > budgetBytes)
            {
                images.clear();
                bytes = 0;
            }

            // An image larger than the whole budget is not stored. The size is added only when the
            // key was new, because a rejected duplicate takes no space.
            if (size <= budgetBytes && images.emplace (key, image).second)
                bytes += size;
        }

    private:
        static constexpr size_t budgetBytes = 8u << 20;

        std::map<Key, juce::Image> images;
        size_t bytes = 0;
    };

    /** Draws what drawRing draws into the area through the knob's kept image of it, which is
        drawn again only when the look's key or the drawing scale changes. At a fractional
        scale the image's pixels would not meet the screen's, so the ring is drawn directly. */
    template <typename DrawRing>
    void drawCachedRing (juce::Graphics& g,
                         ModulatedKnobDisplayState& knob,
                         juce::Rectangle<int> area,
                         ModulatedKnobDisplayState::RingLook look,
                         DrawRing&& drawRing)
    {
        // Physical pixels per logical unit, including the display's scaling and transforms on the
        // graphics context. A scale of 2 goes through the kept image; 1.5 is drawn directly each
        // time.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto wholeScale = juce::roundToInt (scale);

        if (area.isEmpty() || wholeScale < 1 || std::abs (scale - (float) wholeScale) > 1.0e-4f)
        {
            drawRing (g);
            return;
        }

        // The last slot of the look is reserved for the scale, and the caller fills it with 0. It
        // must be set before the comparison below, or a move to a display with another scale could
        // go unnoticed.
        look.back() = (double) wholeScale;
        const auto w = area.getWidth() * wholeScale, h = area.getHeight() * wholeScale;
        auto& image = knob.ringImage;

        if (image.isNull() || image.getWidth() != w || image.getHeight() != h || knob.ringLook != look)
        {
            // Has to be read before the image is assigned below. It keeps a knob whose value is
            // being turned from searching the shared store, and from filling it with a picture for
            // each step.
            const auto firstPaint = image.isNull();
            const auto key = SharedRingImages::makeKey (look, w, h);
            const auto shared = firstPaint ? SharedRingImages::get() : nullptr;

            if (auto found = shared != nullptr ? shared->find (key) : juce::Image(); found.isValid())
            {
                image = found;
            }
            else
            {
                // An image other knobs may show is never drawn over.
                if (image.isNull() || image.getWidth() != w || image.getHeight() != h || image.getReferenceCount() > 1)
                    image = juce::Image (juce::Image::ARGB, w, h, true);
                else
                    image.clear (image.getBounds());

                // The ring is drawn in the slider's coordinates. The transform first moves the
                // area's corner to the image's origin and then enlarges, so the same lambda serves
                // the screen and the image.
                juce::Graphics ig (image);
                ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                     .scaled ((float) wholeScale));
                drawRing (ig);

                // Storing the image adds a second reference to it. The next change of this knob
                // therefore takes a fresh image instead of clearing this one.
                if (shared != nullptr)
                    shared->add (key, image);
            }

            // Recorded for a found image as well as for a drawn one, so the next paint with the
            // same look goes straight to the copy below.
            knob.ringLook = look;
        }

        // Only the part being painted: the renderer clips the whole image line by line.
        const auto visible = g.getClipBounds().getIntersection (area);

        if (visible.isEmpty())
            return;

        const juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (1.0f);
        // The visible part is expressed in image pixels, cut out, and drawn back at the inverse
        // scale. With a scale of 2 and an area at the origin, a visible part at (10, 10) of 20 by
        // 20 reads 40 by 40 pixels from (20, 20).
        g.drawImageTransformed (image.getClippedImage ((visible - area.getPosition()) * wholeScale),
                                juce::AffineTransform::scale (1.0f / (float) wholeScale)
                                    .translated ((float) visible.getX(), (float) visible.getY()));
    }

    // Takes a slider's state once at the start of a paint, so the parts drawn from it agree with
    // each other. Both rotary and linear sliders use it.
    struct SliderState
    {
        explicit SliderState (const juce::Slider& s)
            : enabled (s.isEnabled()),
              enabledAlpha (enabled ? 1.0f : 0.5f),
              over (enabled && s.isMouseOverOrDragging (true)),
              hover (getHoverAmount (s)),
              offset (shadowOffset (s))
        {}

        // Must stay the first member: members are initialised in the order they are declared, and
        // the initialisers of enabledAlpha and over read this one.
        bool enabled;
        float enabledAlpha;
        bool over;
        float hover;
        juce::Point<int> offset;
    };
} // namespace

// A slider with the property "filled" is a plain disc with a pointer. Otherwise the knob is a ring
// with a value arc and, when "mod" is above 0, a modulation range. Inside a
// ModulatedKnobDisplayState the ring comes from a kept image, and two dots for the LFO outputs are
// drawn over it on each paint.
void Zorch2LookAndFeel::drawRotarySlider (juce::Graphics& g,
                                          int x,
                                          int y,
                                          int width,
                                          int height,
                                          float sliderPos,
                                          float start,
                                          float end,
                                          juce::Slider& slider)
{
    const SliderState state (slider);
    const auto& props = slider.getProperties();
    const auto filled = (bool) props.getWithDefault ("filled", false);
    const auto modProperty = (float) (double) props.getWithDefault ("mod", 0.0);
    // A value that is not finite counts as no modulation. It would otherwise reach the angles, and
    // since NaN differs from itself, the look would never match and the ring would be drawn again
    // on each paint.
    const auto mod = std::isfinite (modProperty) ? modProperty : 0.0f;

    const auto valueAngle = start + sliderPos * (end - start);
    // One pixel is held back for the hover effect: a 100 px knob is 99 across at rest and grows to
    // 100 under the mouse, so it stays within its bounds.
    const auto diameter = (float) juce::jmin (width, height) - 1.0f + state.hover;
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;

    const auto trackColour = slider.findColour (juce::Slider::trackColourId, true)
                                 .brighter (0.05f * state.hover)
                                 .withMultipliedAlpha (state.enabledAlpha);
    auto valueColour = slider.findColour (juce::Slider::thumbColourId, true);
    if (! state.enabled)
        valueColour = valueColour.darker (0.4f);
    if (state.over)
        valueColour = valueColour.brighter (0.06f);
    valueColour = valueColour.withMultipliedAlpha (state.enabledAlpha);

    if (filled)
    {
        g.setColour (trackColour);
        g.fillEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);

        // The pointer is a tenth of the disc's diameter wide and at least 1 px. It is built
        // pointing up from the centre, from the rim inwards, and then turned to the value's angle.
        const auto w = juce::jmax (0.1f * diameter, 1.0f);
        juce::Path pointer;
        pointer.addRoundedRectangle (-w / 2.0f, -diameter / 2.0f, w, 0.35f * diameter, 1.0f);
        g.setColour (valueColour);
        g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
        return;
    }

    // The outer radius of the ring, the ring's thickness and the radius of its centre line. A
    // diameter of 100 gives 45, 3.8 and 43.1. The space outside r is needed for the shadow and the
    // outer row of dots.
    const auto r = 0.45f * diameter;
    const auto t = 0.038f * diameter;
    const auto R = r - t / 2.0f;

    // Marks the modulated part of the arc and the dots. The lower end of that part lies the share
    // mod back from the value: with the value 2 radians past the start and mod = 0.25 it is at 1.5
    // radians, and with mod = 1 it reaches the start.
    const auto fillColour = slider.findColour (juce::Slider::rotarySliderFillColourId, true);
    // The value is the top of the modulation range, which reaches down towards the start.
    const auto modAngle = mod <= 0.0f ? valueAngle : start + (valueAngle - start) * (1.0f - mod);

    // Everything but the LFO dots: track with its shadow, value arc and modulation range.
    const auto drawRing = [&] (juce::Graphics& rg) {
        // The track is the centre line stroked to the ring's thickness with rounded ends, so it
        // has the same outline as the segments and caps laid over it.
        juce::Path arc;
        arc.addCentredArc (cx, cy, R, R, 0.0f, start, end, true);
        juce::Path track;
        juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (track, arc);

        drawShadow (rg, track, 0.4f * state.enabledAlpha, 1, state.offset);
        rg.setColour (trackColour);
        rg.fillPath (track);

        if (mod <= 0.0f)
        {
            // Segment and caps go into one path and are filled in one go, so a translucent colour,
            // as on a disabled knob, does not build up where the pieces meet.
            juce::Path value;
            addRingSegment (value, cx, cy, r, t, start, valueAngle);
            addRingCap (value, cx, cy, R, t, start, true);
            addRingCap (value, cx, cy, R, t, valueAngle, false);
            rg.setColour (valueColour);
            rg.fillPath (value);
            return;
        }

        juce::Path modulated, unmodulated;
        addRingSegment (modulated, cx, cy, r, t, modAngle, valueAngle);
        addRingCap (modulated, cx, cy, R, t, valueAngle, false);
        addRingSegment (unmodulated, cx, cy, r, t, start, modAngle);
        // The round start cap takes the colour of the part that touches the start. When the range
        // reaches all the way down, the unmodulated part is empty and the cap belongs to the
        // modulated one. The boundary at modAngle stays straight.
        addRingCap (modAngle > start ? unmodulated : modulated, cx, cy, R, t, start, true);

        rg.setColour (fillColour.withMultipliedAlpha (state.enabledAlpha));
        rg.fillPath (modulated);
        rg.setColour (valueColour);
        rg.fillPath (unmodulated);
    };

    // Without such a parent there is nowhere to keep an image, so the ring is drawn directly and
    // there are no dots. With one, each value drawRing depends on has to be listed in the look
    // passed to drawCachedRing; a value left out would leave an old picture on screen when it
    // changes.
    auto* knob = slider.findParentComponentOfClass<ModulatedKnobDisplayState>();

    if (knob == nullptr)
    {
        drawRing (g);
        return;
    }

    // A live knob repaints where its dots move at every display frame: the ring (above all its
    // blurred shadow) comes from an image drawn again only when what it shows changes.
    drawCachedRing (g, *knob, slider.getLocalBounds(),
                    { (double) x, (double) y, (double) width, (double) height, sliderPos, start, end, mod,
                      (double) trackColour.getARGB(), (double) valueColour.getARGB(), (double) fillColour.getARGB(),
                      state.enabledAlpha, state.hover, (double) state.offset.x, (double) state.offset.y, 0.0 },
                    drawRing);

    // The source LFO's outputs: left outside the ring, right inside it.
    const auto d = juce::jmax (t / 2.0f, 1.5f);
    // The dots clear the ring by half their radius. For a diameter of 100 their radius is 1.9, and
    // the orbits are 47.85 outside and 38.35 inside.
    const float orbits[] = { r + 1.5f * d, r - t - 1.5f * d };
    const auto span = valueAngle - modAngle;
    const auto dotColour = fillColour.withMultipliedAlpha (state.enabledAlpha);
    // An output of 0 sits at the value and an output of 1 at the lower end of the modulation
    // range; anything beyond is held at those ends. Without modulation the span is 0 and both dots
    // rest at the value.
    const auto angleOf = [&] (float v) { return valueAngle - juce::jlimit (0.0f, 1.0f, v) * span; };

    // A trail joins two successive outputs, so it needs an earlier one. It is also left out when
    // trails are disallowed or a reset is pending, as the two positions then do not form one
    // movement.
    const auto withTrail =
        knob->hasPreviousLfoValues && knob->lfoTrailAllowed.load() && knob->lfoResetPending.load() == 0;

    for (size_t channel = 0; channel < 2; ++channel)
    {
        // An output that is not a number has no place on the ring: no dot, no trail.
        if (! std::isfinite (knob->lfoValues[channel]))
            continue;

        const auto orbit = orbits[channel];
        const auto aNow = angleOf (knob->lfoValues[channel]);

        if (withTrail)
        {
            const auto aPrev = angleOf (knob->previousLfoValues[channel]);
            const auto diff = aNow - aPrev;

            // An earlier output that is not a number makes the difference not finite. In that case
            // just the trail is skipped and the current dot is still drawn.
            if (std::isfinite (diff))
            {
                // One dot for each started 0.05 radians, up to 20: a movement of 0.12 gives 3. A
                // movement of 0.05 or less gives 1 and needs no trail, because the current dot
                // covers it.
                const auto n = juce::jlimit (1, 20, (int) std::ceil (std::abs (diff) / 0.05f));
                const auto isRamp = knob->lfoShape == 3 || knob->lfoShape == 4;

                // A ramp's wrap-around is a jump, not a movement.
                if (n >= 2 && (std::abs (diff) <= 0.55f || ! isRamp))
                {
                    // Starts at the previous position and stops one step short of the current one,
                    // where the full dot is drawn afterwards. Each dot is 1 percent fainter than
                    // the one before, so the last of 20 has about 82 percent of the starting
                    // alpha.
                    auto alpha = state.enabledAlpha;
                    for (int i = 0; i < n; ++i)
                    {
                        alpha *= 0.99f;
                        g.setColour (fillColour.withAlpha (alpha));
                        fillDot (g, cx, cy, orbit, aPrev + ((float) i / (float) n) * diff, d);
                    }
                }
            }
        }

        g.setColour (dotColour);
        fillDot (g, cx, cy, orbit, aNow, d);
    }
}

void Zorch2LookAndFeel::drawLinearSlider (juce::Graphics& g,
                                          int x,
                                          int y,
                                          int width,
                                          int height,
                                          float sliderPos,
                                          float minSliderPos,
                                          float maxSliderPos,
                                          juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    const SliderState state (slider);
    const auto trackColour = slider.findColour (juce::Slider::trackColourId, true)
                                 .brighter (0.15f * state.hover)
                                 .withMultipliedAlpha (state.enabledAlpha);
    const auto barColour =
        slider.findColour (juce::Slider::thumbColourId, true).withMultipliedAlpha (state.enabledAlpha);

    // Draws the track with its shadow and then limits further drawing to the track's shape. The
    // shadow has to come first, since it extends past that shape; bars and grips drawn later are
    // cut off at the rounded ends.
    const auto drawTrack = [&] (juce::Rectangle<int> trackRect, float corner) {
        juce::Path path;
        path.addRoundedRectangle (trackRect.toFloat(), corner);
        drawShadow (g, path, (float) 0x33 / 255.0f, 1, state.offset);
        g.setColour (trackColour);
        g.fillPath (path);
        g.reduceClipRegion (path);
    };

    // Undoes the clipping done by drawTrack on whichever path the method returns.
    const juce::Graphics::ScopedSaveState saved (g);

    if (slider.isVertical())
    {
        // The track takes a tenth of the width, or a thirtieth when the slider has a text box: 6
        // or 2 px for a width of 60, and never less than 1.
        const auto tw = juce::jmax ((float) width / (slider.getTextBoxWidth() != 0 ? 30.0f : 10.0f), 1.0f);
        const auto c = width % 2 == 0 ? (float) width / 2.0f - 0.5f : (float) width / 2.0f;
        const auto trackRect = juce::Rectangle<float> ((float) x + c - tw / 2.0f, (float) y, tw, (float) height)
                                   .getSmallestIntegerContainer();
        drawTrack (trackRect, tw / 2.0f);

        // Vertical positions grow downwards, so the bar runs from the value's position to the
        // track's bottom end. The limit of 0 covers a position below that end.
        const auto p = juce::roundToInt (sliderPos);
        g.setColour (barColour);
        g.fillRoundedRectangle ((float) trackRect.getX(), (float) p, (float) trackRect.getWidth(),
                                (float) juce::jmax (trackRect.getBottom() - p, 0), tw / 2.0f);
        return;
    }

    // The track takes about half the height and is centred, then widened to whole pixels. A height
    // of 20 gives c = 9.5, which spans 4.75 to 14.25 and becomes a track from 4 to 15, 11 px high.
    const auto c = height % 2 == 0 ? (float) height / 2.0f - 0.5f : (float) height / 2.0f;
    const auto trackRect =
        juce::Rectangle<float> ((float) x, (float) y + c / 2.0f, (float) width, c).getSmallestIntegerContainer();
    drawTrack (trackRect, c / 2.0f);

    const auto h = trackRect.getHeight();
    const auto left = trackRect.getX();
    const auto top = trackRect.getY();
    const auto fh = (float) h;
    const auto dotSize = 0.8f * fh;
    const auto dotY = (float) top + (fh - dotSize) / 2.0f;

    const auto fillDotAt = [&] (float dotX, float factor) {
        g.setColour (channelFactor (barColour, factor));
        g.fillEllipse (dotX, dotY, dotSize, dotSize);
    };

    g.setColour (barColour);

    // Other horizontal styles show one bar from the left end to the value. A value left of the
    // track gives a width of 0.
    if (style != juce::Slider::TwoValueHorizontal)
    {
        const auto p = juce::roundToInt (sliderPos);
        const auto barX = juce::jmin (p, left);
        const auto barW = juce::jmax (p - left, 0);
        g.fillRoundedRectangle ((float) barX, (float) top, (float) barW, fh, c / 2.0f);

        // The grip appears under the mouse once the bar is at least 1.8 track heights long, 19.8
        // px for a track of 11. It is centred in a square at the bar's right end: a bar from 0 to
        // 50 puts a dot 8.8 px wide at 40.1.
        if ((float) barW >= 1.8f * fh && state.over)
        {
            const auto m = (float) juce::jmin (barW, h);
            fillDotAt ((float) (barX + barW) - m + (m - dotSize) / 2.0f, 0.625f);
        }
        return;
    }

    // For a two-value slider the bar spans the lower to the upper position. If the rounded ends
    // meet or cross, the width is 0 and the step below widens it.
    const auto a = juce::roundToInt (maxSliderPos);
    auto b = (float) juce::roundToInt (minSliderPos);
    auto w = (float) juce::jmax (juce::jmax (a, left) - (int) b, 0);

    // A range too narrow to grab is widened about its centre.
    if (w < fh / 2.0f)
    {
        // With a track 11 px high the least width is 5.5, so a range of 1 px moves 2.25 px to the
        // left and is then drawn 5.5 px wide.
        b -= (fh / 2.0f - w) / 2.0f;
        w = fh / 2.0f;
    }

    g.fillRoundedRectangle (b, (float) top, w, fh, c / 2.0f);

    if (w >= 1.8f * fh && state.over)
    {
        // Each end gets a square as wide as the track is high, and the right one takes what is
        // left when two do not fit. A range of 20 px on an 11 px track is divided into 11 and 9,
        // so the grips move closer together there.
        const auto m1 = juce::jmin (w, fh);
        const auto m2 = juce::jmin (w - m1, fh);
        const auto dot1X = b + (m1 - dotSize) / 2.0f;
        const auto dot2X = b + w - m2 + (m2 - dotSize) / 2.0f;

        const auto mouse = slider.getMouseXYRelative().toFloat();
        const auto centreY = dotY + dotSize / 2.0f;
        const auto d1 = mouse.getDistanceFrom ({ dot1X + dotSize / 2.0f, centreY });
        const auto d2 = mouse.getDistanceFrom ({ dot2X + dotSize / 2.0f, centreY });
        // The grip nearer to the mouse is drawn darker, with a factor of 0.625 against about 0.77.
        // At equal distance the right one is chosen.
        const auto firstIsNearer = d1 < d2;

        fillDotAt (dot1X, firstIsNearer ? 0.625f : 0.7692308f);
        fillDotAt (dot2X, firstIsNearer ? 0.7692308f : 0.625f);
    }
}

int Zorch2LookAndFeel::getSliderThumbRadius (juce::Slider&) { return 1; }

// Splits a slider's bounds into control and value text. The branches go by orientation first, then
// by style, then by the text box's position; sizes are held at 0 or above so that a very small
// slider does not yield negative rectangles.
juce::Slider::SliderLayout Zorch2LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto W = slider.getWidth(), H = slider.getHeight();
    const auto nonNegative = [] (int x, int y, int w, int h) {
        return juce::Rectangle<int> (x, y, juce::jmax (w, 0), juce::jmax (h, 0));
    };

    juce::Slider::SliderLayout layout;
    const auto style = slider.getSliderStyle();

    if (! slider.isVertical())
    {
        // The value text sits over the middle of the knob.
        const auto tbw = juce::jmax (juce::roundToInt (0.8f * (float) W), 0);
        // The text box size is a share of the slider, not the size set on it. A knob of 100 by 100
        // gets a box of 80 by 25 at (10, 37). Horizontal sliders take this branch too, and the
        // control keeps the full bounds beneath the text.
        const auto tbh = juce::jmax (juce::roundToInt (0.25f * (float) H), 0);
        layout.sliderBounds = nonNegative (0, 0, W, H);
        layout.textBoxBounds = nonNegative ((W - tbw) / 2, (H - tbh) / 2, tbw, tbh);
        return layout;
    }

    const auto hasTextBox = slider.getTextBoxPosition() != juce::Slider::NoTextBox;

    // A vertical bar keeps its whole area, less 1 px on each side, and the value text lies over
    // all of it.
    if (style == juce::Slider::LinearBarVertical)
    {
        layout.sliderBounds = nonNegative (1, 1, W - 2, H - 2);
        if (hasTextBox)
            layout.textBoxBounds = nonNegative (0, 0, W, H);
        return layout;
    }

    // The text takes 12 percent of the height. For a height of 200 with the box below, the text is
    // 24 px high from y = 176 and the control is 174 px high from y = 1. Positions other than
    // below and none are treated as above.
    const auto tbh = juce::jmax (juce::roundToInt (0.12f * (float) H), 0);
    const auto taken = juce::jmin (H, tbh);

    if (! hasTextBox)
    {
        layout.sliderBounds = nonNegative (1, 1, W - 2, H - 2);
    }
    else if (slider.getTextBoxPosition() == juce::Slider::TextBoxBelow)
    {
        layout.textBoxBounds = nonNegative (0, H - tbh, W, tbh);
        layout.sliderBounds = nonNegative (1, 1, W - 2, H - taken - 2);
    }
    else
    {
        layout.textBoxBounds = nonNegative (0, 0, W, tbh);
        layout.sliderBounds = nonNegative (1, taken + 1, W - 2, H - taken - 2);
    }

    return layout;
}

// The slider owns the returned label. Colours are copied from the slider at this moment, so a
// later change of colour ids shows up when the slider builds its text box again, which JUCE does
// on a look-and-feel change.
juce::Label* Zorch2LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new SliderLabelComp();
    label->setTooltip (slider.getTooltip());

    // Size class 5 is the one class passed on to the label. Text boxes of other sliders keep the
    // default class 3 whatever their slider has, because the label's own property decides its
    // font.
    if ((int) slider.getProperties().getWithDefault ("cat", 3) == 5)
        label->getProperties().set ("cat", 5);

    label->setJustificationType (slider.isHorizontal() ? juce::Justification::centredRight
                                                       : juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    const auto style = slider.getSliderStyle();
    const auto isBar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    const auto text = slider.findColour (juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    const auto outline = slider.findColour (juce::Slider::textBoxOutlineColourId);
    const auto highlight = slider.findColour (juce::Slider::textBoxHighlightColourId);

    label->setColour (juce::Label::textColourId, text);
    label->setColour (juce::Label::textWhenEditingColourId, text);
    // On bar sliders the text lies over the bar, so its background is transparent to let the bar
    // show. During editing the real background returns, as the typed text needs a solid ground.
    label->setColour (juce::Label::backgroundColourId, isBar ? juce::Colours::transparentBlack : background);
    label->setColour (juce::Label::backgroundWhenEditingColourId, background);
    label->setColour (juce::Label::outlineColourId, outline);
    label->setColour (juce::TextEditor::textColourId, text);
    label->setColour (juce::TextEditor::outlineColourId, outline);
    label->setColour (juce::TextEditor::focusedOutlineColourId, outline);
    label->setColour (juce::TextEditor::highlightColourId, highlight);
    label->setColour (juce::TextEditor::highlightedTextColourId, highlight.contrasting (0.8f));

    // Removes the label's default border, which drawLabel would subtract from the text area; these
    // boxes are small and need their full size.
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

juce::Font Zorch2LookAndFeel::getSliderPopupFont (juce::Slider& slider)
{
    return monoTextFont.withHeight (getFontHeightForComponent (slider));
}

int Zorch2LookAndFeel::getSliderPopupPlacement (juce::Slider&) { return juce::BubbleComponent::above; }

//==============================================================================
// Window frame

void Zorch2LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto base = findColour (juce::Slider::trackColourId);
    g.setColour (isMouseOver || isMouseDragging ? base.brighter (0.2f) : base.darker (0.2f));

    // Three dots in a triangle pointing to the bottom-right corner.
    const auto s = (float) juce::roundToInt (0.22f * (float) juce::jmin (w, h));
    // For a corner of 20 by 20 the dots are 4 px wide and stand at (10, 10), (10, 0) and (0, 10),
    // measured at their top left corners.
    const auto hw = (float) w / 2.0f, hh = (float) h / 2.0f;
    g.fillEllipse (hw, hh, s, s);
    g.fillEllipse (hw, 0.0f, s, s);
    g.fillEllipse (0.0f, hh, s, s);
}

void Zorch2LookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // Takes the inside out of the clip region, so the rounded outline is visible on the border
    // alone and does not paint over the content. The saved state above restores the region.
    g.excludeClipRegion (border.subtractedFrom (juce::Rectangle<int> (0, 0, w, h)));
    g.setColour (backgroundColour.contrasting (0.05f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 3.0f, 1.0f);
}

//==============================================================================
// Icon buttons

void Zorch2LookAndFeel::drawFilledPathButton (juce::Graphics& g,
                                              pluginCore::FilledPathButton& button,
                                              bool highlightedArg,
                                              bool down,
                                              juce::BorderSize<int> border)
{
    // Chooses colour and path from the button's state, fits the path into the button with a
    // margin, turns it if the button asks for that, and then draws shadow and icon from the same
    // placed path.
    const auto enabled = button.isEnabled();
    const auto highlighted = highlightedArg && enabled;
    const auto W = button.getWidth(), H = button.getHeight();

    // The margin is a tenth of the size and at most 3 px: 2 for a width of 20, 3 for 40. The
    // border passed in comes off as well, so the remaining size can be negative in a tiny button;
    // the test before fitting handles that.
    const auto ix = juce::jmin (juce::roundToInt (0.1f * (float) W), 3);
    const auto iy = juce::jmin (juce::roundToInt (0.1f * (float) H), 3);
    const auto aw = (float) (juce::jmax (W - 2 * ix, 0) - border.getLeftAndRight());
    const auto ah = (float) (juce::jmax (H - 2 * iy, 0) - border.getTopAndBottom());

    const auto* animator = dynamic_cast<const pluginCore::GenericComponentAnimator*> (&button);
    const auto amount = animator != nullptr ? animator->getHoverAmount (button) : (highlighted ? 1.0f : 0.0f);

    // A button that triggers on mouse-down has already changed its toggle state when it is painted
    // as pressed, so that state alone counts. Other buttons change on release and show the on look
    // while held.
    const auto on = button.getTriggeredOnMouseDown() ? button.getToggleState() : (button.getToggleState() || down);

    juce::Colour colour;
    if (on)
    {
        colour = button.findColour (pluginCore::FilledPathButton::pathOnColourId);
    }
    else
    {
        // The colours are blended only when the fade lies within 0 to 1. Any other amount,
        // including one that is not a number, falls back to a plain choice by the hover state.
        const auto normal = button.findColour (pluginCore::FilledPathButton::pathColourId);
        const auto over = button.findColour (pluginCore::FilledPathButton::pathOverColourId);
        colour =
            (amount >= 0.0f && amount <= 1.0f) ? normal.interpolatedWith (over, amount) : (highlighted ? over : normal);
    }
    colour = colour.withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    const auto& path = on ? button.downPath : (highlighted ? button.overPath : button.normalPath);

    // The icon swells by a hundredth of its box under the mouse.
    const auto s = 0.9f + 0.01f * amount;
    // At rest the icon fills 90 percent of the box and fully hovered 91. In a box 100 px wide that
    // is 90 with 5 px free on either side, then 91 with 4.5, so it grows about its centre.
    const auto w = s * aw, h = s * ah;
    const auto x0 = (aw - w) / 2.0f + (float) (ix + border.getLeft());
    const auto y0 = (ah - h) / 2.0f + (float) (iy + border.getTop());

    auto transform = juce::AffineTransform();
    // Fitting divides by the size of the path's bounds, so an empty path or an empty box keeps the
    // identity transform. The proportions of the icon are kept.
    if (w > 0.0f && h > 0.0f && ! path.getBounds().isEmpty())
        transform = path.getTransformToScaleToFit (x0, y0, w, h, true);

    // The property "rotate" counts full turns, reached when the animation is complete: 0.25 at
    // half the hover fade turns the icon by 45 degrees.
    const auto turns = (float) (double) button.getProperties().getWithDefault ("rotate", 0.0);
    if (turns != 0.0f)
    {
        // Chooses what drives the turn, pressing or hovering. A button without an animator has no
        // progress to follow and is drawn fully turned.
        const auto onPress = (bool) button.getProperties().getWithDefault ("animateOnMouseDown", false);
        const auto hover = animator != nullptr ? amount : 1.0f;
        const auto t = onPress ? (animator != nullptr ? animator->getMouseDownAmount (button) : 1.0f) : hover;
        // Applied after the fit, so the centre of rotation is the centre of the icon's box in the
        // button's coordinates. In the other order the fit would rescale the turned shape.
        transform = transform.rotated (t * turns * juce::MathConstants<float>::twoPi, x0 + w / 2.0f, y0 + h / 2.0f);
    }

    // Works on a copy, because path refers to the button's own shape, which has to stay unscaled
    // for the next paint.
    auto placed = path;
    placed.applyTransform (transform);
    drawShadow (g, placed, roundButtonShadowAlpha (button), 2, shadowOffset (button));
    g.setColour (colour);
    g.fillPath (placed);
}

} // namespace vn::Zorch2

/*
 * Gives the product its fonts, colours and header layout, and handles the mouse on slider value
 * texts. Look-and-feel objects share one set of fonts, but each has its own colour table, which
 * applyThemeColours derives from its colour members and which must be derived again after those
 * change. The header methods ask headerLayout for plain rectangles computed from the size alone
 * and then apply them to the components. SliderLabelComp passes mouse events on to the rotary
 * slider it belongs to, so that the text acts as part of the knob.
 */
#include "editor/Zorch2LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor_framework/EmbeddedTypeface.h"
#include "editor_framework/KeptUntilShutdown.h"
#include "editor_framework/TooltipDisplayComponent.h"
#include "update/DisplayTextComponent.h"
#include "update/UpdateChangeLogComponent.h"

#include <Zorch2Assets.h>

namespace vn::Zorch2
{

namespace
{
    juce::Font makeEmbeddedFont (const void* data, int size)
    {
        return juce::Font (pluginCore::createEmbeddedTypeface (data, (size_t) size)).withHeight (14.0f);
    }

    std::shared_ptr<Zorch2LookAndFeel::Fonts> getSharedFonts()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<Zorch2LookAndFeel::Fonts> shared;

        // Held until the return, so two threads asking at once cannot each build a set. The static
        // weak pointer does not keep the fonts alive by itself.
        const juce::SpinLock::ScopedLockType sl (lock);
        auto fonts = shared.lock();
        if (fonts == nullptr)
        {
            fonts = std::make_shared<Zorch2LookAndFeel::Fonts>();
            shared = fonts;
            // Reached only when a new set was made, so each set is handed over once.
            pluginCore::keepUntilShutdown (fonts);
        }
        return fonts;
    }

    bool isRotary (const juce::Slider& slider)
    {
        // The label's mouse handlers forward events for these four styles only; sliders of other
        // styles get none from their text.
        const auto style = slider.getSliderStyle();
        return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
               || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
    }

    // The layout below uses both ways of getting whole pixels: 0.85 of 9 is 7.65, which gives 7
    // here and 8 with roundMul. Swapping them moves edges by a pixel.
    int truncMul (float k, int n) { return (int) (k * (float) n); }
    int roundMul (float k, int n) { return juce::roundToInt (k * (float) n); }

    juce::Rectangle<int> centredSquare (juce::Rectangle<int> cell, int side)
    {
        // In a 22 x 34 cell a side of 15 is offset by 3 and 9; the halves are cut to whole pixels.
        return { cell.getX() + (cell.getWidth() - side) / 2, cell.getY() + (cell.getHeight() - side) / 2, side, side };
    }
} // namespace

// Sizes text from two component properties: "cat" picks a design height and "fontScale" multiplies
// it. The heights belong to a design 1226 pixels high, so category 6 in an editor 613 high gives
// 70 / 1226 * 613 = 35. A component with no editor above it gets the design height unscaled.
float getFontHeightForComponent (const juce::Component& component)
{
    static constexpr float designHeights[] = { 90.0f, 50.0f, 60.0f, 45.0f, 45.0f, 60.0f, 70.0f };

    const auto& properties = component.getProperties();
    const auto category = properties.contains ("cat") ? (int) properties["cat"] : 3;
    const auto scale = (float) (properties.contains ("fontScale") ? (double) properties["fontScale"] : 1.0);
    // The cast turns a negative category into a huge number, so one comparison catches both ends;
    // anything outside 0 to 6 gets 36.
    const auto size = (unsigned int) category < 7u ? designHeights[category] : 36.0f;

    // The search starts at the parent: an editor's own text is scaled like the rest.
    if (auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return size / 1226.0f * (float) editor->getHeight() * scale;

    return size * scale;
}

Zorch2LookAndFeel::Fonts::Fonts()
    : regular (makeEmbeddedFont (Zorch2Assets::MontserratRegular_ttf, Zorch2Assets::MontserratRegular_ttfSize)),
      mono (makeEmbeddedFont (Zorch2Assets::AzeretMonoLight_ttf, Zorch2Assets::AzeretMonoLight_ttfSize))
{}

Zorch2LookAndFeel::Zorch2LookAndFeel()
    : productFonts (getSharedFonts()),
      monoFont (productFonts->mono),
      productRegularFont (productFonts->regular)
{
    textFont = productRegularFont;
    monoTextFont = monoFont;
    applyThemeColours();
}

Zorch2LookAndFeel::~Zorch2LookAndFeel() = default;

// Rebuilds the colour table from mainColour and backgroundColour. It can be called again at any
// time, since each call overwrites the same ids, but it tells no component: the caller has to send
// the look-and-feel change, as the editor does after copying a theme.
void Zorch2LookAndFeel::applyThemeColours()
{
    const juce::Colour dark (0xff171616);
    const juce::Colour lightGrey (0xffd3d3d3), grey (0xff808080), lightCoral (0xfff08080);
    const auto transparent = juce::Colour (0x00000000);
    // At full strength this is black for a bright background and white for a dark one, so text
    // derived from it stays readable when backgroundColour changes.
    const auto contrast = backgroundColour.contrasting (1.0f);
    const auto background = backgroundColour;
    const auto main = mainColour;

    setColour (juce::PopupMenu::highlightedTextColourId, main);
    // The popup background does not follow backgroundColour, so the item text below is derived
    // from the fixed dark colour and not from contrast. The overwrite question's panel uses these
    // ids too.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xfc161515));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff161515));
    setColour (juce::PopupMenu::headerTextColourId, dark);
    setColour (juce::PopupMenu::textColourId, dark.contrasting (0.8f));
    setColour (juce::AlertWindow::backgroundColourId, dark.darker (0.01f));
    setColour (juce::AlertWindow::textColourId, dark.contrasting (0.8f));
    setColour (juce::AlertWindow::outlineColourId, dark.contrasting (0.8f));
    setColour (juce::Label::textColourId, lightGrey.darker (0.05f));
    setColour (juce::Label::backgroundColourId, transparent);
    setColour (juce::Label::backgroundWhenEditingColourId, transparent);
    setColour (juce::Slider::textBoxTextColourId, lightGrey.darker (0.3f));
    setColour (juce::Slider::textBoxHighlightColourId, lightGrey.darker (0.3f).brighter (0.4f));
    setColour (juce::Slider::thumbColourId, main);
    setColour (juce::Slider::trackColourId, juce::Colour (0xff444444));
    setColour (juce::Slider::backgroundColourId, background);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::TextButton::textColourOnId, main);
    setColour (juce::TextButton::buttonOnColourId, transparent);
    setColour (juce::TextButton::textColourOffId, lightGrey.darker (0.05f).brighter (0.4f));
    setColour (juce::TextButton::buttonColourId, dark.brighter (0.05f));
    setColour (juce::ToggleButton::textColourId, lightGrey.darker (0.05f));
    setColour (juce::ScrollBar::thumbColourId, background.contrasting (0.4f));
    setColour (pluginCore::UpdateChangeLogComponent::backgroundColourId, background.darker (0.1f));
    setColour (pluginCore::DisplayTextComponent::backgroundColourId, background.darker (0.4f));
    setColour (pluginCore::DisplayTextComponent::textColourId, contrast);
    setColour (pluginCore::TooltipDisplayComponent::backgroundColourId, background);
    setColour (pluginCore::TooltipDisplayComponent::textColourId, contrast.darker (0.4f));
    setColour (pluginCore::TooltipDisplayComponent::emphasisedTextColourId, contrast.brighter (0.4f));
    setColour (pluginCore::TooltipDisplayComponent::defaultTextColourId, lightCoral);
    setColour (juce::TooltipWindow::textColourId, lightGrey.darker (0.05f));
    setColour (juce::BubbleComponent::backgroundColourId, background.darker (0.05f));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xff444444));
    // The header, the presets bar in it and the footer share one shade; change the three together
    // or the bar will stand out from the header.
    setColour (pluginCore::PluginHeaderComponent::backgroundColourId, background.darker (0.12f));
    setColour (pluginCore::PresetsBar::backgroundColourId, background.darker (0.12f));
    setColour (pluginCore::LookAndFeel::footerBackgroundColourId, background.darker (0.12f));
    setColour (pluginCore::FilledPathButton::pathOnColourId, main);
    setColour (pluginCore::FilledPathButton::pathColourId, juce::Colour (0xff444444));
    setColour (pluginCore::FilledPathButton::pathOverColourId, grey);
}

//==============================================================================
namespace headerLayout
{
    // Computes the header's rectangles from its size, without touching a component. The title lies
    // at the left, the logo at the right, and the presets bar in the middle with the undo group
    // before it and the A/B group after it. The numbers in the comments below are for W = 1000 and
    // H = 60 with a burger button. Sizes are clamped at zero, so a tiny header gives empty
    // rectangles and not negative ones.
    HeaderRects layout (int W, int H, bool withBurgerButton)
    {
        HeaderRects r;

        // s, here 200, is the width set aside at each side. The title starts at a - d = 33 - 12 =
        // 21 and is 125 wide.
        const auto s = truncMul (0.2f, W);
        const auto a = juce::jmin (W, s / 6);
        const auto d = H / 5;

        const auto c = juce::jmin (W - a, (int) ((float) s / 1.6f));
        r.title = { a - d, 0, c, H };

        const auto e = truncMul (0.2f, H);
        const auto f = juce::jmin (W - a - c, s);
        // The logo's box is 200 x 36 and is shifted right by d, to x 812.
        r.logo = { W - f + d, e, juce::jmax (f, 0), juce::jmax (H - 2 * e, 0) };

        const auto g = truncMul (0.15f, H);
        // What remains between the two side parts: 600 x 42.
        const auto Pw = juce::jmax (W - 2 * s, 0);
        const auto Ph = juce::jmax (H - 2 * g, 0);

        int px = 0, py = 0, pw = 0, ph = 0;
        int undoGroupOffset = 1; // cells between the undo group and the presets bar

        if (withBurgerButton)
        {
            const auto i = truncMul (0.18f, Pw);
            const auto j = truncMul (0.1f, Ph);
            const auto cx = s + i, cy = g + j;
            const auto cw = juce::jmax (Pw - 2 * i, 0), ch = juce::jmax (Ph - 2 * j, 0);

            // The burger's cell is a square as high as the row, 34 x 34 at x 308; taking a sixth
            // off each side leaves a 24 x 24 button at x 313.
            const auto bw = juce::jmin (cw, ch);
            r.burger = { cx + bw / 6, cy + ch / 6, juce::jmax (bw - 2 * (bw / 6), 0),
                         juce::jmax (ch - 2 * (ch / 6), 0) };

            // A second square is taken off at the right to balance the burger's cell: 384 - 34 -
            // 34 = 316. After the gap of 7 the presets bar starts at x 349 and is 309 wide.
            const auto rest = cw - bw - juce::jmin (cw - bw, ch);
            const auto gap = juce::jmin (rest, roundMul (0.2f, bw));
            px = cx + bw + gap;
            py = cy;
            pw = rest - gap;
            ph = ch;
            // One cell more than without a burger, because the burger's cell lies between the undo
            // group and the bar.
            undoGroupOffset = 2;
        }
        else
        {
            // With no burger cell to make room for, the bar is wider: it starts at x 338 and is
            // 324 wide.
            const auto i = truncMul (0.23f, Pw);
            const auto j = truncMul (0.1f, Ph);
            px = s + i;
            py = g + j;
            pw = juce::jmax (Pw - 2 * i, 0);
            ph = juce::jmax (Ph - 2 * j, 0);
        }

        r.presetsBar = { px, py, pw, ph };

        // q = 22 is the cell width for the small buttons. Each group is three cells wide, t = 66,
        // and u, v and w3 are its cells, each capped at what the earlier ones left.
        const auto q = roundMul (0.65f, ph);
        const auto t = juce::jmax (3 * q, 0);
        const auto u = juce::jmin (t, q);
        const auto v = juce::jmin (t - u, q);
        const auto w3 = juce::jmin (t - u - v, q);

        // 349 - 66 - 44 = 239 for undo and 261 for redo. The group's third cell stays empty.
        const auto x0 = px - t - undoGroupOffset * q;
        r.undo = { x0, py, u, ph };
        r.redo = { x0 + u, py, v, ph };

        // One cell after the bar, at x 680. The three buttons are squares centred in their cells,
        // with sides of 15, 19 and 15, and the random button follows one more empty cell later, at
        // x 768.
        const auto xr = px + pw + q;
        r.a = centredSquare ({ xr, py, u, ph }, roundMul (0.7f, q));
        r.copy = centredSquare ({ xr + u, py, v, ph }, roundMul (0.85f, q));
        r.b = centredSquare ({ xr + u + v, py, w3, ph }, roundMul (0.7f, q));
        r.randomise = { xr + t + q, py, juce::jmax (truncMul (0.8f, ph), 0), ph };

        return r;
    }

    // Splits the presets bar into name and arrows. The compact form puts both arrows at the right;
    // the other form puts one at each end with the name between them.
    PresetsBarRects layoutPresetsBar (int W, int H, bool compact)
    {
        PresetsBarRects r;
        const auto y = H / 6;
        const auto bh = juce::jmax (H - 2 * (H / 6), 0);

        if (compact)
        {
            // For 309 x 34 both arrows are 24 wide, at x 261 and 285, and the name gets 261 - 3 =
            // 258.
            const auto aw = roundMul (0.7f, H);
            const auto n = juce::jmin (W, aw);
            r.next = { W - n, y, juce::jmax (n, 0), bh };
            const auto p = juce::jmin (W - n, aw);
            const auto x = W - n - p;
            r.previous = { x, y, juce::jmax (p, 0), bh };
            r.name = { 0, 0, x - juce::jmin (x, roundMul (0.1f, H)), H };
        }
        else
        {
            // The same bar gives 34-wide arrows at x 0 and 275, with 241 left for the name between
            // them.
            const auto p = juce::jmin (W, H);
            r.previous = { 0, y, juce::jmax (p, 0), bh };
            const auto n = juce::jmin (W - p, H);
            r.next = { W - n, y, juce::jmax (n, 0), bh };
            r.name = { p, 0, W - p - n, H };
        }

        return r;
    }
} // namespace headerLayout

namespace
{
    /** Places the children every header has, whether or not it has a burger button. */
    void placeHeaderChildren (const headerLayout::HeaderRects& r,
                              pluginCore::PresetsBar& presetsBar,
                              juce::DrawableButton& undoButton,
                              juce::DrawableButton& redoButton,
                              juce::DrawableButton& logoButton,
                              juce::DrawableButton& titleButton,
                              pluginCore::AnimatedFilledPathButton& randomiseButton,
                              juce::DrawableButton& aButton,
                              juce::DrawableButton& copyButton,
                              juce::DrawableButton& bButton)
    {
        presetsBar.setBounds (r.presetsBar);
        undoButton.setBounds (r.undo);
        redoButton.setBounds (r.redo);
        logoButton.setBounds (r.logo);
        titleButton.setBounds (r.title);
        randomiseButton.setBounds (r.randomise);
        aButton.setBounds (r.a);
        copyButton.setBounds (r.copy);
        bButton.setBounds (r.b);
    }
} // namespace

void Zorch2LookAndFeel::layoutPluginHeader (pluginCore::PluginHeaderComponent& header,
                                            pluginCore::PresetsBar& presetsBar,
                                            juce::DrawableButton& undoButton,
                                            juce::DrawableButton& redoButton,
                                            juce::DrawableButton& logoButton,
                                            juce::DrawableButton& titleButton,
                                            pluginCore::AnimatedFilledPathButton& randomiseButton,
                                            juce::DrawableButton& aButton,
                                            juce::DrawableButton& copyButton,
                                            juce::DrawableButton& bButton)
{
    placeHeaderChildren (headerLayout::layout (header.getWidth(), header.getHeight(), false), presetsBar, undoButton,
                         redoButton, logoButton, titleButton, randomiseButton, aButton, copyButton, bButton);
}

void Zorch2LookAndFeel::layoutPluginHeaderWithBurgerButton (pluginCore::PluginHeaderComponent& header,
                                                            juce::DrawableButton& burgerButton,
                                                            pluginCore::PresetsBar& presetsBar,
                                                            juce::DrawableButton& undoButton,
                                                            juce::DrawableButton& redoButton,
                                                            juce::DrawableButton& logoButton,
                                                            juce::DrawableButton& titleButton,
                                                            pluginCore::AnimatedFilledPathButton& randomiseButton,
                                                            juce::DrawableButton& aButton,
                                                            juce::DrawableButton& copyButton,
                                                            juce::DrawableButton& bButton)
{
    const auto r = headerLayout::layout (header.getWidth(), header.getHeight(), true);
    // Set here because placeHeaderChildren serves headers without this button as well.
    burgerButton.setBounds (r.burger);
    placeHeaderChildren (r, presetsBar, undoButton, redoButton, logoButton, titleButton, randomiseButton, aButton,
                         copyButton, bButton);
}

void Zorch2LookAndFeel::layoutPresetsBar (pluginCore::PresetsBar& bar,
                                          juce::TextButton& nameButton,
                                          juce::DrawableButton& previousButton,
                                          juce::DrawableButton& nextButton)
{
    // Category 6 selects the design height of 70 in getFontHeightForComponent.
    nameButton.getProperties().set ("cat", 6);
    // Set on the button itself, so it takes precedence over the look-and-feel's button colour.
    nameButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff121314));

    const auto r = headerLayout::layoutPresetsBar (bar.getWidth(), bar.getHeight(), bar.hideFileItems);
    nameButton.setBounds (r.name);
    previousButton.setBounds (r.previous);
    nextButton.setBounds (r.next);
}

//==============================================================================
namespace
{
    juce::Slider* findOwningSlider (const juce::Component& label)
    {
        return label.findParentComponentOfClass<juce::Slider>();
    }

    Zorch2LookAndFeel::NoteValueControl* findNoteValueControl (const juce::Component& label)
    {
        // The search goes by dynamic type, so NoteValueControl need not be a component class
        // itself; mouseUp casts it to one before repainting.
        return label.findParentComponentOfClass<Zorch2LookAndFeel::NoteValueControl>();
    }
} // namespace

void Zorch2LookAndFeel::SliderLabelComp::mouseEnter (const juce::MouseEvent&)
{
    // The label lies over the slider, so the slider is redrawn as the mouse comes onto its text or
    // leaves it, and anything it draws for hovering can follow.
    if (auto* slider = findOwningSlider (*this))
        slider->repaint();
}

void Zorch2LookAndFeel::SliderLabelComp::mouseExit (const juce::MouseEvent&)
{
    if (auto* slider = findOwningSlider (*this))
        slider->repaint();
}

void Zorch2LookAndFeel::SliderLabelComp::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider* target = nullptr;
    // A note value control comes first: its slider is the one to turn, even if the label also has
    // a slider above it.
    if (auto* noteValue = findNoteValueControl (*this))
        target = &noteValue->getNoteValueSlider();
    else
        target = findOwningSlider (*this);

    // The press starts the slider's drag as if the knob itself had been pressed. A linear slider
    // gets none, since a press on its text should not move it.
    if (target != nullptr && isRotary (*target))
        target->mouseDown (e);
}

void Zorch2LookAndFeel::SliderLabelComp::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* slider = findOwningSlider (*this); slider != nullptr && isRotary (*slider))
        slider->mouseDrag (e);
}

void Zorch2LookAndFeel::SliderLabelComp::mouseUp (const juce::MouseEvent& e)
{
    if (auto* noteValue = findNoteValueControl (*this))
    {
        // A plain click opens the note value menu, while a drag has turned the knob and must not
        // end in a menu.
        if (! e.mouseWasDraggedSinceMouseDown())
        {
            // No callback is passed, so acting on the choice is left to the menu's own items. For
            // a 60 x 20 label the rows are 20 high and the menu is at least 180 wide, in at least
            // three columns.
            noteValue->getNoteValueMenu().showMenuAsync (
                juce::PopupMenu::Options()
                    .withTargetComponent (this)
                    .withParentComponent (findParentComponentOfClass<juce::AudioProcessorEditor>())
                    .withStandardItemHeight (getHeight())
                    .withMinimumNumColumns (3)
                    .withMinimumWidth (3 * getWidth()));
        }

        auto& slider = noteValue->getNoteValueSlider();
        if (isRotary (slider))
        {
            // Ends the gesture begun in mouseDown, after a click as well as after a drag.
            slider.mouseUp (e);
            if (auto* control = dynamic_cast<juce::Component*> (noteValue))
                control->repaint();
        }
        // Leaves before Label::mouseUp, which could open the text editor on the same click as the
        // menu.
        return;
    }

    auto* slider = findOwningSlider (*this);
    if (slider == nullptr)
        return;

    // Lets the label open its text editor if a single click is set to do so. The slider still gets
    // its release afterwards, or the press it was given would stay unfinished.
    juce::Label::mouseUp (e);

    if (isRotary (*slider))
    {
        slider->mouseUp (e);
        slider->repaint();
    }
}

void Zorch2LookAndFeel::SliderLabelComp::mouseWheelMove (const juce::MouseEvent& e,
                                                         const juce::MouseWheelDetails& wheel)
{
    // A wheel over a linear slider's value text ends here rather than scrolling a parent.
    if (auto* slider = findOwningSlider (*this); slider != nullptr && isRotary (*slider))
        slider->mouseWheelMove (e, wheel);
}

juce::TextEditor* Zorch2LookAndFeel::SliderLabelComp::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    // With no border, the indents set below alone decide where the text lies.
    textEditor->setBorder ({});
    textEditor->setJustification (getJustificationType());
    textEditor->setTooltip (getTooltip());

    const auto fontHeight = getLookAndFeel().getLabelFont (*this).getHeight();
    // Half the spare height goes above the text, so it does not jump when editing starts: a label
    // 20 high with a font of 14 gives an indent of 3.
    textEditor->setIndents (4, juce::roundToInt (0.5f * ((float) getHeight() - fontHeight)));
    return textEditor;
}

} // namespace vn::Zorch2

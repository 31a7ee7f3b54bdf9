// The maker's editor layer without a display: sizing rules, look-and-feel, animator state,
// the update-check reactions and the editor's lifetime.

#include "ProcessorTestSupport.h"

#include "editor/PluginAudioProcessorEditor.h"
#include "editor_framework/ComponentMouseAnimator.h"
#include "editor_framework/ConfirmDialogComponent.h"
#include "editor_framework/FilledPathButton.h"
#include "editor_framework/LookAndFeel.h"
#include "editor_framework/PluginEditor.h"
#include "editor_framework/PluginHeaderComponent.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"
#include "editor_framework/TooltipDisplayComponent.h"

#include <gtest/gtest.h>

namespace vn::test
{
namespace
{
    using pluginCore::PluginEditor;

    // createEditor hands over ownership, which the unique_ptr takes. The result is null if the
    // editor is not a PluginEditor.
    std::unique_ptr<PluginEditor> openEditor (pluginCore::PluginProcessor& processor)
    {
        return std::unique_ptr<PluginEditor> (dynamic_cast<PluginEditor*> (processor.createEditor()));
    }

    /** Every pixel of an image is fully transparent. */
    bool isBlank (const juce::Image& image)
    {
        // Only alpha counts: a pixel that has a colour but no opacity is still blank.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // Paints into an image that starts out transparent, so whatever isBlank finds was drawn by the
    // component. At least 1 x 1 pixel, because an image needs a real size.
    juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }
} // namespace

//==============================================================================
TEST (EditorSizing, CorrectsSizesThatDoNotFitTheUserArea)
{
    // No expected value means the size already fits and needs no correction. A ratio of 0 leaves
    // width and height independent.
    struct Case
    {
        juce::Point<int> size, available;
        double ratio;
        std::optional<juce::Point<int>> expected;
    };

    // The limits are the available width less 10 and the available height less 100: 1430 x 775
    // here. With a fixed ratio the other side follows, 1430 / 2.54 = 563. A call corrects only one
    // side then, so 1000 x 1000 first becomes 1968 x 775, which is too wide and needs a second
    // call.
    const Case cases[] = {
        { { 1600, 630 }, { 1440, 875 }, 2.54, juce::Point<int> (1430, 563) }, // too wide
        { { 1430, 563 }, { 1440, 875 }, 2.54, std::nullopt }, // then fits
        { { 1000, 1000 }, { 1440, 875 }, 2.54, juce::Point<int> (1968, 775) }, // 775 x 2.54f = 1968.5, to even
        { { 1968, 775 }, { 1440, 875 }, 2.54, juce::Point<int> (1430, 563) }, // then too wide
        { { 1600, 1000 }, { 1440, 875 }, 0.0, juce::Point<int> (1430, 775) }, // free: both sides at once
        { { 1600, 500 }, { 1440, 875 }, 0.0, juce::Point<int> (1430, 500) },
        { { 800, 1000 }, { 1440, 875 }, 0.0, juce::Point<int> (800, 775) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginEditor::correctedSize (c.size, c.available, c.ratio), c.expected)
            << c.size.toString() << " in " << c.available.toString();
}

TEST (EditorSizing, FirstSizeComesFromTheProcessorThenTheSettingsThenTheDefault)
{
    // A saved width of 0 or below counts as none. The default is text, as the settings hold it:
    // "wide" gives no usable number, and nullptr leaves the property out. Both end at 1050.
    struct Case
    {
        int savedWidth;
        const char* defaultWidth;
        int expectedWidth;
    };

    const Case cases[] = { { 1200, "1400", 1200 }, { 0, "1400", 1400 }, { -1, "wide", 1050 }, { -1, nullptr, 1050 } };

    for (const auto& c : cases)
    {
        ScopedCleanSettings settings;
        settings.tree().removeProperty ("defaultWidth", nullptr);
        settings.tree().removeProperty ("defaultHeight", nullptr);
        if (c.defaultWidth != nullptr)
            settings.tree().setProperty ("defaultWidth", c.defaultWidth, nullptr);

        auto processor = makeProcessor();
        // Has to be set before the editor opens, because the editor picks its first size while it
        // is being created.
        processor->savedEditorWidth = c.savedWidth;
        auto editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);

        // The 2.54 proportion holds whatever width was chosen.
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.savedWidth;
        // A width of 1200 gives 1200 / 2.54 = 472.4, so 472.
        EXPECT_EQ (editor->getHeight(), juce::roundToInt ((float) c.expectedWidth / 2.54f)) << c.savedWidth;
        // The size the editor chose is written back to the processor, even when it came from the
        // settings or the built-in default.
        EXPECT_EQ (processor->savedEditorWidth, editor->getWidth());
        EXPECT_EQ (processor->savedEditorHeight, editor->getHeight());
    }
}

TEST (EditorSizing, DefaultEditorIs1050By413AndLaterSizesBecomeTheDefault)
{
    ScopedCleanSettings settings;
    settings.tree().removeProperty ("defaultWidth", nullptr);
    settings.tree().removeProperty ("defaultHeight", nullptr);

    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    // 1050 / 2.54 is 413.4, hence the height of 413.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1050, 413));
    EXPECT_TRUE (editor->sizePersistenceEnabled);

    // 1270 x 500 is exactly 2.54, so the proportion has nothing to correct and the stored values
    // can be compared directly.
    editor->setSize (1270, 500);
    EXPECT_EQ (settings.tree()["defaultWidth"].toString(), "1270");
    EXPECT_EQ (settings.tree()["defaultHeight"].toString(), "500");
    EXPECT_EQ (processor->savedEditorWidth, 1270);
}

TEST (EditorSizing, ResizeCornerFollowsTheHeight)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    editor->setSize (1430, 563);
    EXPECT_EQ (editor->getResizerSize(), 28);
    // The corner is a square of 28 pixels, flush with the right and bottom edges.
    EXPECT_EQ (editor->resizer->getBounds(), juce::Rectangle<int> (1430 - 28, 563 - 28, 28, 28));
}

TEST (EditorHostQueries, ControlsReportTheParameterTheyEdit)
{
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    // Looks the index up by ID, so the test does not depend on the order in which the parameters
    // were added.
    const auto indexOf = [&] (const char* id) { return processor->parameters.getParameter (id)->getParameterIndex(); };

    // The host may ask about the component under the mouse, so the queries below pass the inner
    // slider and button and not the controls around them.
    pluginCore::PluginSliderControl knob (*processor, "crush", "Crush");
    pluginCore::PluginToggleControl toggle (*processor, "compEnabled", "On", "off", "on");
    // Plain components can answer through their component ID alone. An ID that names no parameter
    // gives -1, and so does the editor itself.
    juce::Component named, unnamed;
    named.setComponentID ("wet");
    unnamed.setComponentID ("not a parameter");

    EXPECT_EQ (editor->getControlParameterIndex (knob.getSlider()), indexOf ("crush"));
    EXPECT_EQ (editor->getControlParameterIndex (toggle.getButton()), indexOf ("compEnabled"));
    EXPECT_EQ (editor->getControlParameterIndex (named), indexOf ("wet"));
    EXPECT_EQ (editor->getControlParameterIndex (unnamed), -1);
    EXPECT_EQ (editor->getControlParameterIndex (*editor), -1);
}

//==============================================================================
TEST (EditorLifetime, EditorsShareOneLookAndFeelThatGoesWithTheLast)
{
    // Two processors with one editor each, so what the editors share cannot come from a common
    // processor.
    auto processorA = makeProcessor();
    auto processorB = makeProcessor();

    auto first = openEditor (*processorA);
    auto second = openEditor (*processorB);
    ASSERT_EQ (first->defaultLookAndFeel, second->defaultLookAndFeel);
    ASSERT_EQ (first->updateGate, second->updateGate);

    // A weak pointer watches the object without keeping it alive. A shared_ptr here would make the
    // last check fail.
    std::weak_ptr<PluginEditor::DefaultPluginLookAndFeel> shared = first->defaultLookAndFeel;

    // The second editor still holds the look-and-feel, so it has to survive the first one.
    first.reset();
    EXPECT_FALSE (shared.expired());

    second.reset();
    EXPECT_TRUE (shared.expired());
    // No editor left: the desktop is back to JUCE's own look-and-feel.
    EXPECT_EQ (dynamic_cast<pluginCore::LookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()),
               nullptr);
}

TEST (EditorLifetime, ClosingTheLastEditorDoesNotRestyleItsChildren)
{
    // A child that would touch its owner's members when restyled.
    struct Watcher : public juce::Component
    {
        explicit Watcher (int& c)
            : calls (c)
        {}
        void colourChanged() override { ++calls; }
        void lookAndFeelChanged() override { ++calls; }
        int& calls;
    };

    struct Editor : public Zorch2::PluginAudioProcessorEditor
    {
        Editor (Zorch2::PluginAudioProcessor& p, int& calls)
            : PluginAudioProcessorEditor (p),
              watcher (calls)
        {
            addAndMakeVisible (watcher);
        }
        Watcher watcher;
    };

    // Lives outside the editor, so the count can still be read once the watcher is gone.
    int calls = 0;
    auto processor = makeProcessor();
    auto editor = std::make_unique<Editor> (*processor, calls);
    editor->addToDesktop (0); // restyled by the desktop when the default look-and-feel goes
    // Opening the editor and adding it to the desktop may restyle the watcher too. From here on
    // only the closing counts.
    calls = 0;
    editor.reset();
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST (UpdateReaction, ChangeLogIsRequestedForNewReleasesOrWhenNotFetchedThisWeek)
{
    constexpr juce::int64 day = 86400000, now = 1800000000000;

    // Dates are in milliseconds. lastFetch is when a change log last arrived, with 0 for never.
    struct Case
    {
        bool updateAvailable;
        juce::int64 releaseDate, lastFetch;
        bool expectRequest;
    };

    // Without an update nothing is requested, even if no change log was ever fetched. With one, a
    // release under a day old is enough by itself, otherwise the last fetch must be more than a
    // week back: 6 days is too recent, 8 is enough. The last row puts the release at the largest
    // date, where adding a day to it would overflow.
    const Case cases[] = {
        { false, now - 30 * day, 0, false },
        { true, now - 30 * day, now - 6 * day, false }, // old release, fetched this week
        { true, now - 30 * day, now - 8 * day, true },
        { true, now - day / 2, now - day, true }, // a release less than a day old
        { true, std::numeric_limits<juce::int64>::max(), now, true }, // no overflow
    };

    for (const auto& c : cases)
    {
        ScopedCleanSettings settings;
        settings.tree().removeProperty ("lastChangeLogTime", nullptr);
        auto processor = makeProcessor();
        auto editor = openEditor (*processor);
        // A fixed clock, so the day and week limits do not shift with the time the test runs.
        editor->currentTimeMs = [] { return now; };
        // Set on the open editor, because the stored value was removed before it opened.
        editor->lastChangeLogTime = c.lastFetch;

        // Calls the reaction directly, so the outcome does not wait for a real update check.
        editor->updateCheckFinished (*editor->updateChecker, c.updateAvailable, c.releaseDate);

        // The hold on the gate that the editors share is released in all cases, whether or not a
        // change log is requested.
        EXPECT_FALSE (editor->updateGateHold.has_value());
        EXPECT_EQ (editor->updateChecker->isInChangeLogMode(), c.expectRequest) << c.lastFetch;
        EXPECT_EQ (settings.tree()["lastChangeLogTime"].toString(), ""); // only once a change log arrives
        // A request may have left the checker's thread running. It gets up to five seconds to end
        // before the editor goes away.
        editor->updateChecker->stopThread (5000);
    }
}

TEST (UpdateReaction, ChangeLogOverlayIsTheOnlyUsableChildUntilClosed)
{
    ScopedCleanSettings settings;
    settings.tree().removeProperty ("lastChangeLogTime", nullptr);
    auto processor = makeProcessor();
    auto editor = openEditor (*processor);
    auto& overlay = editor->changeLogOverlay;

    // An empty change log counts as none: no overlay opens and no time is stored, so it does not
    // use up the week.
    editor->changeLogReceived (*editor->updateChecker, {});
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (editor->globalSettings.getTree().hasProperty ("lastChangeLogTime"));

    // A child that was already disabled shows what closing does with earlier states: the last loop
    // expects it enabled like the others.
    juce::Component disabledBefore;
    disabledBefore.setEnabled (false);
    editor->addAndMakeVisible (disabledBefore);

    editor->currentTimeMs = [] { return (juce::int64) 1800000000000; };
    editor->changeLogReceived (*editor->updateChecker, "What is new");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (editor->globalSettings.getTree()["lastChangeLogTime"].toString(), "1800000000000");
    EXPECT_EQ (overlay.displayText.textEditor.getText(), "What is new");
    // The overlay blocks the editor by disabling its siblings, so it must itself stay enabled or
    // it could not be closed.
    for (auto* child : editor->getChildren())
        EXPECT_EQ (child->isEnabled(), child == &overlay);

    // Calling an empty std::function throws, so the test stops here if no handler is set.
    ASSERT_TRUE (overlay.onClose != nullptr);
    overlay.onClose();
    EXPECT_FALSE (overlay.isVisible());
    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child->isEnabled());

    // The editor does not own this child, which lives on the stack, so it is taken out again
    // before both are destroyed.
    editor->removeChildComponent (&disabledBefore);
}

//==============================================================================
TEST (MakerLookAndFeel, DefaultsAndSharedFonts)
{
    pluginCore::LookAndFeel a, b;
    EXPECT_EQ (a.editorWidth, 100);
    EXPECT_EQ (a.editorHeight, 100);
    EXPECT_EQ (a.findColour (pluginCore::FilledPathButton::pathOverColourId).getARGB(), 0xffdfdfdfu);
    // Equal pointers, not just equal names: a second look-and-feel reuses the typeface the first
    // one has.
    EXPECT_EQ (a.regularFont.getTypefacePtr(), b.regularFont.getTypefacePtr());
    EXPECT_EQ (a.textFont.getTypefaceName(), "Barlow");
    EXPECT_EQ (a.boldTextFont.getTypefaceName(), a.semiBoldFont.getTypefaceName());
}

TEST (MakerLookAndFeel, LabelFontHeightFollowsPropertiesAndParents)
{
    pluginCore::LookAndFeel lf;

    struct Case
    {
        const char* parent;
        double fontScale;
        float expected;
    };

    // The label is 20 high. Without a font scale it gets 0.8 of that, 16, or 0.6 inside a tooltip,
    // 12. A font scale replaces both factors, so 0.5 gives 10 under either parent.
    const Case cases[] = { { "tooltip", 0, 12.0f },
                           { "plain", 0, 16.0f },
                           { "tooltip", 0.5, 10.0f },
                           { "plain", 0.5, 10.0f } };

    for (const auto& c : cases)
    {
        pluginCore::TooltipDisplayComponent tooltip;
        juce::Component plain;
        juce::Label label;
        (juce::String (c.parent) == "tooltip" ? static_cast<juce::Component&> (tooltip) : plain)
            .addAndMakeVisible (label);
        label.setSize (100, 20);
        // 0 stands for a property that is absent, not for a scale of 0.
        if (c.fontScale > 0)
            label.getProperties().set ("fontScale", c.fontScale);

        EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), c.expected) << c.parent << " " << c.fontScale;
    }

    // A vertical slider's text box scales with its width when asked to.
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    juce::Label textBox;
    slider.addAndMakeVisible (textBox);
    textBox.setSize (40, 20);
    // Now the width decides: 0.6 * 40 = 24, which is more than the label's height of 20.
    textBox.getProperties().set ("vertical", true);
    EXPECT_FLOAT_EQ (lf.getLabelFont (textBox).getHeight(), 24.0f);
}

TEST (MakerLookAndFeel, ButtonFontsInAndOutsideTheHeader)
{
    pluginCore::LookAndFeel lf;

    auto processor = test::makeProcessor();
    pluginCore::PluginHeaderComponent header (*processor, true);
    juce::TextButton inHeader ("A rather long text");
    header.addAndMakeVisible (inHeader);
    // Far too narrow for the text, yet the font stays at 0.8 * 30 = 24: in the header the height
    // alone sets it.
    inHeader.setSize (20, 30);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (inHeader, 30).getHeight(), 24.0f);

    juce::TextButton roomy ("Ok");
    roomy.setSize (400, 30);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (roomy, 30).getHeight(), 21.0f); // capped at 0.7 x height

    const auto text = juce::String ("Save as...");
    // Half the width the text needs at a height of 30, so the font has to shrink whatever the
    // metrics of the typeface are.
    const auto narrow = (int) std::ceil (lf.textFont.withHeight (30.0f).getStringWidthFloat (text)) / 2;
    juce::TextButton squeezed (text);
    squeezed.setSize (narrow, 30);
    const auto fitted = pluginCore::fitFontHeightToWidth (lf.textFont, narrow, 30, text);
    // Checks the setup: without a real reduction the next line would not test the squeezed case.
    EXPECT_LT (fitted, 30);
    // Outside the header the fitted height is reduced by another tenth. Here that stays below the
    // cap of 21, so the fit decides.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (squeezed, 30).getHeight(), (float) fitted * 0.9f);
}

TEST (MakerLookAndFeel, ConfirmDialogLayoutAndItsAbsence)
{
    pluginCore::LookAndFeel lf;
    pluginCore::ConfirmDialogComponent dialog ("Import?", "No", "Yes");
    dialog.setLookAndFeel (&lf);
    dialog.setSize (500, 200);

    auto& label = dialog.getMessageLabel();
    // A margin of 10 leaves 480 x 180, and the label takes 35 % of that height: 63.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 10, 480, 63));
    const auto& first = dialog.getFirstButton();
    const auto& second = dialog.getSecondButton();
    EXPECT_EQ (first.getHeight(), 50);
    // The buttons are centred on the line at twice the label's height: 126 less half of 50 gives
    // 101.
    EXPECT_EQ (first.getY(), 2 * 63 - 25);
    // The gap is 6.7 % of the inner width, cut to whole pixels: 480 * 0.067 = 32.16, so 32.
    EXPECT_EQ (second.getX(), first.getRight() + (int) (480 * 0.067f));
    dialog.setLookAndFeel (nullptr);

    juce::LookAndFeel_V4 other;
    pluginCore::ConfirmDialogComponent plain ("Import?", "No", "Yes");
    plain.setLookAndFeel (&other);
    plain.setSize (500, 200);
    // The layout comes from the maker's look-and-feel. Under another one the dialog must cope
    // without it, and the label simply keeps its empty bounds.
    EXPECT_TRUE (plain.getMessageLabel().getBounds().isEmpty());
    plain.setLookAndFeel (nullptr);
}

TEST (MakerLookAndFeel, PathButtonsAndScrollbarsDrawOnlyWhatTheyShould)
{
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

    juce::LookAndFeel_V4 other;
    pluginCore::FilledPathButton foreign ("b", square);
    foreign.setLookAndFeel (&other);
    foreign.setSize (40, 40);
    // Under a foreign look-and-feel the button draws nothing at all, not even a fallback shape.
    EXPECT_TRUE (isBlank (render (foreign)));
    foreign.setLookAndFeel (nullptr);

    pluginCore::LookAndFeel lf;
    pluginCore::FilledPathButton button ("b", square);
    button.setLookAndFeel (&lf);
    // With the background transparent, any opaque pixel belongs to the path.
    button.setColour (pluginCore::FilledPathButton::buttonColourId, juce::Colours::transparentBlack);
    button.setSize (40, 40);
    const auto image = render (button);
    // Idle: 90 % of the 34 px area, centred, in the path colour.
    EXPECT_EQ (image.getPixelAt (20, 20), lf.findColour (pluginCore::FilledPathButton::pathColourId));
    // The 34 px area starts at 3, but at 90 % the path is 30.6 wide and starts at about 4.7, so
    // pixel 3 has to stay empty.
    EXPECT_EQ (image.getPixelAt (3, 20).getAlpha(), 0); // the full-size area would start here
    button.setLookAndFeel (nullptr);

    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&lf);
    bar.setSize (12, 100);
    bar.setRangeLimits (0.0, 10.0);
    // The visible range covers all of the limits, so there is nothing to scroll and no thumb to
    // draw.
    bar.setCurrentRange (0.0, 10.0);
    // With auto-hide off the bar stays shown, so a blank image comes from the drawing and not from
    // a hidden component.
    bar.setAutoHide (false);
    EXPECT_TRUE (isBlank (render (bar)));
    bar.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (MouseAnimator, NoPhaseRunsAfterAttachingOrWithoutAComponent)
{
    pluginCore::GenericComponentAnimator detached;
    juce::Component c;
    // The resting values differ: 0 for hover, but 1 for mouse down.
    EXPECT_EQ (detached.getHoverAmount (c), 0.0f);
    EXPECT_EQ (detached.getMouseDownAmount (c), 1.0f);

    pluginCore::GenericComponentAnimator attached;
    attached.mouseAnimator.setComponent (&c, 120);
    // A phase whose elapsed time equals its duration has finished. Were they to start at 0, each
    // phase would play once as soon as the component is attached. Phase 0 is left out.
    for (int phase = 1; phase < pluginCore::ComponentMouseAnimator::numPhases; ++phase)
        EXPECT_EQ (attached.mouseAnimator.getElapsedMs (phase), attached.mouseAnimator.getDurationMs (phase));
    EXPECT_FALSE (attached.mouseAnimator.isAnimating());

    // A disabled component reports the same resting values as one without an animator.
    c.setEnabled (false);
    EXPECT_EQ (attached.getHoverAmount (c), 0.0f);
    EXPECT_EQ (attached.getMouseDownAmount (c), 1.0f);
}

TEST (MouseAnimator, UnregistersFromAComponentThatOutlivesIt)
{
    juce::Component c;
    {
        // The inner scope ends the animator while the component lives on, the reverse of the usual
        // order.
        pluginCore::ComponentMouseAnimator animator;
        animator.setComponent (&c, 120);
    }
    c.setVisible (true); // would reach a dead listener
    c.setVisible (false);
    // There is no value to compare: the test passes if the visibility changes get through without
    // a crash.
    SUCCEED();
}

} // namespace vn::test

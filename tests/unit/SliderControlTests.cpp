/*
 * Drives slider controls bound to a processor's parameters and checks both directions of the link:
 * what a user's move writes to the parameters and what a parameter change shows on the slider and
 * its labels. Mouse events go straight to the slider's handlers, while recorders log what a host
 * would see as "begin", "value" and "end" entries. Changes made on another thread reach the slider
 * only once the test thread serves the message loop, so those tests join the thread and then poll.
 * Changes made on the message thread are expected to show at once. The last test watches a
 * component's visibility without any window.
 */
#include "EditorControlTestSupport.h"

#include "editor_framework/ComponentVisibilityObserver.h"
#include "editor_framework/PluginSliderControl.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vn::test;
using namespace vn::pluginCore;

namespace
{

// In the two-thumb tests the order of the ids decides the roles: "crush" is the minimum and
// "downsamp" the maximum. Tests that need starting values set them before calling makeRange, so
// the thumbs already stand there when the control is built.
struct SliderControlFixture : ProcessorFixture
{
    std::unique_ptr<PluginSliderControl> makeRange (const juce::StringArray& ids = { "crush", "downsamp" })
    {
        auto control =
            std::make_unique<PluginSliderControl> (*processor, ids, juce::Slider::TwoValueHorizontal, "Range");
        // The slider needs a real width before a test asks for thumb positions, because
        // getPositionOfValue answers in pixels of the current layout.
        control->setBounds (0, 0, 220, 60);
        return control;
    }

    /** Presses, drags and releases through the slider's own handlers, as its peer would. */
    static void drag (juce::Component& slider,
                      juce::Point<float> from,
                      juce::Point<float> to,
                      juce::ModifierKeys mods = leftButton)
    {
        slider.mouseDown (mouseEventOn (slider, from, mods));
        // The first move stops halfway and the second at the end, so a gesture holds more than one
        // move: a drag from x 100 to 150 passes through 125. The press position goes along with
        // the moves and the release.
        slider.mouseDrag (mouseEventOn (slider, (from + to) / 2.0f, mods, 1, true, from));
        slider.mouseDrag (mouseEventOn (slider, to, mods, 1, true, from));
        slider.mouseUp (mouseEventOn (slider, to, mods, 1, true, from));
    }
};

//==============================================================================
TEST_F (SliderControlFixture, LayoutPerStyleAndSize)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        const char* name;
        juce::StringArray ids;
        juce::Slider::SliderStyle style;
        const char* labelText;
        bool labelAbove;
        int w, h;
        // An empty label rectangle means that the label's bounds are not checked for that case;
        // the slider's always are.
        R slider, label;
    };

    // A named rotary gives its label the bottom 30% of the height and keeps the slider a centred
    // square one pixel inside the shorter side. At 140 by 60 the label is 18 high from y 42, and
    // the slider is 60 - 2 = 58 wide from x (140 - 58) / 2 = 41. A linear style splits the height
    // instead: of 50 pixels the label takes 5 and the slider 45. Without a name the slider fills
    // the control. The 1 by 1 case checks that sizes stop at zero and never turn negative.
    const Case cases[] = {
        { "rotary",
          { "drive" },
          juce::Slider::RotaryVerticalDrag,
          "Drive",
          false,
          100,
          100,
          { 1, 1, 98, 98 },
          { 0, 70, 100, 30 } },
        { "wide rotary",
          { "drive" },
          juce::Slider::Rotary,
          "Drive",
          false,
          140,
          60,
          { 41, 1, 58, 58 },
          { 0, 42, 140, 18 } },
        { "linear, label below",
          { "drive" },
          juce::Slider::LinearHorizontal,
          "Drive",
          false,
          200,
          50,
          { 0, 0, 200, 45 },
          { 0, 45, 200, 5 } },
        { "linear, label above",
          { "drive" },
          juce::Slider::LinearVertical,
          "Drive",
          true,
          200,
          50,
          { 0, 5, 200, 45 },
          { 0, 0, 200, 5 } },
        { "no name, rotary",
          { "drive" },
          juce::Slider::RotaryVerticalDrag,
          "",
          false,
          100,
          100,
          { 0, 0, 100, 100 },
          {} },
        { "no name, linear", { "drive" }, juce::Slider::LinearHorizontal, "", false, 200, 50, { 0, 0, 200, 50 }, {} },
        { "range",
          { "crush", "downsamp" },
          juce::Slider::TwoValueHorizontal,
          "Range",
          false,
          120,
          100,
          { 0, 0, 120, 50 },
          {} },
        { "tiny rotary",
          { "drive" },
          juce::Slider::RotaryVerticalDrag,
          "Drive",
          false,
          1,
          1,
          { 1, 1, 0, 0 },
          { 0, 1, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        PluginSliderControl control (*processor, c.ids, c.style, c.labelText);
        // The property has to be set before the bounds, since setting the bounds is what runs the
        // layout that these expectations measure.
        control.getProperties().set ("labelAbove", c.labelAbove);
        control.setBounds (0, 0, c.w, c.h);

        EXPECT_EQ (control.getSlider().getBounds(), c.slider) << c.name;

        if (c.label != R())
        {
            EXPECT_EQ (control.getLabel().getBounds(), c.label) << c.name;
        }
    }
}

TEST_F (SliderControlFixture, RangeControlPutsItsValueLabelsUnderTheThumbs)
{
    PluginSliderControl control (*processor, { "crush", "downsamp" }, juce::Slider::TwoValueHorizontal, "Range");
    control.setBounds (0, 0, 120, 100);

    ASSERT_NE (control.getValueLabel (0), nullptr);
    ASSERT_NE (control.getValueLabel (1), nullptr);
    // Each label takes half of the 120 pixels. At this size the slider is 50 high, so labels
    // starting at y 43 overlap its lowest 7 pixels.
    EXPECT_EQ (control.getValueLabel (0)->getBounds(), juce::Rectangle<int> (0, 43, 60, 36));
    EXPECT_EQ (control.getValueLabel (1)->getBounds(), juce::Rectangle<int> (60, 43, 60, 36));
    EXPECT_EQ (control.getValueLabel (0)->getJustificationType(), juce::Justification::topLeft);
    EXPECT_EQ (control.getValueLabel (1)->getJustificationType(), juce::Justification::topRight);
    EXPECT_FALSE (control.getValueLabel (0)->isVisible()) << "the owner decides whether they show";

    // A new look-and-feel makes new labels that keep what the old ones showed.
    control.getValueLabel (1)->setVisible (true);
    control.getValueLabel (1)->setTooltip ("max");
    // Taken before the change of look-and-feel, because the label it is read from is replaced by a
    // new one. For the same reason the checks below ask for the label again instead of keeping a
    // pointer.
    const auto text = control.getValueLabel (1)->getText();
    juce::LookAndFeel_V4 other;
    control.setLookAndFeel (&other);
    EXPECT_TRUE (control.getValueLabel (1)->isVisible());
    EXPECT_EQ (control.getValueLabel (1)->getTooltip(), "max");
    EXPECT_EQ (control.getValueLabel (1)->getText(), text);
    // The look-and-feel is declared after the control and so destroyed before it; it must be
    // detached while it still exists.
    control.setLookAndFeel (nullptr);

    // A control with a single parameter has no value labels, so callers have to expect null here.
    PluginSliderControl knob (*processor, "drive", "Drive");
    EXPECT_EQ (knob.getValueLabel (0), nullptr);
}

TEST_F (SliderControlFixture, SliderTakesTheControlsColoursAndTheParametersUnit)
{
    PluginSliderControl knob (*processor, "drive", "Drive");
    // The colours are set on the control after its slider exists, so this checks that later
    // changes are passed down and not just those present at construction.
    knob.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    knob.setColour (juce::Slider::backgroundColourId, juce::Colours::blue);

    EXPECT_EQ (knob.getSlider().findColour (juce::Slider::thumbColourId), juce::Colours::red);
    EXPECT_EQ (knob.getSlider().findColour (juce::Slider::backgroundColourId), juce::Colours::blue);
    EXPECT_EQ (knob.getSlider().getTextValueSuffix(), param ("drive").getLabel());
    // The short constructor names no style; a vertical-drag rotary is what it falls back to.
    EXPECT_EQ (knob.getSlider().getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getParameterIDs(), juce::StringArray ("drive"));
    // Compares addresses: the control must refer to the processor's own parameter object.
    EXPECT_EQ (knob.getParameters().getFirst(), &param ("drive"));
}

//==============================================================================
TEST_F (SliderControlFixture, PopupClicksNeitherMoveTheSliderNorOpenItsMenu)
{
    PluginSliderControl fader (*processor, "drive", juce::Slider::LinearHorizontal, "");
    fader.setBounds (0, 0, 200, 40);
    juce::Component& slider = fader.getSlider();
    // With the menu switched off, the check below that no menu opened would pass whatever the
    // click did.
    fader.getSlider().setPopupMenuEnabled (true);
    HostGestureRecorder host (*processor, param ("drive"));

    // A plain drag first, so that the slider has been dragged before.
    drag (slider, { 100.0f, 10.0f }, { 150.0f, 10.0f });
    ASSERT_TRUE (host.isOneCompleteGesture()) << host.text();
    const auto afterDrag = getPlain (*processor, "drive");

    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
    };
    for (const auto& c :
         { Case { "right", rightButton },
           Case { "ctrl, alt and command", leftButton.withFlags (juce::ModifierKeys::ctrlAltCommandModifiers) } })
    {
        host.clear();
        drag (slider, { 20.0f, 10.0f }, { 60.0f, 10.0f }, c.mods);
        // A double click has its own handler, which in a JUCE slider can return the value to its
        // default, so it is tried apart from the drag.
        slider.mouseDoubleClick (mouseEventOn (slider, { 20.0f, 10.0f }, c.mods, 2));

        EXPECT_TRUE (host.events.empty()) << c.name << ": " << host.text();
        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), afterDrag) << c.name;
        // The call returns true if it found an open menu, so false shows that there was none to
        // close.
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << c.name << ": no menu opened";
    }
}

TEST_F (SliderControlFixture, ReleaseClosesTheGestureWhateverButtonsAreHeldByThen)
{
    PluginSliderControl fader (*processor, "drive", juce::Slider::LinearHorizontal, "");
    fader.setBounds (0, 0, 200, 40);
    juce::Component& slider = fader.getSlider();
    HostGestureRecorder host (*processor, param ("drive"));

    slider.mouseDown (mouseEventOn (slider, { 50.0f, 10.0f }, leftButton));
    slider.mouseDrag (mouseEventOn (slider, { 120.0f, 10.0f }, leftButton, 1, true, { 50.0f, 10.0f }));
    // The release reports the right button although the press was made with the left. Were the
    // release ignored because of its modifiers, the "begin" would be left without an "end".
    slider.mouseUp (mouseEventOn (slider, { 120.0f, 10.0f }, rightButton, 1, true, { 50.0f, 10.0f }));

    EXPECT_TRUE (host.isOneCompleteGesture()) << host.text();
}

TEST_F (SliderControlFixture, ReversedSliderHasItsMaximumAtTheStart)
{
    PluginSliderControl fader (*processor, "drive", juce::Slider::LinearHorizontal, "");
    fader.getSlider().reversed = true;
    fader.setBounds (0, 0, 200, 40);
    // Without velocity mode the value follows the pointer's absolute position, so a press at x 0
    // alone is enough to select that end of the track.
    fader.getSlider().setVelocityBasedMode (false);

    juce::Component& slider = fader.getSlider();
    slider.mouseDown (mouseEventOn (slider, { 0.0f, 10.0f }, leftButton));
    slider.mouseUp (mouseEventOn (slider, { 0.0f, 10.0f }, leftButton));

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 100.0f);
    // 25 lies a quarter of the way up the range, and reversal turns 0.25 into 1 - 0.25 = 0.75.
    EXPECT_NEAR (fader.getSlider().valueToProportionOfLength (25.0), 0.75, 1e-6);
}

TEST_F (SliderControlFixture, RangeSliderTooltipFollowsTheNearerThumb)
{
    setPlain (*processor, "crush", 20.0f);
    setPlain (*processor, "downsamp", 80.0f);
    auto control = makeRange();
    auto& slider = control->getSlider();
    slider.minThumbTooltip = "minimum";
    slider.maxThumbTooltip = "maximum";

    const auto minX = slider.getPositionOfValue (20.0);
    const auto maxX = slider.getPositionOfValue (80.0);
    // The switch from one thumb to the other is expected halfway between their pixel positions,
    // here between the thumbs at 20 and 80. The steps test one pixel to either side of it.
    const auto middle = (minX + maxX) / 2.0f;

    struct Step
    {
        float x;
        int thumb;
        const char* tooltip;
    };
    // The steps share one slider, so each starts from the hover state the last one left; the final
    // step checks that the tooltip also goes back from the maximum to the minimum. Positions
    // beyond the outer thumbs still belong to the nearer one.
    const Step steps[] = { { minX, 1, "minimum" },
                           { middle - 1.0f, 1, "minimum" },
                           { middle + 1.0f, 2, "maximum" },
                           { maxX + 10.0f, 2, "maximum" },
                           { minX - 10.0f, 1, "minimum" } };

    for (const auto& step : steps)
    {
        // No button is held: this is hovering, not dragging.
        slider.mouseMove (mouseEventOn (slider, { step.x, 10.0f }, {}));
        EXPECT_EQ (slider.getHoveredThumb(), step.thumb) << step.x;
        EXPECT_EQ (slider.getTooltip(), step.tooltip) << step.x;
    }
}

//==============================================================================
TEST_F (SliderControlFixture, DraggingTheMaximumThumbIsOneGestureOnTheMaximumOnly)
{
    setPlain (*processor, "crush", 20.0f);
    setPlain (*processor, "downsamp", 60.0f);
    auto control = makeRange();
    auto& slider = control->getSlider();
    // The recorders start after the initial values are set, so their logs hold only what the drag
    // causes.
    HostGestureRecorder minHost (*processor, param ("crush"));
    HostGestureRecorder maxHost (*processor, param ("downsamp"));

    const auto maxX = slider.getPositionOfValue (60.0);
    drag (slider, { maxX, 10.0f }, { maxX + 30.0f, 10.0f });

    // The range slider reports moves asynchronously; the release has written them already.
    EXPECT_TRUE (maxHost.isOneCompleteGesture()) << maxHost.text();
    EXPECT_GT (getPlain (*processor, "downsamp"), 60.0f);
    EXPECT_TRUE (minHost.events.empty()) << minHost.text();

    maxHost.clear();
    // Runs any report still queued from the drag. If it wrote the value again, the host would see
    // a change outside the closed gesture.
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_TRUE (maxHost.events.empty()) << "nothing after the gesture: " << maxHost.text();
}

TEST_F (SliderControlFixture, DraggingOneThumbPastTheOtherWritesBothInsideTheDrag)
{
    setPlain (*processor, "crush", 40.0f);
    setPlain (*processor, "downsamp", 50.0f);
    auto control = makeRange();
    auto& slider = control->getSlider();
    HostGestureRecorder minHost (*processor, param ("crush"));
    HostGestureRecorder maxHost (*processor, param ("downsamp"));

    const auto minX = slider.getPositionOfValue (40.0);
    // Pressing two pixels left of the minimum thumb picks that one, as the maximum lies further
    // right. The drag ends at 80, well past the maximum's 50, so the maximum has to be carried
    // along.
    drag (slider, { minX - 2.0f, 10.0f }, { slider.getPositionOfValue (80.0), 10.0f });

    EXPECT_TRUE (minHost.isOneCompleteGesture()) << minHost.text();
    EXPECT_TRUE (maxHost.isOneCompleteGesture()) << maxHost.text();
    // The pushed thumb and the dragged one must end together; the exact value they reach is not
    // fixed here.
    EXPECT_NEAR (getPlain (*processor, "crush"), getPlain (*processor, "downsamp"), 1.0e-3);
}

TEST_F (SliderControlFixture, RangeSliderFollowsHostChangesWithoutWritingBack)
{
    auto control = makeRange();
    auto& slider = control->getSlider();
    HostGestureRecorder minHost (*processor, param ("crush"));
    HostGestureRecorder maxHost (*processor, param ("downsamp"));

    // Two changes of the minimum before the message thread runs: the later one shows.
    std::thread host ([&] {
        setPlain (*processor, "crush", 30.0f);
        setPlain (*processor, "crush", 35.0f);
        setPlain (*processor, "downsamp", 90.0f);
    });
    host.join();
    ASSERT_TRUE (pollUntil ([&] { return near (slider.getMinValue(), 35.0) && near (slider.getMaxValue(), 90.0); },
                            messageLoopDeadline, serveMessageLoop));

    // The host moves the minimum past the maximum: the maximum parameter is left alone.
    setPlain (*processor, "crush", 95.0f);
    // This change came from the message thread, so the slider must have moved already, with no
    // polling.
    EXPECT_NEAR (slider.getMinValue(), 95.0, 1e-3);
    EXPECT_FLOAT_EQ (getPlain (*processor, "downsamp"), 90.0f);
    // The recorder logs each parameter change, including the 30 that the slider may skip. Any
    // write back from the slider would add entries to these lists.
    EXPECT_EQ (minHost.events, (std::vector<std::string> { "value 30.000", "value 35.000", "value 95.000" }));
    EXPECT_EQ (maxHost.events, (std::vector<std::string> { "value 90.000" }));
}

TEST_F (SliderControlFixture, AChangeOnTheMessageThreadOvertakesAPendingOne)
{
    auto control = makeRange();
    auto& slider = control->getSlider();

    std::thread host ([&] {
        setPlain (*processor, "crush", 10.0f);
        setPlain (*processor, "downsamp", 70.0f);
    });
    // The loop has not been served yet, so both changes are still waiting when the message thread
    // sets the minimum to 25.
    host.join();

    setPlain (*processor, "crush", 25.0f);
    EXPECT_NEAR (slider.getMinValue(), 25.0, 1e-3) << "at once";

    ASSERT_TRUE (pollUntil ([&] { return near (slider.getMaxValue(), 70.0); }, messageLoopDeadline, serveMessageLoop))
        << "the other waits for the next delivery";
    // One more delivery gives the waiting 10 a last chance to arrive; if it were not discarded, it
    // would replace the newer 25.
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_NEAR (slider.getMinValue(), 25.0, 1e-3) << "the older pending minimum never arrives";
}

TEST_F (SliderControlFixture, MovingTheRangeWithTheRightButtonHeldWritesNothing)
{
    auto control = makeRange();
    auto& slider = control->getSlider();
    HostGestureRecorder minHost (*processor, param ("crush"));

    // The current modifiers are a static shared by the whole process, so they are saved here and
    // put back before the checks, or later tests would run with the right button held.
    const auto held = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = rightButton;
    // The synchronous notification makes the listeners run while the right button still counts as
    // held; an asynchronous one would come after the modifiers are restored.
    slider.setMinValue (30.0, juce::sendNotificationSync);
    juce::ModifierKeys::currentModifiers = held;

    EXPECT_TRUE (minHost.events.empty());
    EXPECT_FLOAT_EQ (getPlain (*processor, "crush"), 0.0f);
}

TEST_F (SliderControlFixture, RangeAttachmentWithOneParameterMovesOnlyThatOne)
{
    setPlain (*processor, "downsamp", 50.0f);
    juce::Slider slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    // The slider is declared before the attachment and therefore outlives it.
    TwoValueSliderAttachment attachment (processor->parameters, { "crush" }, slider);
    HostGestureRecorder minHost (*processor, param ("crush"));

    // The maximum has no parameter behind it, so moving it to 70 must leave "downsamp" at 50.
    // Moving it first also keeps the later minimum of 20 below it.
    slider.setMaxValue (70.0, juce::sendNotificationSync);
    slider.setMinValue (20.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (getPlain (*processor, "downsamp"), 50.0f);
    // A move made in code, with no mouse press around it, gets a complete gesture of its own.
    EXPECT_EQ (minHost.events, (std::vector<std::string> { "begin", "value 20.000", "end" }));
}

//==============================================================================
TEST_F (SliderControlFixture, ValueLabelsShowTheValuesAndEditingMovesOneThumbInOneGesture)
{
    setPlain (*processor, "crush", 20.0f);
    setPlain (*processor, "downsamp", 60.0f);
    auto control = makeRange();
    auto& slider = control->getSlider();
    auto* minLabel = control->getValueLabel (0);
    auto* maxLabel = control->getValueLabel (1);
    HostGestureRecorder minHost (*processor, param ("crush"));
    HostGestureRecorder maxHost (*processor, param ("downsamp"));

    // Expected texts come from the slider's own formatting, so the test does not depend on
    // decimals or units.
    EXPECT_EQ (minLabel->getText(), slider.getTextFromValue (20.0)) << "labels start from the current values";
    EXPECT_EQ (maxLabel->getText(), slider.getTextFromValue (60.0));

    maxLabel->setText (slider.getTextFromValue (60.0), juce::sendNotificationSync);
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_TRUE (maxHost.events.empty()) << "the current maximum again changes nothing";

    // Typed without any unit, as a user might; once accepted, the label shows the slider's
    // formatted text for 75.
    maxLabel->setText ("75", juce::sendNotificationSync);
    // The edit may reach the parameter only after the loop has run, so the test waits for the
    // first event before comparing the whole list.
    ASSERT_TRUE (pollUntil ([&] { return ! maxHost.events.empty(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (maxHost.events, (std::vector<std::string> { "begin", "value 75.000", "end" }));
    EXPECT_TRUE (minHost.events.empty());
    EXPECT_NEAR (slider.getMinValue(), 20.0, 1e-3);
    EXPECT_EQ (maxLabel->getText(), slider.getTextFromValue (75.0));

    // A host change reaches the label on the message thread.
    std::thread host ([&] { setPlain (*processor, "crush", 33.0f); });
    host.join();
    ASSERT_TRUE (pollUntil ([&] { return minLabel->getText() == slider.getTextFromValue (33.0); }, messageLoopDeadline,
                            serveMessageLoop));
}

//==============================================================================
TEST (ComponentVisibilityObserver, WithoutAWindowItReportsOnlyChangesAndNeverTrue)
{
    // The parent is never put on the desktop, so the child cannot be showing even while both are
    // flagged visible.
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    GuiUtils::ComponentVisibilityObserver observer (child);

    std::vector<bool> calls;
    // Waits through several of the observer's polling periods, so that a wrong result from its
    // timer would have had time to appear.
    ASSERT_TRUE (letTimerTicksPass (3, GuiUtils::ComponentVisibilityObserver::windowPollPeriodMs));
    EXPECT_FALSE (observer.isComponentShowing()) << "no window: nothing shows";

    child.setVisible (false);
    EXPECT_FALSE (observer.isComponentShowing());

    // From here the flags change in both directions, but the showing state stays false throughout.
    // A callback would mean that the observer reports the flags rather than what is really on
    // screen.
    observer.onVisibilityChanged = [&] (bool visible) { calls.push_back (visible); };
    child.setVisible (true);
    parent.setVisible (false);
    ASSERT_TRUE (letTimerTicksPass (3, GuiUtils::ComponentVisibilityObserver::windowPollPeriodMs));

    EXPECT_TRUE (calls.empty()) << "the showing state never changed";
}

} // namespace

// The main panel of the product editor in a window on the virtual display, driven by real
// mouse events: its knobs, small sliders and their shared/per-channel menus, the modulation
// depth rows, and the big knobs' live view of the LFOs.

#include "EditorControlTestSupport.h"
#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor/PluginAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vn::test;
using namespace vn::test::gui;
using vn::test::deliverMailboxes;
using vn::test::getPlain;
using vn::test::HostGestureRecorder;
using vn::test::letTimerTicksPass;
using vn::test::makeProcessor;
using vn::test::parameter;
using vn::test::ScopedCleanSettings;
using vn::test::setPlain;
using Editor = vn::Zorch2::PluginAudioProcessorEditor;

namespace
{

/** Draws knobs as the default look does and notes where each paint of them was allowed to draw. */
struct PaintRecordingLookAndFeel : juce::LookAndFeel_V4
{
    // Notes the clip region before handing over to the stock drawing, so the knob still looks as
    // it would without the recorder. Clip bounds are in the slider's own coordinates, which lets a
    // test compare them directly with getLocalBounds().
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float position,
                           float startAngle,
                           float endAngle,
                           juce::Slider& slider) override
    {
        paintedAreas.push_back (g.getClipBounds());
        LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
    }

    // Grows by one entry per knob paint until a test clears it, so a check covers just the paints
    // since the last clear().
    std::vector<juce::Rectangle<int>> paintedAreas;
};

// Puts a fresh processor, editor and window up for each test. Tests act through the mouse, the
// processor's parameters or the LFOs' published values, then read the result back from parameters,
// recorded host events or the controls themselves.
struct MainPanelOnDisplay : ::testing::Test
{
    void SetUp() override
    {
        // createEditor() hands over a raw pointer that the fixture now owns. The cast gives null
        // for any other editor type, and the failed assert then keeps the test body from running;
        // TearDown still runs, and resetting empty pointers does nothing.
        editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        // Twice the default size, so that the small sliders are big enough to aim at.
        editor->setSize (2100, 827);
        window = std::make_unique<TestWindow> (*editor, "Host");
        // Mouse events need a window that is really on the display, so no test body starts before
        // it shows.
        ASSERT_TRUE (window->waitUntilShowing());
    }

    void TearDown() override
    {
        // A test that stops at a failed assert can leave a menu open. It is closed while the
        // window and editor it belongs to still exist.
        juce::PopupMenu::dismissAllActiveMenus();
        // The window was built around a reference to the editor, so it has to go first.
        window.reset();
        editor.reset();
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return parameter (*processor, id); }
    vn::Zorch2::MainComponent& main() { return editor->mainComponent; }

    /** A point of a component in the editor's coordinates. */
    juce::Point<float> inEditor (juce::Component& c, juce::Point<float> local)
    {
        // Converts from the component's coordinates to the editor's, whatever the nesting between
        // them. The mouse driver is built on the editor, so positions passed to it must be in this
        // space.
        return editor->getLocalPoint (&c, local);
    }

    // Members are built in this order and destroyed in reverse: the settings guard is in place
    // before makeProcessor() runs and is released after the processor is gone. The processor
    // likewise outlives the editor and window that use it.
    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<TestWindow> window;
};

//==============================================================================
TEST_F (MainPanelOnDisplay, EveryKnobAndSmallSliderTurnedWithTheMouseWritesOneGesture)
{
    auto& m = main();
    auto& depths = m.modDepthPanel;

    struct Case
    {
        const char* id;
        juce::Slider& slider;
        // Chooses the drag: rightwards for small sliders, upwards for knobs.
        bool horizontal;
    };

    const Case cases[] = {
        { "drive", m.driveKnob.getSlider(), false },
        { "crush", m.crushKnob.getSlider(), false },
        { "downsamp", m.downsampKnob.getSlider(), false },
        { "driveCharacter", m.driveCharacterControl.getSliderControl().getSlider(), true },
        { "crushDitherAmount", m.crushDitherControl.getSliderControl().getSlider(), true },
        { "downsampJitter", m.downsampJitterControl.getSliderControl().getSlider(), true },
        { "driveModDepth", depths.getDepthKnob (0).getSlider(), false },
        { "crushModDepth", depths.getDepthKnob (1).getSlider(), false },
        { "downsampModDepth", depths.getDepthKnob (2).getSlider(), false },
        { "filterFreqModDepth", depths.getDepthKnob (3).getSlider(), false },
        { "filterResModDepth", depths.getDepthKnob (4).getSlider(), false },
    };

    PeerMouseDriver mouse (*editor);

    for (const auto& c : cases)
    {
        // Starts low enough that the drag has room to raise the value. The write and its messages
        // are finished before the recorder exists, otherwise they would be counted as part of the
        // mouse gesture.
        setPlain (*processor, c.id, 20.0f);
        dispatchPendingMessages();
        HostGestureRecorder host (*processor, param (c.id));

        const auto bounds = c.slider.getLocalBounds().toFloat();
        // Knobs: above the value text in the middle; small sliders: near their left end.
        const auto from = c.horizontal ? inEditor (c.slider, { bounds.getWidth() * 0.2f, bounds.getCentreY() })
                                       : inEditor (c.slider, { bounds.getCentreX(), bounds.getHeight() * 0.25f });
        // Both directions increase the value. A slider 100 wide is pressed at 20 and released at
        // 50; a knob is dragged 40 units up, which is negative because y grows downwards.
        const auto to =
            from
            + (c.horizontal ? juce::Point<float> (bounds.getWidth() * 0.3f, 0.0f) : juce::Point<float> (0.0f, -40.0f));
        mouse.drag (from, to);
        dispatchPendingMessages();

        EXPECT_TRUE (host.isOneCompleteGesture()) << c.id << ": " << host.text();
        // Checks the direction and not an exact figure, since the distance covered depends on the
        // slider's size and drag sensitivity.
        EXPECT_GT (getPlain (*processor, c.id), 20.0f) << c.id;
        // The control and the parameter must end at the same value, so neither lags behind nor
        // rounds differently by more than 0.001.
        EXPECT_NEAR (c.slider.getValue(), getPlain (*processor, c.id), 1.0e-3) << c.id;
    }

    // A press on a small slider's track away from its value moves nothing until the mouse does.
    auto& dither = m.crushDitherControl.getSliderControl().getSlider();
    setPlain (*processor, "crushDitherAmount", 10.0f);
    HostGestureRecorder host (*processor, param ("crushDitherAmount"));
    mouse.click (inEditor (dither, { (float) dither.getWidth() * 0.8f, (float) dither.getHeight() * 0.5f }));
    dispatchPendingMessages();
    // A press may begin and end a gesture without writing anything. Such pairs are acceptable
    // here, so they are dropped and whatever remains counts as an unwanted write.
    host.removeEmptyGestures();
    EXPECT_TRUE (host.events.empty()) << host.text();
    EXPECT_FLOAT_EQ (getPlain (*processor, "crushDitherAmount"), 10.0f);
}

TEST_F (MainPanelOnDisplay, DualModeMenusSwitchSharedAndPerChannelAsOneGesture)
{
    auto& m = main();
    PeerMouseDriver mouse (*editor);
    const auto centreOf = [&] (vn::Zorch2::SmallSliderControl& control) {
        return inEditor (control, control.getLocalBounds().toFloat().getCentre());
    };

    struct Case
    {
        vn::Zorch2::SmallSliderControl& control;
        const char* id;
        const char* choice;
        // The exact host events expected. An empty list means that picking the mode already in
        // force must write nothing.
        std::vector<std::string> expected;
    };

    // Each starts at its default: dither per channel, jitter shared.
    const Case cases[] = {
        { m.crushDitherControl, "crushDitherDualMode", "Per-Channel", {} },
        { m.crushDitherControl, "crushDitherDualMode", "Shared", { "begin", "value 0.000", "end" } },
        { m.crushDitherControl, "crushDitherDualMode", "Shared", {} },
        { m.crushDitherControl, "crushDitherDualMode", "Per-Channel", { "begin", "value 1.000", "end" } },
        { m.downsampJitterControl, "downsampJitterDualMode", "Shared", {} },
        { m.downsampJitterControl, "downsampJitterDualMode", "Per-Channel", { "begin", "value 1.000", "end" } },
    };

    // The rows run in order on one processor, so each depends on the mode the previous one left.
    // Dither goes from 1 (no write), to 0, stays at 0 (no write), then returns to 1; reordering
    // the table would break the expected lists.
    for (const auto& c : cases)
    {
        // Used just to explain a failure; the check itself looks at the value afterwards.
        const auto before = getPlain (*processor, c.id);
        HostGestureRecorder host (*processor, param (c.id));
        mouse.rightClick (centreOf (c.control));

        // The menu appears through the message loop, so the test keeps serving that loop until the
        // menu is found or the deadline passes.
        ASSERT_TRUE (
            pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop))
            << c.id;
        EXPECT_EQ (getPopupMenuItemTexts (*findShowingPopupMenu()), juce::StringArray ({ "Shared", "Per-Channel" }));
        ASSERT_TRUE (chooseFromPopupMenu (c.choice)) << c.id << " " << c.choice;
        dispatchPendingMessages();

        EXPECT_EQ (host.events, c.expected) << c.id << " " << c.choice << ": " << host.text();
        // The parameter is a two-way switch read against 0.5: 0 is shared and 1 is per channel.
        // This also covers the rows that expect no events, where the mode must simply stay as it
        // was.
        EXPECT_EQ (getPlain (*processor, c.id) > 0.5f, juce::String (c.choice) == "Per-Channel")
            << c.id << " was " << before;
    }

    // A left click opens no menu, nor does a right click on the drive character slider, which
    // has none; neither moves a slider.
    const auto character = getPlain (*processor, "driveCharacter");
    mouse.click (centreOf (m.crushDitherControl));
    mouse.rightClick (centreOf (m.driveCharacterControl));
    dispatchPendingMessages();
    EXPECT_EQ (findShowingPopupMenu(), nullptr);
    EXPECT_FLOAT_EQ (getPlain (*processor, "driveCharacter"), character);
}

TEST_F (MainPanelOnDisplay, ModulationRowsChooseTheirLfoAndTakeItsColour)
{
    auto& depths = main().modDepthPanel;
    // A reference, so it sees the theme edits near the end of this test. The two colours below are
    // copies taken now and keep the starting values, which is why the final checks spell out the
    // new colours.
    const auto& colours = processor->theme.colours;
    const auto lfoA = juce::Colour (colours.lfoA), lfoB = juce::Colour (colours.lfoB);
    // Indexed by row like the sources below, but with entries for the first three rows alone; rows
    // 3 and 4 modulate the filter.
    vn::pluginCore::PluginSliderControl* bigKnobs[] = { &main().driveKnob, &main().crushKnob, &main().downsampKnob };
    const char* sources[] = { "driveModSource", "crushModSource", "downsampModSource", "filterFreqModSource",
                              "filterResModSource" };

    PeerMouseDriver mouse (*editor);
    // Clicks the middle of a tab and handles the resulting messages, so the caller can check
    // parameters and colours straight away. The lfo argument is 0 for A and 1 for B, the same
    // numbers the source parameter takes.
    const auto clickTab = [&] (int row, int lfo) {
        auto& tab = depths.getSourceTab (row, lfo);
        mouse.click (inEditor (tab, tab.getLocalBounds().toFloat().getCentre()));
        dispatchPendingMessages();
    };

    for (int row = 0; row < vn::Zorch2::ModDepthComponent::numRows; ++row)
    {
        auto& knob = depths.getDepthKnob (row);
        EXPECT_EQ (depths.getSourceTab (row, 0).getTooltip().startsWith ("Use LFO A to modulate the "), true);
        // Holds before the first click because the source starts at LFO A.
        EXPECT_EQ (knob.getSlider().findColour (juce::Slider::thumbColourId), lfoA) << row;

        HostGestureRecorder host (*processor, param (sources[row]));
        clickTab (row, 1);
        EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 1.000", "end" })) << row;
        // The two tabs act as a pair: turning one on must turn the other off.
        EXPECT_TRUE (depths.getSourceTab (row, 1).getToggleState()) << row;
        EXPECT_FALSE (depths.getSourceTab (row, 0).getToggleState()) << row;
        EXPECT_EQ (knob.getSlider().findColour (juce::Slider::thumbColourId), lfoB) << row;

        // The big knob of the same target shows its modulation in the new LFO's colour too.
        if (row < 3)
        {
            // The row limit also keeps the index inside bigKnobs, which has no entry for the
            // filter rows.
            EXPECT_EQ (bigKnobs[row]->findColour (juce::Slider::rotarySliderFillColourId), lfoB) << row;
        }

        // Clicking the tab that is on already writes nothing; the other one goes back.
        host.clear();
        clickTab (row, 1);
        EXPECT_TRUE (host.events.empty()) << row << ": " << host.text();
        // Leaves the row on LFO A again, which the drive knob's colour check after the theme
        // change relies on.
        clickTab (row, 0);
        EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 0.000", "end" })) << row;
        EXPECT_EQ (knob.getSlider().findColour (juce::Slider::thumbColourId), lfoA) << row;
    }

    // Host automation from another thread moves the tabs and recolours the knob, writing nothing back.
    {
        HostGestureRecorder host (*processor, param ("crushModSource"));
        // The write happens off the message thread, as host automation can. Joining first
        // guarantees that the value is set before the mailboxes are delivered on this thread, so
        // the checks below have no race with it.
        std::thread automation ([this] { param ("crushModSource").setValueNotifyingHost (1.0f); });
        automation.join();
        ASSERT_TRUE (deliverMailboxes());
        EXPECT_TRUE (depths.getSourceTab (1, 1).getToggleState());
        EXPECT_EQ (depths.getDepthKnob (1).getSlider().findColour (juce::Slider::thumbColourId), lfoB);
        EXPECT_EQ (main().crushKnob.findColour (juce::Slider::rotarySliderFillColourId), lfoB);
        // The one event is the automation's own write. There is no begin or end because nobody
        // touched a control, and a second value would mean the editor had echoed the change back
        // to the host.
        EXPECT_EQ (host.events, (std::vector<std::string> { "value 1.000" }));
    }

    // The filter rows follow the filter's switch; the others stay usable.
    param ("filterEnabled").setValueNotifyingHost (0.0f);
    ASSERT_TRUE (deliverMailboxes());
    for (int row = 0; row < vn::Zorch2::ModDepthComponent::numRows; ++row)
    {
        // Rows 0 to 2 belong to drive, crush and downsample; rows 3 and 4 belong to the filter
        // frequency and resonance and go dead with it.
        const auto expected = row < 3;
        EXPECT_EQ (depths.getDepthKnob (row).isEnabled(), expected) << row;
        EXPECT_EQ (depths.getSourceTab (row, 0).isEnabled(), expected) << row;
        EXPECT_EQ (depths.getSourceTab (row, 1).isEnabled(), expected) << row;
    }

    HostGestureRecorder host (*processor, param ("filterResModSource"));
    // Row 4 is still on LFO A, so on an enabled tab this click would write 1. The empty list
    // therefore shows that the disabled state blocked it.
    clickTab (4, 1);
    EXPECT_TRUE (host.events.empty()) << "a disabled tab: " << host.text();
    param ("filterEnabled").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_TRUE (depths.getSourceTab (4, 1).isEnabled());

    // A theme change recolours tabs and knobs, the modulation colours of the big knobs included.
    processor->theme.colours.lfoA = 0xff10e010;
    processor->theme.colours.lfoB = 0xffe010e0;
    processor->theme.colours.main = 0xff2080c0;
    // The colours were written straight into the theme's fields, so the test calls the editor's
    // handler itself to have them taken up.
    editor->onThemeChanged();
    EXPECT_EQ (depths.getSourceTab (0, 0).findColour (juce::Slider::thumbColourId), juce::Colour (0xff10e010));
    // A tab carries the colour of the LFO it stands for, whether or not it is switched on; row 0
    // is on LFO A here.
    EXPECT_EQ (depths.getSourceTab (0, 1).findColour (juce::Slider::thumbColourId), juce::Colour (0xffe010e0));
    // Crush is still on LFO B from the automation block above, while drive was clicked back to A.
    // The pair shows that each knob is recoloured from its own current source.
    EXPECT_EQ (depths.getDepthKnob (1).getSlider().findColour (juce::Slider::thumbColourId), juce::Colour (0xffe010e0));
    EXPECT_EQ (main().crushKnob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffe010e0));
    EXPECT_EQ (main().driveKnob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff10e010));
    // The same knob uses two colour ids: the fill above follows the LFO, the slider's thumb
    // follows the theme's main colour.
    EXPECT_EQ (main().driveKnob.getSlider().findColour (juce::Slider::thumbColourId), juce::Colour (0xff2080c0));
    EXPECT_EQ (main().driveCharacterControl.getSliderControl().getSlider().findColour (juce::Slider::thumbColourId),
               juce::Colour (0xff2080c0));
}

TEST_F (MainPanelOnDisplay, ModulatedKnobFollowsThePublishedLfoOnlyWhileSeenAndOnlyWhenItMoves)
{
    auto& knob = main().driveKnob;
    auto& lfoA = processor->lfoA;
    auto& lfoB = processor->lfoB;

    // The modulation range: LFO depth times the knob's modulation depth.
    setPlain (*processor, "drive", 80.0f);
    // Both depths are percentages that multiply: 60 % of 50 % gives 0.6 * 0.5 = 0.3 in the "mod"
    // property. The drive value of 80 plays no part. Had LFO B's 10 % been used by mistake, the
    // result would be 0.05.
    setPlain (*processor, "driveModDepth", 50.0f);
    setPlain (*processor, "lfo0Depth", 60.0f);
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_NEAR ((double) knob.getSlider().getProperties()["mod"], 0.3, 1.0e-6);
    setPlain (*processor, "lfo1Depth", 10.0f); // not the source: nothing changes
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_NEAR ((double) knob.getSlider().getProperties()["mod"], 0.3, 1.0e-6);
    // Full LFO depth gives a range of 0.5 for the rest of the test, so the moving dots have a
    // visible distance to travel.
    setPlain (*processor, "lfo0Depth", 100.0f);
    ASSERT_TRUE (deliverMailboxes());

    PaintRecordingLookAndFeel recorder;
    knob.getSlider().setLookAndFeel (&recorder);
    ASSERT_TRUE (pollUntil ([&] { return knob.isFollowingLfo(); }, messageLoopDeadline, serveMessageLoop));

    // Let every repaint of opening go by; from then on nothing moves, and nothing paints.
    ASSERT_TRUE (letTimerTicksPass (10, 20));
    // Taken after the settling wait, so the comparison covers idle time alone. It counts paints of
    // the whole window, while the recorder sees just this knob.
    const auto windowPaints = window->getPaintCount();
    recorder.paintedAreas.clear();
    ASSERT_TRUE (letTimerTicksPass (15, 20));
    EXPECT_EQ (window->getPaintCount(), windowPaints) << "an idle editor repaints nothing";
    EXPECT_TRUE (recorder.paintedAreas.empty());

    // The audio publishes new outputs: the knob shows them at the next frame, repainting only
    // the ring where its dots move.
    struct Step
    {
        float left, right;
    };
    // Every step differs from the one before in both channels, so reaching its values proves that
    // a new frame was read.
    const Step steps[] = { { 0.25f, 0.75f }, { 0.5f, 0.6f }, { 0.9f, 0.1f } };
    auto first = true;

    for (const auto& step : steps)
    {
        lfoA.lastLeftValue.store (step.left);
        lfoA.lastRightValue.store (step.right);
        // Exact float comparison is intended: the knob should hold the published numbers
        // unchanged.
        ASSERT_TRUE (pollUntil (
            [&] {
            return knob.lfoValues == std::array<float, 2> { step.left, step.right };
            },
            messageLoopDeadline, serveMessageLoop));
        // Painting comes after the values have been taken over, so it needs its own wait. Without
        // it the loop below could run over an empty list and check nothing.
        ASSERT_TRUE (
            pollUntil ([&] { return ! recorder.paintedAreas.empty(); }, messageLoopDeadline, serveMessageLoop));

        const auto whole = knob.getSlider().getLocalBounds();
        for (const auto& area : recorder.paintedAreas)
        {
            // A full repaint would have a clip as large as the slider, so a strictly smaller area
            // shows that just a part was invalidated.
            EXPECT_LT (area.getWidth() * area.getHeight(), whole.getWidth() * whole.getHeight())
                << "only the dots' band: " << area.toString();
        }

        // The first change after construction (or a source change) starts without a trail.
        if (first)
        {
            EXPECT_EQ (knob.previousLfoValues, knob.lfoValues);
        }
        first = false;
        // Drops this step's paints so that the next step has to produce its own.
        recorder.paintedAreas.clear();
    }

    // After the third step the knob still holds the second step's outputs as the start of the
    // trail.
    EXPECT_EQ (knob.previousLfoValues, (std::array<float, 2> { 0.5f, 0.6f }));
    EXPECT_TRUE (knob.hasPreviousLfoValues);

    // Outputs that stay put repaint nothing.
    ASSERT_TRUE (letTimerTicksPass (10, 20));
    // The wait before this lets late repaints of the last step drain; the watched period begins
    // here.
    recorder.paintedAreas.clear();
    ASSERT_TRUE (letTimerTicksPass (10, 20));
    EXPECT_TRUE (recorder.paintedAreas.empty());

    // Switching the source to LFO B reads LFO B from the next frame on, in its colour.
    lfoB.lastLeftValue.store (0.4f);
    lfoB.lastRightValue.store (0.45f);
    // LFO B's outputs were stored first, so the first frame after the switch already finds them.
    param ("driveModSource").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (processor->theme.colours.lfoB));
    ASSERT_TRUE (pollUntil (
        [&] {
        return knob.lfoValues == std::array<float, 2> { 0.4f, 0.45f };
        },
        messageLoopDeadline, serveMessageLoop));
    // The last values of LFO A, 0.9 and 0.1, must not become the start of a trail towards LFO B's.
    EXPECT_EQ (knob.previousLfoValues, knob.lfoValues);
    lfoA.lastLeftValue.store (0.05f); // no longer the source
    ASSERT_TRUE (letTimerTicksPass (5, 20));
    EXPECT_EQ (knob.lfoValues, (std::array<float, 2> { 0.4f, 0.45f }));

    // Hidden, the knob leaves the display's frames alone: nothing read, nothing painted.
    knob.setVisible (false);
    // Following stops within setVisible() itself; no messages need to be handled first.
    EXPECT_FALSE (knob.isFollowingLfo());
    recorder.paintedAreas.clear();
    // Moved while hidden: the knob must go on holding 0.4 until it is shown again.
    lfoB.lastLeftValue.store (0.8f);
    ASSERT_TRUE (letTimerTicksPass (10, 20));
    EXPECT_EQ (knob.lfoValues, (std::array<float, 2> { 0.4f, 0.45f }));
    EXPECT_TRUE (recorder.paintedAreas.empty());

    knob.setVisible (true);
    EXPECT_TRUE (knob.isFollowingLfo());
    ASSERT_TRUE (pollUntil (
        [&] {
        return knob.lfoValues == std::array<float, 2> { 0.8f, 0.45f };
        },
        messageLoopDeadline, serveMessageLoop));
    // A trail here would run from 0.4 to 0.8, a movement that was never on the screen.
    EXPECT_EQ (knob.previousLfoValues, knob.lfoValues) << "what was missed is not drawn as a trail";

    // The recorder is a local that ends with this body, while the slider lives on until TearDown.
    // JUCE expects a look to be detached from its components before it is destroyed.
    knob.getSlider().setLookAndFeel (nullptr);
}

TEST_F (MainPanelOnDisplay, TrailFollowsTheLfosMotionAndTransportJumpsOfASyncedLfoRestartIt)
{
    auto& knob = main().driveKnob;
    auto& lfoA = processor->lfoA;
    ASSERT_TRUE (pollUntil ([&] { return knob.isFollowingLfo(); }, messageLoopDeadline, serveMessageLoop));

    // A running sine may draw a trail; a stopped LFO, a square or a random one may not.
    lfoA.shape.store (0);
    // Shape and frequency are stored before the output value. Once the knob shows the new value,
    // the frame that read it also had the new shape and frequency to judge by.
    lfoA.leftOscillator->publishedFrequency.store (2.0f);
    lfoA.lastLeftValue.store (0.3f);
    ASSERT_TRUE (pollUntil ([&] { return (knob.lfoValues[0] == 0.3f); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (knob.lfoTrailAllowed.load());

    // The first row stops the LFO with a shape that may draw a trail, so frequency alone decides.
    // Shapes 1 and 5 are refused while running at 2, and shapes 2 and 3 are allowed.
    const struct
    {
        int shape;
        float frequency;
        bool trail;
    } cases[] = { { 0, 0.0f, false }, { 1, 2.0f, false }, { 5, 2.0f, false }, { 2, 2.0f, true }, { 3, 1.0f, true } };

    auto value = 0.3f;
    for (const auto& c : cases)
    {
        lfoA.shape.store (c.shape);
        lfoA.leftOscillator->publishedFrequency.store (c.frequency);
        // Goes from 0.4 in the first case to about 0.8 in the last. The value has to change each
        // time: with an unchanged one the wait would succeed at once, before any frame had looked
        // at the new shape.
        value += 0.1f;
        lfoA.lastLeftValue.store (value);
        ASSERT_TRUE (pollUntil ([&] { return (knob.lfoValues[0] == value); }, messageLoopDeadline, serveMessageLoop));
        EXPECT_EQ (knob.lfoTrailAllowed.load(), c.trail) << c.shape << " at " << c.frequency;
        EXPECT_EQ (knob.lfoShape, c.shape);
    }

    // A transport jump restarts a synced source without a trail, not a free-running one.
    for (const auto synced : { false, true })
    {
        setPlain (*processor, "lfo0SyncOrFree", synced ? 1.0f : 0.0f);
        // Gives both passes the same starting point of 0.2, and waiting for it makes sure the knob
        // has that value before the jump.
        lfoA.lastLeftValue.store (value = 0.2f);
        ASSERT_TRUE (pollUntil ([&] { return (knob.lfoValues[0] == value); }, messageLoopDeadline, serveMessageLoop));
        // A jump is signalled by the count changing, not by a flag that has to be reset.
        processor->transportJumpCount.fetch_add (1);
        // Lets frames go by between the jump and the new output, so the restart has to be
        // remembered until the value next moves.
        ASSERT_TRUE (letTimerTicksPass (3, 20));
        lfoA.lastLeftValue.store (value = 0.6f);
        ASSERT_TRUE (pollUntil ([&] { return (knob.lfoValues[0] == value); }, messageLoopDeadline, serveMessageLoop));
        // After a restart the previous value equals the new one, 0.6, so there is no trail. The
        // free-running pass keeps 0.2 as its previous value and draws from there.
        EXPECT_EQ ((knob.previousLfoValues[0] == 0.6f), synced) << "synced " << synced;
    }
}

TEST_F (MainPanelOnDisplay, LaysOutAtTheDesignRectangles)
{
    editor->setSize (3114, 1226);
    auto& m = main();
    // getBounds() is relative to the parent, so the parent is the space to convert from; passing
    // the component itself would add its position twice.
    const auto inEditorBounds = [&] (juce::Component& c) {
        return editor->getLocalArea (c.getParentComponent(), c.getBounds());
    };

    // Positions within the parent, with the three columns 430 apart: 515 to 945 for the knobs, 210
    // to 640 to 1070 for the small sliders. Each of the two knobs checked has its slider 125
    // further right, half of 250.
    EXPECT_EQ (m.crushKnob.getX(), 515);
    EXPECT_EQ (m.downsampKnob.getX(), 945);
    EXPECT_EQ (m.driveCharacterControl.getX(), 210);
    EXPECT_EQ (m.crushDitherControl.getX(), 640);
    EXPECT_EQ (m.downsampJitterControl.getX(), 1070);
    EXPECT_EQ (m.downsampJitterControl.getWidth(), m.crushDitherControl.getWidth());
    EXPECT_EQ (inEditorBounds (m.modDepthPanel), juce::Rectangle<int> (844, 727, 1330, 354));

    // Knob i at (856 + 258 i, 816, 250, 250); its tabs 25 square, 11 apart, centred, over its
    // lowest 5 %.
    auto& depths = m.modDepthPanel;
    for (int row = 0; row < vn::Zorch2::ModDepthComponent::numRows; ++row)
    {
        const auto knob = inEditorBounds (depths.getDepthKnob (row));
        // The step of 258 is a 250 wide knob plus a gap of 8, giving 856, 1114, 1372, 1630 and
        // 1888. One pixel of slack allows for rounding when the areas are converted.
        EXPECT_NEAR (knob.getX(), 856 + 258 * row, 1) << row;
        EXPECT_EQ (knob.getWidth(), 250) << row;
        const auto a = depths.getSourceTab (row, 0).getBounds(), b = depths.getSourceTab (row, 1).getBounds();
        // Left unconverted on purpose: the tabs' bounds above are unconverted too, and the checks
        // below compare the two directly.
        const auto k = depths.getDepthKnob (row).getBounds();
        EXPECT_EQ (a.getWidth(), 25);
        EXPECT_EQ (a.getHeight(), 25);
        EXPECT_EQ (b.getX() - a.getRight(), 11);
        // The pair of tabs is 25 + 11 + 25 = 61 wide and half of that rounds down to 30, so the
        // first tab starts 95 into the knob, 30 left of its middle at 125.
        EXPECT_EQ (a.getX(), k.getX() + 125 - 30);
        EXPECT_NEAR (a.getY(), k.getBottom() - 13, 1); // 5 % of 250, rounded
        EXPECT_EQ (b.getY(), a.getY());
    }

    // The small sliders and tabs lie above the knobs they overlap.
    const auto& children = m.getChildren();
    // JUCE draws children in list order and gives the mouse to the last one under it. A higher
    // index therefore means both visible on top and clickable where the two overlap.
    EXPECT_GT (children.indexOf (&m.driveCharacterControl), children.indexOf (&m.driveKnob));
    EXPECT_GT (children.indexOf (&m.compressorPanel), children.indexOf (&m.modDepthPanel));
}

} // namespace

// The framework's parameter controls in a real window, driven by mouse and keyboard events
// delivered through the window's peer: what the host sees of each interaction.

#include "EditorControlTestSupport.h"
#include "PeerKeyboardDriver.h"
#include "PeerMouseDriver.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor_framework/ComponentVisibilityObserver.h"
#include "editor_framework/PluginComboBoxControl.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"
#include "editor_framework/TabAttachment.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;
using vn::test::getPlain;
using vn::test::HostGestureRecorder;
using vn::test::makeProcessor;
using vn::test::parameter;
using vn::test::ScopedCleanSettings;
using vn::test::setPlain;
using namespace vn::pluginCore;

namespace
{

// Each test gets its own fixture, so parameter values set in one test do not reach the next.
struct ControlsGui : ::testing::Test
{
    ScopedCleanSettings settings;
    // Declared after the settings, so the processor is created once they are in place and
    // destroyed before they go.
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();

    juce::RangedAudioParameter& param (const juce::String& id) { return parameter (*processor, id); }
};

TEST_F (ControlsGui, EachMouseInteractionWithAKnobIsOneCompleteGesture)
{
    using Mods = juce::ModifierKeys;

    struct Case
    {
        const char* name;
        std::function<void (PeerMouseDriver&, juce::Point<float> centre)> perform;
        // False means that the host must hear nothing at all, not even an empty gesture.
        bool changesValue;
    };

    // The right-drag and the ctrl-alt-drag follow the same 60 pixel path as the plain drag, so
    // only their buttons and keys can explain a different result.
    const Case cases[] = {
        { "drag up", [] (auto& mouse, auto centre) { mouse.drag (centre, centre - juce::Point<float> (0.0f, 60.0f)); }, true },
        { "wheel turn", [] (auto& mouse, auto centre) { mouse.wheel (centre, 0.15f); }, true },
        { "double-click", [] (auto& mouse, auto centre) { mouse.doubleClick (centre); }, true },
        { "alt-click", [] (auto& mouse, auto centre) { mouse.click (centre, Mods (Mods::leftButtonModifier | Mods::altModifier)); }, true },
        { "right-click", [] (auto& mouse, auto centre) { mouse.rightClick (centre); }, false },
        { "right-drag", [] (auto& mouse, auto centre) { mouse.drag (centre, centre - juce::Point<float> (0.0f, 60.0f), 8, Mods (Mods::rightButtonModifier)); }, false },
        { "ctrl-alt-drag", [] (auto& mouse, auto centre)
          { mouse.drag (centre, centre - juce::Point<float> (0.0f, 60.0f), 8, Mods (Mods::leftButtonModifier | Mods::ctrlAltCommandModifiers)); }, false },
    };

    for (const auto& c : cases)
    {
        // Every case starts again from 30. An interaction that happened to end on 30 would count
        // as no change, so this value must differ from what the double-click and the alt-click
        // set.
        setPlain (*processor, "drive", 30.0f);

        PluginSliderControl knob (*processor, "drive", "Drive");
        knob.setSize (120, 120);
        TestWindow window (knob);
        ASSERT_TRUE (window.waitUntilShowing());

        // The recorder is created after the value is set and the window is showing, so it holds
        // only what the mouse causes.
        HostGestureRecorder host (*processor, param ("drive"));
        PeerMouseDriver mouse (knob.getSlider());
        // Only x comes from the centre, y is always 40. The upward drags therefore end at 40 - 60
        // = -20, above the slider, which still gets the events because the button went down on it.
        c.perform (mouse, knob.getSlider().getLocalBounds().toFloat().getCentre().withY (40.0f));
        // Anything still queued is delivered before judging, so the cases that expect silence
        // cannot pass just because a message was late.
        dispatchPendingMessages();

        if (c.changesValue)
        {
            // The single clicks of a double-click each grab the knob (begin and end, no value).
            host.removeEmptyGestures();
            EXPECT_TRUE (host.isOneCompleteGesture()) << c.name << ": " << host.text();
            EXPECT_NE (getPlain (*processor, "drive"), 30.0f) << c.name;
        }
        else
        {
            // Empty gestures are not removed here, so a lone begin and end would fail the case
            // too.
            EXPECT_TRUE (host.events.empty()) << c.name << ": " << host.text();
            EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 30.0f) << c.name;
        }

        // The call returns true if a menu was open, and it closes it as well, so a failing case
        // leaves no menu behind for the next one.
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << c.name << ": the slider's own menu never opens";
    }
}

TEST_F (ControlsGui, TypingIntoTheKnobsTextBoxIsOneGesture)
{
    PluginSliderControl knob (*processor, "drive", juce::Slider::LinearHorizontal, "");
    knob.setSize (240, 60);
    TestWindow window (knob);
    ASSERT_TRUE (window.waitUntilShowing());

    // JUCE shows a slider's value in a Label child. The cast gives null if the first child is
    // something else, and the ASSERT then stops before the box is used.
    auto* box = dynamic_cast<juce::Label*> (knob.getSlider().getChildComponent (0));
    ASSERT_NE (box, nullptr);

    HostGestureRecorder host (*processor, param ("drive"));
    PeerMouseDriver mouse (knob.getSlider());
    mouse.click (mouse.centreOf (*box));
    // The label creates its editor only when the click is handled, and the next line dereferences
    // it.
    ASSERT_TRUE (
        pollUntil ([&] { return box->getCurrentTextEditor() != nullptr; }, messageLoopDeadline, serveMessageLoop));

    PeerKeyboardDriver keys (*box->getCurrentTextEditor());
    // Select-all comes first so that the typed digits replace the old text instead of being added
    // to it.
    keys.press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    keys.type ("64");
    // Return makes the label take the text and close its editor, so keys must not be used after
    // this.
    keys.press (juce::KeyPress (juce::KeyPress::returnKey));

    // This waits for the first event only. The comparison below wants all three, so it relies on
    // begin, value and end arriving together.
    ASSERT_TRUE (pollUntil ([&] { return ! host.events.empty(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 64.000", "end" }));
}

TEST_F (ControlsGui, ToggleActsOnThePressAndIgnoresRightClicks)
{
    PluginToggleControl toggle (*processor, "compEnabled", "Comp", "off", "on");
    toggle.setSize (120, 40);
    TestWindow window (toggle);
    ASSERT_TRUE (window.waitUntilShowing());

    HostGestureRecorder host (*processor, param ("compEnabled"));
    PeerMouseDriver mouse (toggle.getButton());
    const auto centre = mouse.centreOf (toggle.getButton());

    // The right-click comes first, while the recorder is still empty, so any event would have to
    // be its own.
    mouse.rightClick (centre);
    EXPECT_TRUE (host.events.empty()) << host.text();

    // Press and release are sent separately so that the events can be checked while the button is
    // still down.
    mouse.press (centre);
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 1.000", "end" })) << "acts on the press";
    mouse.release();
    // Had the release switched the toggle a second time, it would be off again here.
    EXPECT_TRUE (toggle.getButton().getToggleState());
    EXPECT_EQ (toggle.getButton().getTooltip(), "on");
}

TEST_F (ControlsGui, ComboBoxOpensItsMenuOnALeftClickOnly)
{
    PluginComboBoxControl combo (*processor, "oversampling");
    combo.setSize (160, 30);
    TestWindow window (combo);
    ASSERT_TRUE (window.waitUntilShowing());

    auto& box = combo.getComboBox();
    PeerMouseDriver mouse (box);
    const auto centre = mouse.centreOf (box);

    // Whether the press reached the combo box's own handling, which opens its menu; the menu
    // window itself comes asynchronously and is JUCE's.
    mouse.rightClick (centre);
    // The combo box's state is checked straight after the click, without serving the message loop.
    EXPECT_FALSE (box.isPopupActive()) << "a right-click is left to the owner";

    mouse.press (centre);
    EXPECT_TRUE (box.isPopupActive()) << "a left press opens the menu";
    mouse.release();
    // The menu is closed on both sides, in the combo box and among JUCE's open menus, so none
    // outlives the box or reaches the next test.
    box.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (ControlsGui, ClickingATabSelectsItsChoice)
{
    struct Row : juce::Component
    {
        Row()
        {
            // The buttons are members, so they exist before the constructor's body runs. setSize
            // then calls resized, which lays them out.
            addAndMakeVisible (input);
            addAndMakeVisible (output);
            setSize (200, 40);
        }
        void resized() override
        {
            input.setBounds (0, 0, 100, 40);
            output.setBounds (100, 0, 100, 40);
        }
        juce::TextButton input { "Input" }, output { "Output" };
    } row;

    // The order of the buttons gives the choice: input is 0 and output is 1. The attachment is
    // declared after the row, so it goes before the buttons it refers to.
    TabAttachment tabs (param ("filterPosition"), { &row.input, &row.output }, &processor->undoManager);
    TestWindow window (row);
    ASSERT_TRUE (window.waitUntilShowing());
    // The test needs output to be lit at the start, otherwise clicking input would change nothing
    // and no gesture would come.
    ASSERT_TRUE (row.output.getToggleState());

    HostGestureRecorder host (*processor, param ("filterPosition"));
    PeerMouseDriver mouse (row);
    mouse.click (mouse.centreOf (row.input));

    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 0.000", "end" }));
    EXPECT_TRUE (row.input.getToggleState());
    EXPECT_FALSE (row.output.getToggleState());
}

TEST_F (ControlsGui, DraggingARangeThumbWritesOnlyItsParameter)
{
    // The two values lie apart, and the cases below drag each thumb outwards, so the thumbs never
    // meet and one cannot push the other.
    setPlain (*processor, "crush", 20.0f);
    setPlain (*processor, "downsamp", 60.0f);

    PluginSliderControl range (*processor, { "crush", "downsamp" }, juce::Slider::TwoValueHorizontal, "");
    // The first ID belongs to the lower thumb and the second to the upper one.
    range.setSize (300, 60);
    TestWindow window (range);
    ASSERT_TRUE (window.waitUntilShowing());
    auto& slider = range.getSlider();

    struct Case
    {
        const char* name;
        const char* dragged;
        const char* other;
        float dx;
    };

    for (const auto& c :
         { Case { "minimum", "crush", "downsamp", -40.0f }, Case { "maximum", "downsamp", "crush", 40.0f } })
    {
        HostGestureRecorder draggedHost (*processor, param (c.dragged));
        HostGestureRecorder otherHost (*processor, param (c.other));
        // The value is read anew for each case, and it also gives the x position at which the
        // thumb is grabbed.
        const auto before = getPlain (*processor, c.dragged);

        // On the track, above the slider's own text box.
        const juce::Point<float> from { slider.getPositionOfValue (before), 5.0f };
        PeerMouseDriver mouse (slider);
        mouse.drag (from, from + juce::Point<float> (c.dx, 0.0f));
        dispatchPendingMessages();

        EXPECT_TRUE (draggedHost.isOneCompleteGesture()) << c.name << ": " << draggedHost.text();
        EXPECT_NE (getPlain (*processor, c.dragged), before) << c.name;
        // The other parameter must not even get an empty gesture, since a host could record that
        // as a touch.
        EXPECT_TRUE (otherHost.events.empty()) << c.name << ": " << otherHost.text();
    }
}

TEST_F (ControlsGui, PopupBubbleLosesItsShadowAndGoesToTheCustomiser)
{
    for (const auto keepDefault : { false, true })
    {
        PluginSliderControl knob (*processor, "drive", "Drive");
        knob.setSize (120, 120);
        auto& slider = knob.getSlider();
        // The bubble is shown while dragging but not on hovering, and without a parent component
        // JUCE puts it in a window of its own.
        slider.setPopupDisplayEnabled (true, false, nullptr);
        slider.keepDefaultPopupBubble = keepDefault;

        int customised = 0;
        // It starts as null, which is also the expected result, so it proves something only
        // together with the count of calls below.
        juce::ImageEffectFilter* effectSeen = nullptr;
        slider.popupBubbleCustomiser = [&] (juce::BubbleComponent& bubble) {
            ++customised;
            effectSeen = bubble.getComponentEffect();
        };

        TestWindow window (knob);
        ASSERT_TRUE (window.waitUntilShowing());

        PeerMouseDriver mouse (slider);
        const auto centre = slider.getLocalBounds().toFloat().getCentre();
        // The button stays down during the checks, because the bubble is there only while the
        // slider is held.
        mouse.press (centre);
        ASSERT_NE (dynamic_cast<juce::BubbleComponent*> (slider.getCurrentPopupDisplay()), nullptr);

        if (keepDefault)
        {
            EXPECT_EQ (customised, 0);
            EXPECT_NE (slider.getCurrentPopupDisplay()->getComponentEffect(), nullptr) << "JUCE's shadow stays";
        }
        else
        {
            // At least one call is required, not exactly one, as the bubble may be customised more
            // than once during a press.
            EXPECT_GE (customised, 1);
            EXPECT_EQ (effectSeen, nullptr) << "no shadow";
        }

        // The release ends the drag before the knob and its window are destroyed at the end of the
        // pass.
        mouse.release();
    }
}

TEST (ComponentVisibilityObserverGui, ReportsTheComponentAndItsWindow)
{
    juce::Component content, child;
    content.setSize (200, 100);
    child.setBounds (10, 10, 50, 50);
    content.addAndMakeVisible (child);

    TestWindow window (content);
    ASSERT_TRUE (window.waitUntilShowing());

    GuiUtils::ComponentVisibilityObserver observer (child);
    std::vector<bool> calls;
    observer.onVisibilityChanged = [&] (bool visible) { calls.push_back (visible); };
    // The window was already showing when the observer was created, so there is no change to
    // trigger the first call, and the test has to serve the loop until it comes.
    ASSERT_TRUE (pollUntil ([&] { return ! calls.empty(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (calls, (std::vector<bool> { true })) << "one call, on the first poll of the window";

    calls.clear();
    child.setVisible (false);
    // No messages are served between hiding the child and this check, so the call must come from
    // within setVisible itself.
    EXPECT_EQ (calls, (std::vector<bool> { false })) << "at once";

    calls.clear();
    // The child is hidden already, so its own visibility does not change here. The new report
    // comes from the window and only through the message loop.
    window.setVisible (false);
    ASSERT_TRUE (pollUntil ([&] { return ! calls.empty(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (calls, (std::vector<bool> { false })) << "hiding the window while the component is hidden reports again";

    calls.clear();
    child.setVisible (true);
    window.setVisible (true);
    // Only the last call has to be true, so reports made before both are visible again do no harm.
    // The check for empty must come first, as back() needs an element.
    ASSERT_TRUE (pollUntil ([&] { return ! calls.empty() && calls.back(); }, messageLoopDeadline, serveMessageLoop));
}

} // namespace

// The GUI test bench itself, on plain JUCE components: windows on the virtual display, mouse
// and keyboard events through the window's peer, real X input, and popup menus.

#include "PeerKeyboardDriver.h"
#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
/** A slider that counts its drag gestures. */
struct CountingSlider : juce::Slider
{
    // The slider has no text box, so the centre of its bounds, where the tests press, belongs to
    // the part that is dragged.
    explicit CountingSlider (juce::Slider::SliderStyle style)
        : juce::Slider (style, juce::Slider::NoTextBox)
    {
        // The value starts in the middle of the range, so a drag has room to move it either way
        // and the tests can compare the result with 0.5.
        setRange (0.0, 1.0);
        setValue (0.5, juce::dontSendNotification);
        setSize (300, 300);
        // Both callbacks capture this and count separately, so a drag that started but never got
        // its release shows up as 1 and 0.
        onDragStart = [this] { ++dragsStarted; };
        onDragEnd = [this] { ++dragsEnded; };
    }

    int dragsStarted = 0, dragsEnded = 0;
};

/** Records the mouse events a component gets. */
struct RecordingComponent : juce::Component
{
    RecordingComponent() { setSize (200, 120); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The modifiers are copied at the press, because the tests look at them after the gesture,
        // when the button is up again.
        downs.push_back (e.mods);
        popupClicks += e.mods.isPopupMenu() ? 1 : 0;
        // The hook runs after the press is recorded. It is optional, and calling an empty
        // std::function would throw.
        if (onMouseDown)
            onMouseDown (e);
    }

    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    // JUCE reports a double-click in addition to the presses and releases it is made of, so one
    // double-click also adds to downs and ups.
    void mouseDoubleClick (const juce::MouseEvent&) override { ++doubleClicks; }

    std::vector<juce::ModifierKeys> downs;
    int ups = 0, doubleClicks = 0, popupClicks = 0;
    std::function<void (const juce::MouseEvent&)> onMouseDown;
};
} // namespace

TEST (PeerMouseDriver, DragsSlidersTheWayTheirStyleReadsTheMouse)
{
    using Style = juce::Slider::SliderStyle;

    // Screen y grows downwards, so a movement of -80 in y goes up, which raises vertical and
    // vertical-drag rotary sliders.
    const struct
    {
        Style style;
        juce::Point<float> movement;
        int direction;
    } cases[] = {
        { Style::LinearHorizontal, { 80.0f, 0.0f }, 1 },    { Style::LinearHorizontal, { -80.0f, 0.0f }, -1 },
        { Style::LinearVertical, { 0.0f, -80.0f }, 1 },     { Style::RotaryVerticalDrag, { 0.0f, -80.0f }, 1 },
        { Style::RotaryVerticalDrag, { 0.0f, 80.0f }, -1 }, { Style::RotaryHorizontalDrag, { 80.0f, 0.0f }, 1 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new slider, with its value at 0.5 and its counters at 0. The window is
        // declared after it and is therefore destroyed first, while its content still exists.
        CountingSlider slider (c.style);
        TestWindow window (slider);
        ASSERT_TRUE (window.waitUntilShowing());

        PeerMouseDriver mouse (slider);
        const auto centre = slider.getLocalBounds().toFloat().getCentre();
        // In the 300 by 300 slider a movement of { 0, -80 } runs from (150, 150) to (150, 70), so
        // the drag stays inside the component.
        mouse.drag (centre, centre + c.movement);

        // This compares two booleans: for direction -1 a value of exactly 0.5 would also pass, so
        // the next check rules out a slider that did not move.
        EXPECT_EQ (c.direction > 0, slider.getValue() > 0.5) << slider.getValue() << " style " << (int) c.style;
        EXPECT_NE (slider.getValue(), 0.5) << "style " << (int) c.style;
        EXPECT_EQ (slider.dragsStarted, 1);
        EXPECT_EQ (slider.dragsEnded, 1);
    }
}

TEST (PeerMouseDriver, WheelTurnsMoveASlider)
{
    CountingSlider slider (juce::Slider::RotaryVerticalDrag);
    TestWindow window (slider);
    ASSERT_TRUE (window.waitUntilShowing());

    PeerMouseDriver mouse (slider);
    mouse.wheel (slider.getLocalBounds().toFloat().getCentre(), 0.15f);
    EXPECT_GT (slider.getValue(), 0.5);

    // The second turn is compared with the raised value, not with 0.5, so the test does not depend
    // on how far a wheel amount moves the slider.
    const auto raised = slider.getValue();
    mouse.wheel (slider.getLocalBounds().toFloat().getCentre(), -0.3f);
    EXPECT_LT (slider.getValue(), raised);
}

TEST (PeerMouseDriver, ClicksReachMouseListenersWithTheirButtonsAndKeys)
{
    RecordingComponent component;
    TestWindow window (component);
    ASSERT_TRUE (window.waitUntilShowing());

    PeerMouseDriver mouse (component);
    const juce::Point<float> where { 50.0f, 40.0f };

    // The plain click comes last to show that neither the right button nor the ctrl key of the
    // earlier clicks sticks to a later one.
    mouse.rightClick (where);
    mouse.click (where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    mouse.click (where);

    // This has to be an ASSERT, since the checks below index the first three entries.
    ASSERT_EQ (component.downs.size(), 3u);
    EXPECT_TRUE (component.downs[0].isRightButtonDown());
    EXPECT_TRUE (component.downs[0].isPopupMenu());
    EXPECT_TRUE (component.downs[1].isLeftButtonDown());
    EXPECT_TRUE (component.downs[1].isCtrlDown());
    // On Linux a ctrl-click is an ordinary click, not a popup-menu click as on macOS.
    EXPECT_FALSE (component.downs[1].isPopupMenu());
    EXPECT_FALSE (component.downs[2].isCtrlDown());
    EXPECT_EQ (component.popupClicks, 1);
    EXPECT_EQ (component.ups, 3);
    // All three clicks land on the same point, where JUCE could join quick ones into a
    // double-click, so 0 shows that the driver keeps them apart.
    EXPECT_EQ (component.doubleClicks, 0) << "separate clicks";

    mouse.doubleClick (where);
    EXPECT_EQ (component.doubleClicks, 1);
}

TEST (PopupMenuDriver, ChoosesAnItemOfAMenuOpenedByARightClick)
{
    RecordingComponent component;
    // JUCE passes 0 for a menu closed without a choice, so -1 can only mean that the callback has
    // not run yet.
    int chosen = -1;

    component.onMouseDown = [&] (const juce::MouseEvent& e) {
        if (! e.mods.isPopupMenu())
            return;

        juce::PopupMenu menu;
        menu.addItem (1, "First");
        menu.addSeparator();
        menu.addItem (2, "Second");
        menu.addItem (3, "Third");
        // The call returns at once and the result comes later through the message loop, so the
        // press is finished before the menu is used.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (component),
                            [&] (int result) { chosen = result; });
    };

    TestWindow window (component);
    ASSERT_TRUE (window.waitUntilShowing());

    PeerMouseDriver mouse (component);
    mouse.rightClick ({ 30.0f, 30.0f });

    // The menu's window only appears while messages are served. The ASSERT protects the next line,
    // which dereferences the result.
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (getPopupMenuItemTexts (*findShowingPopupMenu()), juce::StringArray ({ "First", "Second", "Third" }));

    ASSERT_TRUE (chooseFromPopupMenu ("Second"));
    ASSERT_TRUE (pollUntil ([&] { return chosen != -1; }, messageLoopDeadline, serveMessageLoop));
    // The result is the ID given to addItem, not a row number, so the separator does not count.
    EXPECT_EQ (chosen, 2);
    EXPECT_EQ (findShowingPopupMenu(), nullptr);
}

TEST (PeerKeyboardDriver, TypesIntoTheFocusedTextEditor)
{
    juce::TextEditor editor;
    editor.setSize (300, 40);
    TestWindow window (editor);
    ASSERT_TRUE (window.waitUntilShowing());

    PeerKeyboardDriver keyboard (editor);
    // Key events sent to a window go to the component with the focus, so typing has to wait until
    // the editor has it.
    ASSERT_TRUE (keyboard.focus (editor));

    keyboard.type ("drive 42");
    keyboard.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (editor.getText(), "drive 4");
}

TEST (XInputDriver, DragsASliderThroughTheXServer)
{
    XInputDriver input;
    // Without such a display the test fails rather than being skipped.
    ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";

    CountingSlider slider (juce::Slider::RotaryVerticalDrag);
    TestWindow window (slider);
    ASSERT_TRUE (window.waitUntilShowing());

    // X input knows nothing of components, so the centre is converted to screen coordinates first.
    const auto centre = window.toScreen (slider, slider.getLocalBounds().getCentre());
    input.drag (centre, centre.translated (0, -80));

    // The events travel through the X server and come back through the message loop. The end of
    // the drag is the last of them, so the value is settled once it is counted.
    ASSERT_TRUE (pollUntil ([&] { return slider.dragsEnded == 1; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_GT (slider.getValue(), 0.5);
    EXPECT_EQ (slider.dragsStarted, 1);

    const auto dragged = slider.getValue();
    // A negative amount turns the wheel the way that lowers the value. The test then polls the
    // value itself, as this input also arrives later.
    input.wheel (centre, -2);
    ASSERT_TRUE (pollUntil ([&] { return slider.getValue() < dragged; }, messageLoopDeadline, serveMessageLoop));
}

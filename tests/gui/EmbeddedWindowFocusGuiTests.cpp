// Keyboard focus in a window embedded in another program's window, as a plug-in's editor is in
// a host's: the text box a click opens takes the keys typed next, though the window system's
// notice that the window has the focus comes after the click's release.

#include "HostParentWindow.h"
#include "WaitFor.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
/** Takes the keyboard focus and every key. */
struct KeyTakingComponent : juce::Component
{
    KeyTakingComponent() { setWantsKeyboardFocus (true); }

    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }

    int keys = 0;
};

/** A value a single click lets the user type, beside another component that takes keys. */
struct ValuePanel : juce::Component
{
    ValuePanel()
    {
        addAndMakeVisible (other);
        addAndMakeVisible (value);
        value.setEditable (true, false, false);
        value.setText ("20", juce::dontSendNotification);
        other.setBounds (0, 0, 100, 100);
        value.setBounds (150, 30, 120, 40);
        setSize (300, 100);
    }

    KeyTakingComponent other;
    juce::Label value;
};
} // namespace

TEST (EmbeddedWindowFocus, TheTextBoxAQuickClickOpensTakesTheKeys)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";
    const auto& display = input.getDisplay();

    HostParentWindow host (300, 100);
    ASSERT_TRUE (host.exists());
    ValuePanel panel;
    panel.addToDesktop (0, (void*) host.get());
    panel.setVisible (true);
    const auto window = (unsigned long) (juce::pointer_sized_uint) panel.getPeer()->getNativeHandle();
    ASSERT_TRUE (pollUntil ([&] { return display.isViewable (window) && display.getScreenPosition (window); },
                            messageLoopDeadline, serveMessageLoop));

    // The other component had the focus when the user went to another application. A key typed
    // comes after the window system's notice of the focus: once it has arrived, the window knows
    // it has the focus, and the notice of its loss makes it let go.
    panel.other.grabKeyboardFocus();
    input.typeWithoutDispatching ("1");
    ASSERT_TRUE (pollUntil ([&] { return panel.other.keys == 1; }, messageLoopDeadline, serveMessageLoop));
    display.clearInputFocus();
    ASSERT_TRUE (
        pollUntil ([&] { return ! panel.other.hasKeyboardFocus (false); }, messageLoopDeadline, serveMessageLoop));

    // Back, with a quick click on the value: press and release reach the window together, before
    // the notice of the focus the press took. The keys are typed once the box has opened.
    input.clickWithoutDispatching (*display.getScreenPosition (window) + panel.value.getBounds().getCentre());
    ASSERT_TRUE (pollUntil ([&] { return panel.value.isBeingEdited() && display.getInputFocus() == window; },
                            messageLoopDeadline, serveMessageLoop));
    input.typeWithoutDispatching ("64\n");

    EXPECT_TRUE (pollUntil ([&] { return panel.value.getText() == "64"; }, messageLoopDeadline, serveMessageLoop))
        << "the value shows " << panel.value.getText() << ": the keys did not reach its text box";
    panel.removeFromDesktop();
}

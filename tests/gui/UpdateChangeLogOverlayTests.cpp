// The change-log overlay in a window, used with the real mouse and keyboard.

#include "PeerKeyboardDriver.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include "update/UpdateChangeLogComponent.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;
using vn::pluginCore::UpdateChangeLogComponent;

namespace
{

juce::String longChangeLog()
{
    juce::String text;

    for (int i = 0; i < 300; ++i)
        text << "Version 1." << i << ": a change that needs quite a few words to describe, so that it wraps.\n";

    return text;
}

} // namespace

TEST (UpdateChangeLogOverlayGui, ButtonsAndTheReadOnlyTextView)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";

    UpdateChangeLogComponent overlay;
    overlay.setColour (UpdateChangeLogComponent::backgroundColourId, juce::Colour (0xff202830));
    overlay.setSize (1270, 500);
    const auto text = longChangeLog();
    overlay.displayText.textEditor.setText (text, false);

    int closed = 0, proceeded = 0;
    overlay.onClose = [&] { ++closed; };
    overlay.onProceed = [&] { ++proceeded; };

    TestWindow window (overlay);
    ASSERT_TRUE (window.waitUntilShowing());

    const auto centreOf = [&] (juce::Component& c) { return window.toScreen (c, c.getLocalBounds().getCentre()); };

    // "close" runs its callback only.
    input.click (centreOf (overlay.closeButton));
    ASSERT_TRUE (pollUntil ([&] { return closed == 1; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (proceeded, 0);

    // With no download address nothing is opened, and the callback still runs.
    input.click (centreOf (overlay.downloadButton));
    ASSERT_TRUE (pollUntil ([&] { return proceeded == 1; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (closed, 1);

    // Clicks on the dimmed area outside the panel do nothing.
    input.click (window.toScreen (overlay, { 20, 20 }));
    dispatchPendingMessages();
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (proceeded, 1);

    // The long text scrolls under the wheel and cannot be changed by typing.
    auto& editor = overlay.displayText.textEditor;
    ASSERT_GT (editor.getTextHeight(), editor.getHeight());
    juce::Viewport* viewport = nullptr;

    for (auto* child : editor.getChildren())
        if (auto* found = dynamic_cast<juce::Viewport*> (child))
            viewport = found;

    ASSERT_NE (viewport, nullptr);
    const auto before = viewport->getViewPositionY();

    input.wheel (centreOf (editor), -3);
    ASSERT_TRUE (
        pollUntil ([&] { return viewport->getViewPositionY() > before; }, messageLoopDeadline, serveMessageLoop));

    // Clicked and, as far as it lets itself, focused: whatever reaches it changes nothing.
    input.click (centreOf (editor));
    PeerKeyboardDriver keyboard (editor);
    [[maybe_unused]] const auto focused = keyboard.focus (editor);
    keyboard.type ("typed");
    keyboard.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    dispatchPendingMessages();
    EXPECT_EQ (editor.getText(), text);
}

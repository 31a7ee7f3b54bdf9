// The message loop as input meets it on a real display.

#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

using namespace vn::test::gui;

namespace
{
struct MoveRecorder : juce::Component
{
    void mouseMove (const juce::MouseEvent& e) override { lastMove = e.getPosition(); }

    juce::Point<int> lastMove { -1, -1 };
};
} // namespace

// A request with a reply on JUCE's X connection (a paint asking where the mouse is, say) makes
// Xlib read the events that came before the reply into its own queue, and the connection no
// longer looks readable. Such an event must still reach its window, with nothing after it.
TEST (MessageLoopOnDisplay, DeliversAnEventXlibReadWhileWaitingForAReply)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable());

    MoveRecorder content;
    content.setSize (300, 200);
    TestWindow window (content);
    ASSERT_TRUE (window.waitUntilShowing());
    dispatchPendingMessages();

    const juce::Point<int> target { 150, 100 };
    input.moveWithoutDispatching (window.toScreen (content, target));

    // The server has queued the move for JUCE's connection, ahead of this request's reply.
    [[maybe_unused]] const auto asked = juce::Desktop::getMousePosition();

    // Nothing else need arrive on the connection: one turn of the loop finds the move.
    dispatchPendingMessages();
    EXPECT_TRUE (content.lastMove == target)
        << "the move waited in Xlib's queue; the content last saw the mouse at " << content.lastMove.toString();
}

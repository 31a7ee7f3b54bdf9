#pragma once

#include "XDisplay.h"

#include <vector>

namespace vn::test::gui
{

/** Real input through the X server (XTest), at screen coordinates: what a user's mouse does.
    It reaches every window on the display, also a plug-in's own native window inside a host.
    Each step waits until the X server has it and lets the message loop deliver what it can.
*/
class XInputDriver
{
public:
    XInputDriver();

    /** Lets go of what is held and parks the pointer in the screen's far corner, where no
        test window is, so that it cannot wander into the next test's window.
    */
    ~XInputDriver();

    /** Whether the display is open and has the XTest extension. */
    bool isAvailable() const noexcept { return available; }

    enum Button
    {
        left = 1,
        middle = 2,
        right = 3
    };

    void moveTo (juce::Point<int> screenPosition);

    /** Moves the pointer and returns once the X server has done so and queued its events for
        the windows, without letting the message loop run.
    */
    void moveWithoutDispatching (juce::Point<int> screenPosition);

    /** A whole click whose events all wait for the message loop, as for a program that was busy
        while the user clicked.
    */
    void clickWithoutDispatching (juce::Point<int> screenPosition, Button button = left);
    void press (Button button = left);
    void release (Button button = left);
    void click (juce::Point<int> screenPosition, Button button = left);

    /** Presses at `from`, moves to `to` in even steps and releases there. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10, Button button = left);

    /** Wheel turns at the position: positive clicks turn it up (away from the user). */
    void wheel (juce::Point<int> screenPosition, int clicks);

    /** A quick flick of the mouse: the press at `from` and `motions` even steps to `to`, all
        queued for the windows at once, so that the program under test takes them in one turn of
        its message loop. Returns once the X server has them, the button still held.
    */
    void pressAndMoveWithoutDispatching (juce::Point<int> from, juce::Point<int> to, int motions);

    /** Lets go of the left button; returns once the X server has it. */
    void releaseWithoutDispatching();

    /** Wheel turns at the position in one burst (see pressAndMoveWithoutDispatching), 3 ms apart. */
    void wheelWithoutDispatching (juce::Point<int> screenPosition, int clicks);

    /** Clicks at each position in turn, in one burst (see pressAndMoveWithoutDispatching). */
    void clickEachWithoutDispatching (const std::vector<juce::Point<int>>& screenPositions);

    /** Types the text's characters (digits, '.', '-', and '\n' for Return) as key presses and
        releases in one burst (see pressAndMoveWithoutDispatching), to the window that has the
        keyboard focus.
    */
    void typeWithoutDispatching (const juce::String& text);

    /** Holds or lets go of a key (an X keysym such as XK_Control_L). */
    void setKeyDown (unsigned long keysym, bool isDown);

    const XDisplay& getDisplay() const noexcept { return display; }

private:
    void settle();

    XDisplay display;

    // XTest's own Xlib connection: fake input names no window, so no request on it can fail
    // for a window that has gone.
    void* input = nullptr;
    bool available = false;

    JUCE_DECLARE_NON_COPYABLE (XInputDriver)
};

} // namespace vn::test::gui

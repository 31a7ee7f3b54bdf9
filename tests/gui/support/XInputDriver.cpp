#include "XInputDriver.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vn::test::gui
{

namespace
{
    ::Display* asDisplay (void* handle) { return static_cast<::Display*> (handle); }
} // namespace

XInputDriver::XInputDriver()
    : input (XOpenDisplay (nullptr))
{
    if (display.isOpen() && input != nullptr)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        available = XTestQueryExtension (asDisplay (input), &eventBase, &errorBase, &major, &minor) != 0;
    }
}

XInputDriver::~XInputDriver()
{
    if (! available)
    {
        if (input != nullptr)
            XCloseDisplay (asDisplay (input));
        return;
    }

    auto* d = asDisplay (input);

    for (unsigned int button = 1; button <= 3; ++button)
        XTestFakeButtonEvent (d, button, 0, CurrentTime);

    XTestFakeMotionEvent (d, -1, DisplayWidth (d, DefaultScreen (d)) - 1, DisplayHeight (d, DefaultScreen (d)) - 1,
                          CurrentTime);
    settle();
    XCloseDisplay (d);
}

void XInputDriver::settle()
{
    // Once the server has handled the request, its events are queued for the windows; the
    // message loop then hands them to JUCE.
    XSync (asDisplay (input), 0);
    dispatchPendingMessages();
}

void XInputDriver::moveWithoutDispatching (juce::Point<int> screenPosition)
{
    XTestFakeMotionEvent (asDisplay (input), -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (asDisplay (input), 0);
}

void XInputDriver::clickWithoutDispatching (juce::Point<int> screenPosition, Button button)
{
    moveWithoutDispatching (screenPosition);
    XTestFakeButtonEvent (asDisplay (input), (unsigned int) button, 1, CurrentTime);
    XTestFakeButtonEvent (asDisplay (input), (unsigned int) button, 0, CurrentTime);
    XSync (asDisplay (input), 0);
}

void XInputDriver::moveTo (juce::Point<int> screenPosition)
{
    // The server has handled the motion once XSync is back: the pointer is elsewhere only where
    // it cannot go (off the screen, out of a grab's confinement), which no wait mends. The deadline
    // catches that: ten times the longest the pointer was seen to take under full load (under
    // 20 ms, in every wait of both suites with stress-ng on every core), rounded up.
    constexpr auto pointerDeadline = std::chrono::seconds (1);

    moveWithoutDispatching (screenPosition);
    dispatchPendingMessages();

    if (! pollUntil ([&] { return display.getPointerPosition() == screenPosition; }, pointerDeadline,
                     serveMessageLoop))
        ADD_FAILURE() << "the pointer did not come to " << screenPosition.toString() << " but stayed at "
                      << display.getPointerPosition().toString();

    dispatchPendingMessages();
}

void XInputDriver::press (Button button)
{
    XTestFakeButtonEvent (asDisplay (input), (unsigned int) button, 1, CurrentTime);
    settle();
}

void XInputDriver::release (Button button)
{
    XTestFakeButtonEvent (asDisplay (input), (unsigned int) button, 0, CurrentTime);
    settle();
}

void XInputDriver::click (juce::Point<int> screenPosition, Button button)
{
    moveTo (screenPosition);
    press (button);
    release (button);
}

void XInputDriver::drag (juce::Point<int> from, juce::Point<int> to, int steps, Button button)
{
    moveTo (from);
    press (button);

    for (int step = 1; step <= steps; ++step)
        moveTo (from + (to - from) * step / steps);

    release (button);
}

void XInputDriver::wheel (juce::Point<int> screenPosition, int clicks)
{
    moveTo (screenPosition);

    // X reports wheel turns as presses of buttons 4 (up) and 5 (down).
    const auto button = clicks > 0 ? 4u : 5u;

    for (int i = 0; i < std::abs (clicks); ++i)
    {
        XTestFakeButtonEvent (asDisplay (input), button, 1, CurrentTime);
        XTestFakeButtonEvent (asDisplay (input), button, 0, CurrentTime);
        settle();
    }
}

void XInputDriver::pressAndMoveWithoutDispatching (juce::Point<int> from, juce::Point<int> to, int motions)
{
    auto* d = asDisplay (input);
    XTestFakeMotionEvent (d, -1, from.x, from.y, CurrentTime);
    XTestFakeButtonEvent (d, left, 1, CurrentTime);

    for (int step = 1; step <= motions; ++step)
    {
        const auto at = from + (to - from) * step / motions;
        XTestFakeMotionEvent (d, -1, at.x, at.y, CurrentTime);
    }

    XSync (d, 0);
}

void XInputDriver::releaseWithoutDispatching()
{
    XTestFakeButtonEvent (asDisplay (input), left, 0, CurrentTime);
    XSync (asDisplay (input), 0);
}

void XInputDriver::wheelWithoutDispatching (juce::Point<int> screenPosition, int clicks)
{
    auto* d = asDisplay (input);
    XTestFakeMotionEvent (d, -1, screenPosition.x, screenPosition.y, CurrentTime);
    const auto button = clicks > 0 ? 4u : 5u;

    // Each turn a few milliseconds after the one before, as a wheel turns: JUCE takes two turns
    // with the same time for one sent twice.
    for (int i = 0; i < std::abs (clicks); ++i)
    {
        XTestFakeButtonEvent (d, button, 1, 3);
        XTestFakeButtonEvent (d, button, 0, CurrentTime);
    }

    XSync (d, 0);
}

void XInputDriver::clickEachWithoutDispatching (const std::vector<juce::Point<int>>& screenPositions)
{
    auto* d = asDisplay (input);

    for (const auto& position : screenPositions)
    {
        XTestFakeMotionEvent (d, -1, position.x, position.y, CurrentTime);
        XTestFakeButtonEvent (d, left, 1, CurrentTime);
        XTestFakeButtonEvent (d, left, 0, CurrentTime);
    }

    XSync (d, 0);
}

void XInputDriver::typeWithoutDispatching (const juce::String& text)
{
    auto* d = asDisplay (input);

    for (const auto character : text)
    {
        const auto keysym = character == '\n'  ? XK_Return
                            : character == '.' ? XK_period
                            : character == '-' ? XK_minus
                                               : (KeySym) character; // the digits' keysyms are their ASCII codes
        const auto keycode = XKeysymToKeycode (d, keysym);
        XTestFakeKeyEvent (d, keycode, 1, CurrentTime);
        XTestFakeKeyEvent (d, keycode, 0, CurrentTime);
    }

    XSync (d, 0);
}

void XInputDriver::setKeyDown (unsigned long keysym, bool isDown)
{
    auto* d = asDisplay (input);
    XTestFakeKeyEvent (d, XKeysymToKeycode (d, (KeySym) keysym), isDown ? 1 : 0, CurrentTime);
    settle();
}

} // namespace vn::test::gui

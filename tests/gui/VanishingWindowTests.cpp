// Windows that vanish while the bench, the snapshot tool or JUCE ask about them: another
// program closes its window, the window manager drops a frame. A window that is gone gets the
// answer for no window, and the test or tool goes on.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

// JUCE's own X requests, as a test program hosting windows makes them (after gtest: Xlib's
// macros clash with its names).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScreenCapture.h"
#include "TestWindow.h"
#include "XDisplay.h"
#include "XErrorLog.h"

#include <X11/Xproto.h>

using namespace vn::test::gui;

namespace
{
/** A window another connection made, with one inside it, both destroyed again: their ids now
    name nothing, as a window's does that goes while a tree walk or a capture passes it.
*/
struct GoneWindows
{
    GoneWindows()
    {
        int screenNumber = 0;
        auto* connection = xcb_connect (nullptr, &screenNumber);

        if (xcb_connection_has_error (connection) == 0)
        {
            auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection));
            const auto root = screens.data->root;
            const xcb_window_t outerWindow = xcb_generate_id (connection);
            const xcb_window_t innerWindow = xcb_generate_id (connection);
            xcb_create_window (connection, XCB_COPY_FROM_PARENT, outerWindow, root, 20, 20, 200, 100, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_create_window (connection, XCB_COPY_FROM_PARENT, innerWindow, outerWindow, 10, 10, 50, 50, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_subwindows (connection, outerWindow);
            xcb_map_window (connection, outerWindow);
            std::free (xcb_request_check (connection, xcb_destroy_window_checked (connection, outerWindow)));
            outer = outerWindow;
            inner = innerWindow;
        }

        xcb_disconnect (connection);
    }

    unsigned long outer = 0, inner = 0;
};

TEST (VanishingWindow, TheBenchAnswersForNoWindow)
{
    const XDisplay display;
    ASSERT_TRUE (display.isOpen());
    const GoneWindows gone;
    ASSERT_NE (gone.inner, 0ul);
    const auto errorsBefore = XErrorLog::count();

    for (const auto& [window, other] : { std::pair (gone.inner, gone.outer), std::pair (gone.outer, gone.inner) })
    {
        EXPECT_FALSE (display.isViewable (window));
        EXPECT_FALSE (display.getScreenPosition (window).has_value());
        EXPECT_FALSE (display.isInside (window, other));
        display.announcePosition (window);
    }

    EXPECT_EQ (XErrorLog::count(), errorsBefore) << "its own connection answers its questions";
}

TEST (VanishingWindow, TheSnapshotToolsCaptureAnswersForNoWindow)
{
    const ScreenCapture screen;
    ASSERT_TRUE (screen.isOpen());
    const GoneWindows gone;
    ASSERT_NE (gone.inner, 0ul);

    for (const auto window : { gone.inner, gone.outer })
    {
        EXPECT_FALSE (screen.getWindowPosition (window).has_value());
        EXPECT_FALSE (screen.getWindowArea (window).has_value());
        EXPECT_FALSE (screen.getVisibleArea (window).has_value());
        EXPECT_FALSE (screen.getNestedWindowArea ({ 40, 40 }, window).has_value());
    }

    const auto screenArea = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    EXPECT_FALSE (screen.capture (screenArea.withX (screenArea.getRight() - 10).withWidth (20)).isValid())
        << "an area reaching off the screen is no picture";
    EXPECT_TRUE (screen.capture ({ 0, 0, 20, 10 }).isValid());
}

TEST (VanishingWindow, JucesOwnRequestsOnAGoneWindowAreNotedAndTheTestGoesOn)
{
    juce::Component content;
    content.setSize (200, 100);
    TestWindow window (content);
    ASSERT_TRUE (window.waitUntilShowing());
    const GoneWindows gone;
    ASSERT_NE (gone.inner, 0ul);
    const auto errorsBefore = XErrorLog::count();

    // What JUCE asks when the keyboard focus moves to a window, which may be closing.
    const auto own = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    EXPECT_FALSE (juce::XWindowSystem::getInstance()->isParentWindowOf (own, (::Window) gone.inner));

    EXPECT_EQ (XErrorLog::count(), errorsBefore + 1);
    ASSERT_TRUE (XErrorLog::last().has_value());
    EXPECT_EQ (XErrorLog::last()->code, BadWindow);
    EXPECT_EQ (XErrorLog::last()->request, X_QueryTree);
}
} // namespace

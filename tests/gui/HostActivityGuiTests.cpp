// Whether the host is in front, as the X server tells it: the active window, and the process or
// the windows behind it.

#include "TestWindow.h"
#include "WaitFor.h"
#include "XScreen.h"

#include "core/platform/HostActivity.h"

#include <gtest/gtest.h>

using namespace vn::test::gui;
using vn::pluginCore::platform::isHostApplicationActive;

TEST (HostActivityOnDisplay, FollowsTheActiveWindowAlsoWhenItNamesNoProcess)
{
    const XScreen screen, otherClient;
    ASSERT_TRUE (screen.isOpen() && otherClient.isOpen());

    juce::Component content;
    content.setSize (300, 200);
    TestWindow window (content);
    ASSERT_TRUE (window.waitUntilShowing());
    const auto ours = (xcb_window_t) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    EXPECT_TRUE (waitUntil (isHostApplicationActive)) << "our own window is active";

    // Another client's window that names no process: a host of another process in front.
    const auto theirs = otherClient.createWindow ({ 700, 100, 300, 200 });
    const auto activate = [&] (xcb_window_t w) {
        screen.activate (w);
        return waitUntil ([&] { return screen.getActiveWindow() == w; });
    };
    ASSERT_TRUE (activate (theirs));
    EXPECT_TRUE (waitUntil ([] { return ! isHostApplicationActive(); })) << "another application is active";

    // A window of ours inside it, as an editor inside a host's window: that host is ours.
    {
        juce::Component editor;
        editor.setBounds (10, 10, 100, 50);
        editor.addToDesktop (0, (void*) (juce::pointer_sized_uint) theirs);
        editor.setVisible (true);
        EXPECT_TRUE (waitUntil (isHostApplicationActive)) << "the window holding an editor of ours is active";
    }
    EXPECT_TRUE (waitUntil ([] { return ! isHostApplicationActive(); })) << "the editor has gone";

    // Our own window without its process named.
    screen.deleteProperty (ours, "_NET_WM_PID");
    ASSERT_TRUE (activate (ours));
    EXPECT_TRUE (waitUntil (isHostApplicationActive)) << "our own window is active, naming no process";
}

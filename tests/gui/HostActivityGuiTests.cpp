// Whether the host is in front, as the X server tells it: the active window, and the process or
// the windows behind it; what is left while the server stalls, and when it goes away.

#include "ChildProcessRun.h"
#include "PrivateXServer.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XScreen.h"

#include "core/platform/HostActivity.h"

#include <gtest/gtest.h>

#include <map>

using namespace vn::test;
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
    EXPECT_TRUE (pollUntil (isHostApplicationActive, messageLoopDeadline, serveMessageLoop))
        << "our own window is active";

    // Another client's window that names no process: a host of another process in front.
    const auto theirs = otherClient.createWindow ({ 700, 100, 300, 200 });
    const auto activate = [&] (xcb_window_t w) {
        screen.activate (w);
        return pollUntil ([&] { return screen.getActiveWindow() == w; }, messageLoopDeadline, serveMessageLoop);
    };
    ASSERT_TRUE (activate (theirs));
    EXPECT_TRUE (pollUntil ([] { return ! isHostApplicationActive(); }, messageLoopDeadline, serveMessageLoop))
        << "another application is active";

    // A window of ours inside it, as an editor inside a host's window: that host is ours.
    {
        juce::Component editor;
        editor.setBounds (10, 10, 100, 50);
        editor.addToDesktop (0, (void*) (juce::pointer_sized_uint) theirs);
        editor.setVisible (true);
        EXPECT_TRUE (pollUntil (isHostApplicationActive, messageLoopDeadline, serveMessageLoop))
            << "the window holding an editor of ours is active";
    }
    EXPECT_TRUE (pollUntil ([] { return ! isHostApplicationActive(); }, messageLoopDeadline, serveMessageLoop))
        << "the editor has gone";

    // Our own window without its process named.
    screen.deleteProperty (ours, "_NET_WM_PID");
    ASSERT_TRUE (activate (ours));
    EXPECT_TRUE (pollUntil (isHostApplicationActive, messageLoopDeadline, serveMessageLoop))
        << "our own window is active, naming no process";
}

namespace
{
/** Ten times the probe's longest run seen under full load (1.8 s, the sanitizer build with stress-ng
    on every core), rounded up.
*/
constexpr std::chrono::milliseconds hostActivityProbeDeadline { 20000 };
} // namespace

TEST (HostActivityWithoutItsServer, OutlastsAStallAndStopsWatchingItsConnectionOnceTheServerHasGone)
{
    // The probe, a process of its own, watches a server of this test's own and ends it.
    PrivateXServer server;
    ASSERT_TRUE (server.isRunning()) << "Xvfb did not start";
    const XScreen screen (server.getDisplayName().toRawUTF8());
    ASSERT_TRUE (screen.isOpen());
    const auto window = screen.createWindow ({ 40, 30, 200, 100 });
    screen.announceActiveWindow (0); // nothing in front: the host is not active

    const auto probe = runChildProcess ({ "env", "DISPLAY=" + server.getDisplayName(), ZORCH2_HOST_ACTIVITY_PROBE,
                                          juce::String (server.getPid()), juce::String (window) },
                                        hostActivityProbeDeadline);
    const auto& output = probe.output;
    ASSERT_TRUE (probe.started);
    ASSERT_TRUE (probe.ended) << "the probe did not end within " << hostActivityProbeDeadline.count() / 1000 << " s\n" << output;
    ASSERT_EQ (probe.exitCode, 0) << output;
    server.stop();

    // Each line: a name, then key=value pairs.
    std::map<juce::String, std::map<juce::String, juce::String>> looks;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");
        for (int i = 1; i < tokens.size(); ++i)
            looks[tokens[0]][tokens[i].upToFirstOccurrenceOf ("=", false, false)] =
                tokens[i].fromFirstOccurrenceOf ("=", false, false);
    }
    auto& before = looks["before"];
    auto& after = looks["after"];
    ASSERT_FALSE (before.empty() || after.empty()) << output;

    EXPECT_EQ (before["active"], "0") << output;
    EXPECT_EQ (before["position"], "40,30") << output;

    // A stopped server (as one another client stalls): the last answers stand, and only the first
    // look waits for it, for the second the watch gives a server; the message thread runs the
    // plug-in's code meanwhile, where a host's calls wait for it.
    auto& stalled = looks["stalled"];
    ASSERT_FALSE (stalled.empty()) << output;
    EXPECT_EQ (stalled["active"], "0") << output;
    EXPECT_EQ (stalled["position"], "40,30") << output;
    ASSERT_TRUE (stalled.count ("secondMs") > 0) << output; // a missing figure would read as 0
    EXPECT_LT (stalled["secondMs"].getIntValue(), 1000) << "the second look waited again\n" << output;
    EXPECT_EQ (looks["resumed"]["position"], "60,50") << "the watch did not answer afresh once the server was back\n"
                                                      << output;

    // Without a server: the answers of a desktop that cannot tell, and its descriptor no longer
    // wakes the message loop.
    EXPECT_EQ (after["active"], "1") << output;
    EXPECT_EQ (after["position"], "none") << output;
    EXPECT_EQ (after["fds"].getIntValue(), before["fds"].getIntValue() - 1) << output;
    const auto ticks = after["ticks"].getIntValue();
    EXPECT_EQ (ticks, 50) << output;
    EXPECT_LE (after["wakeups"].getIntValue(), 3 * ticks) << output;
}

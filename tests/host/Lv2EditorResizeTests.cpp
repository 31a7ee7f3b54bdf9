// The built LV2's editor in a host whose ui:resize takes the host's lock, the one its other threads
// hold while they call the plug-in (a state save here), as a host that keeps one lock around an
// instance's state does. The editor runs its messages on the host's UI thread, in idle, so its
// calls into the host come on that thread: a host that hands a call made elsewhere to its UI thread
// runs them at once, and cannot hang with the plug-in here; one that takes a lock there can. A user
// drags the editor's resize corner, and the editor asks for the new size from a message. Its first
// resize then has another host thread take the lock and save the state, and takes the lock itself
// once that thread holds it: a plug-in that makes the call inside its own code, where that thread
// waits to come in, hangs with the host (named after 25 s).

#include "CallDurations.h"
#include "HangWatchdog.h"
#include "HostParentWindow.h"
#include "Lv2Instance.h"
#include "Lv2Library.h"
#include "PollUntil.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace vn::test;
using Clock = std::chrono::steady_clock;

namespace
{
/** How long the editor may take to show and to ask for its new size: ten times the longest either
    took under full load (0.18 s, the sanitizer build with stress-ng on every core), rounded up.
*/
constexpr auto resizeDeadline = std::chrono::seconds (2);

/** The host's window sizes as ui:resize asks, under the host's lock. */
struct HostWindowSize
{
    std::mutex hostLock;
    std::atomic<int> width { 0 }, height { 0 };
    CallDurations resizes;

    juce::Rectangle<int> get() const { return { width.load(), height.load() }; }
};
} // namespace

TEST (Lv2EditorResize, ReachesAHostThatTakesTheLockItsOtherThreadsCallThePlugInWith)
{
    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Lv2Instance instance { library };
    ASSERT_TRUE (instance.isValid());
    gui::HostParentWindow parent;
    ASSERT_TRUE (parent.exists()) << "no X display: run under ctest, or tests/gui/virtual-display run";
    gui::XInputDriver mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    HostWindowSize window;
    CallDurations saves;
    std::atomic<bool> armed { false }, otherThreadHoldsTheLock { false };
    std::thread otherThread;

    const HangWatchdog watchdog ([&] {
        std::vector<HangWatchdog::CallUnderWay> calls;

        if (const auto age = window.resizes.getAgeOfCallUnderWay(); age > Clock::duration())
            calls.push_back ({ "ui:resize, waiting for the host's lock", age });

        if (const auto age = saves.getAgeOfCallUnderWay(); age > Clock::duration())
            calls.push_back ({ "a state save on another host thread, holding the host's lock", age });

        return calls;
    });

    const auto resize = [&] (int width, int height) {
        if (armed.exchange (false))
        {
            otherThread = std::thread ([&] {
                const std::lock_guard<std::mutex> held { window.hostLock };
                otherThreadHoldsTheLock = true;
                saves.time ([&] { return instance.saveState().size(); });
            });

            pollUntil ([&] { return otherThreadHoldsTheLock.load(); }, noDeadline);
        }

        return window.resizes.time ([&] {
            const std::lock_guard<std::mutex> held { window.hostLock };
            window.width = width;
            window.height = height;
            return 0;
        });
    };

    ASSERT_TRUE (instance.openEditor (parent.get(), {}, resize));
    const auto opened = window.get();
    ASSERT_FALSE (opened.isEmpty()) << "the editor asked for no size when it opened";

    const auto idleUntil = [&] (auto&& condition) {
        return pollUntil (condition, resizeDeadline, [&] {
            instance.idleEditor();
            parent.drain();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        });
    };

    const gui::XDisplay display;
    const auto corner = display.getScreenPosition (parent.get()).value_or (juce::Point<int>()) + opened.getBottomRight()
                        - juce::Point<int> (3, 3);
    ASSERT_TRUE (idleUntil ([&] { return display.showsPluginWindowAt (corner, parent.get()); }))
        << "the editor's window did not show at its resize corner";

    armed = true;
    mouse.drag (corner, corner + juce::Point<int> (-120, -50));

    EXPECT_TRUE (idleUntil ([&] { return ! armed && window.get() != opened; }))
        << "no resize came after the drag: the host's window is " << window.get().toString();

    if (otherThread.joinable())
        otherThread.join();

    EXPECT_EQ (saves.getCount(), 1u) << "the other host thread's save did not come while ui:resize waited for it";

    instance.closeEditor();
}

// The host-activity watch of the plug-in's editor while its X server stalls and when it ends, in
// a process of its own: JUCE's own X connection would end the process then, so no JUCE window is
// made here.
//
//   zorch2-host-activity-probe SERVER_PID WINDOW
//
// DISPLAY names the server. The probe asks the watch (and where WINDOW lies); stops the server
// (SIGSTOP) with a change of the active window on its way to the watch, so that the watch asks it
// again, and asks twice, timing each look; lets it go on (SIGCONT), moves WINDOW to 60,50 and
// asks until the watch sees it there; then ends the server (SIGTERM to SERVER_PID), waits until
// it is gone, runs the message loop for a number of timer ticks and asks again. It prints one line
// for each look:
//   before active=0|1 position=x,y|none fds=N
//   stalled active=0|1 position=x,y|none fds=N firstMs=N secondMs=N
//   resumed active=0|1 position=x,y|none fds=N
//   after active=0|1 position=x,y|none fds=N ticks=N wakeups=N cpuMs=N wallMs=N
// A look that hangs is named by the hang watchdog, which ends the probe.

#include "HangWatchdog.h"
#include "PollUntil.h"

#include "core/platform/HostActivity.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace juce
{
// JUCE's own message pump step (runDispatchLoopUntil needs modal loops, which this build leaves off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace vn::pluginCore::platform;

/** Whether the display's server still takes connections on its socket. */
bool serverAnswers (const juce::String& display)
{
    const auto socket = ::socket (AF_UNIX, SOCK_STREAM, 0);
    if (socket < 0)
        return false;

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = "/tmp/.X11-unix/X"
                      + display.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (".", false, false);
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.toRawUTF8());
    const auto connected = ::connect (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (socket);
    return connected;
}

double threadCpuMs()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

juce::String look (unsigned long window)
{
    const auto active = isHostApplicationActive();
    const auto position = getNativeWindowScreenPosition ((void*) (juce::pointer_sized_uint) window);
    const auto numFds = (int) juce::LinuxEventLoopInternal::getRegisteredFds().size();
    return "active=" + juce::String (active ? 1 : 0)
           + " position=" + (position.has_value() ? position->toString().removeCharacters (" ") : juce::String ("none"))
           + " fds=" + juce::String (numFds);
}

/** Moves a window through a connection of its own, as its owner would. */
bool moveWindow (unsigned long window, int x, int y)
{
    auto* connection = xcb_connect (nullptr, nullptr);
    const uint32_t position[] = { (uint32_t) x, (uint32_t) y };
    const auto cookie = xcb_configure_window_checked (connection, (xcb_window_t) window,
                                                      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    auto* error = xcb_request_check (connection, cookie);
    const auto moved = xcb_connection_has_error (connection) == 0 && error == nullptr;
    std::free (error);
    xcb_disconnect (connection);
    return moved;
}

/** Sets the root window's active window to none again, through a connection of its own: the
    server tells the watch that it changed. */
bool announceNothingActive()
{
    auto* connection = xcb_connect (nullptr, nullptr);
    const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
    auto* atom = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    const xcb_window_t none = 0;
    auto* error = atom == nullptr ? nullptr
                                  : xcb_request_check (connection,
                                                       xcb_change_property_checked (connection, XCB_PROP_MODE_REPLACE,
                                                                                    screen->root, atom->atom,
                                                                                    XCB_ATOM_WINDOW, 32, 1, &none));
    const auto announced = atom != nullptr && error == nullptr && xcb_connection_has_error (connection) == 0;
    std::free (atom);
    std::free (error);
    xcb_disconnect (connection);
    return announced;
}

/** Until the server's news has reached a descriptor the message loop watches (the watch's
    connection; the message queue's has nothing then). */
bool waitUntilAWatchedDescriptorIsReadable()
{
    return vn::test::pollUntil (
        [] {
            for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            {
                pollfd descriptor { fd, POLLIN, 0 };
                if (::poll (&descriptor, 1, 0) > 0)
                    return true;
            }
            return false;
        },
        std::chrono::seconds (30));
}

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

/** Counts its ticks on the message thread. */
struct TickCounter : private juce::Timer
{
    explicit TickCounter (int periodMs) { startTimer (periodMs); }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "usage: DISPLAY=:N zorch2-host-activity-probe SERVER_PID WINDOW\n");
        return 2;
    }

    const auto serverPid = (pid_t) std::atoi (argv[1]);
    const auto window = std::strtoul (argv[2], nullptr, 0);
    const juce::String display (std::getenv ("DISPLAY"));

    const juce::ScopedJuceInitialiser_GUI juce;

    vn::test::CallsUnderWay calls;
    const vn::test::HangWatchdog watchdog { { &calls } };
    const auto watchedLook = [&] (const char* what) { return calls.during (what, [&] { return look (window); }); };

    std::printf ("before %s\n", watchedLook ("the first look").toRawUTF8());
    std::fflush (stdout);

    // A stalled server: the first look gives up waiting for it, the second does not wait again.
    if (! announceNothingActive() || ! waitUntilAWatchedDescriptorIsReadable())
    {
        std::fprintf (stderr, "the change of the active window did not reach the watch\n");
        return 1;
    }
    ::kill (serverPid, SIGSTOP);
    auto start = juce::Time::getMillisecondCounterHiRes();
    watchedLook ("a look while the server is stopped");
    const auto firstMs = millisecondsSince (start);
    start = juce::Time::getMillisecondCounterHiRes();
    const auto stalled = watchedLook ("a second look while the server is stopped");
    const auto secondMs = millisecondsSince (start);
    ::kill (serverPid, SIGCONT);
    std::printf ("stalled %s firstMs=%d secondMs=%d\n", stalled.toRawUTF8(), juce::roundToInt (firstMs),
                 juce::roundToInt (secondMs));
    std::fflush (stdout);

    // Back: the watch answers afresh once the server has answered what it was asked meanwhile.
    if (! moveWindow (window, 60, 50))
    {
        std::fprintf (stderr, "the window could not be moved\n");
        return 1;
    }
    juce::String resumed;
    vn::test::pollUntil (
        [&] { return (resumed = watchedLook ("a look once the server is back")).contains ("position=60,50"); },
        std::chrono::seconds (30), [] {
            juce::dispatchNextMessageOnSystemQueue (true);
            juce::Thread::sleep (5);
        });
    std::printf ("resumed %s\n", resumed.toRawUTF8());
    std::fflush (stdout);

    ::kill (serverPid, SIGTERM);
    if (! vn::test::pollUntil ([&] { return ! serverAnswers (display); }, std::chrono::seconds (30),
                               [] { juce::Thread::sleep (5); }))
    {
        std::fprintf (stderr, "the server did not end\n");
        return 1;
    }

    // How often the message loop wakes while a timer ticks: about once a tick when nothing
    // else wants it, without end while a descriptor that can only report its end is watched.
    constexpr int tickPeriodMs = 10, ticksToCount = 50;
    const auto cpuStart = threadCpuMs();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    int ticks = 0, wakeups = 0;
    {
        TickCounter counter (tickPeriodMs);
        // Each call waits until something is there to dispatch and dispatches it.
        while (counter.ticks < ticksToCount
               && calls.during ("a turn of the message loop", [] { return juce::dispatchNextMessageOnSystemQueue (false); }))
            ++wakeups;
        ticks = counter.ticks;
    }
    const auto cpuMs = threadCpuMs() - cpuStart;
    const auto wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;

    std::printf ("after %s ticks=%d wakeups=%d cpuMs=%d wallMs=%d\n", watchedLook ("the look after the server ended").toRawUTF8(), ticks, wakeups,
                 juce::roundToInt (cpuMs), juce::roundToInt (wallMs));
    return 0;
}

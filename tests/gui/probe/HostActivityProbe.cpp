// The host-activity watch of the plug-in's editor while its X server ends, in a process of its
// own: JUCE's own X connection would end the process then, so no JUCE window is made here.
//
//   zorch2-host-activity-probe SERVER_PID WINDOW
//
// DISPLAY names the server. The probe asks the watch (and where WINDOW lies), ends the server
// (SIGTERM to SERVER_PID), waits until it is gone, runs the message loop for a number of timer
// ticks and asks again. It prints one line for each look:
//   before active=0|1 position=x,y|none fds=N
//   after active=0|1 position=x,y|none fds=N ticks=N wakeups=N cpuMs=N wallMs=N

#include "PollUntil.h"

#include "core/platform/HostActivity.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

    std::printf ("before %s\n", look (window).toRawUTF8());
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
        while (counter.ticks < ticksToCount && juce::dispatchNextMessageOnSystemQueue (false))
            ++wakeups;
        ticks = counter.ticks;
    }
    const auto cpuMs = threadCpuMs() - cpuStart;
    const auto wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;

    std::printf ("after %s ticks=%d wakeups=%d cpuMs=%d wallMs=%d\n", look (window).toRawUTF8(), ticks, wakeups,
                 juce::roundToInt (cpuMs), juce::roundToInt (wallMs));
    return 0;
}

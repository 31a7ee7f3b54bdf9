// What the built plug-in costs a host that holds it and does nothing with it: its threads' wakeups
// with the library loaded and with an instance whose editor is closed, in each format, measured by
// the idle probe in a process of its own; and that a host scanning the VST3 (loading it, reading
// its factory, unloading it) opens no connection to the X server.

#include "ChildProcessRun.h"
#include "JuceAssertions.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
/** Runs the idle probe with the arguments given to its end; its standard output, or nothing when
    it failed.
*/
std::optional<juce::String> runIdleProbe (const juce::StringArray& arguments)
{
    /** The probe waits 13 s by design (settling and measuring); beyond that, its own work took
        at most 6 s with the four side by side and every core busy. That and ten times this.
    */
    constexpr std::chrono::milliseconds idleProbeDeadline { 75000 };

    auto command = arguments;
    command.insert (0, ZORCH2_IDLE_PROBE);
    const auto run = vn::test::runChildProcess (command, idleProbeDeadline);
    vn::test::passOnJuceAssertions (run.output);

    if (! run.started)
        ADD_FAILURE() << "the idle probe did not start";
    else if (! run.ended)
        ADD_FAILURE() << "the idle probe has not ended " << idleProbeDeadline.count() / 1000
                      << " s after it started: " << run.output;
    else if (run.exitCode != 0)
        ADD_FAILURE() << "the idle probe failed: " << run.output;

    return run.succeeded() ? std::optional<juce::String> (run.output) : std::nullopt;
}

/** A figure the probe printed ("name=value"); nothing when it printed none, or not a number. */
std::optional<double> readFigure (const juce::String& output, const char* name)
{
    const auto tokens = juce::StringArray::fromTokens (output, " \n", "");

    for (const auto& token : tokens)
        if (token.startsWith (juce::String (name) + "="))
        {
            const auto text = token.fromFirstOccurrenceOf ("=", false, false).toStdString();
            char* end = nullptr;
            const auto value = std::strtod (text.c_str(), &end);

            if (! text.empty() && end == text.c_str() + text.size())
                return value;
        }

    return std::nullopt;
}

struct IdleCase
{
    const char* name;
    juce::StringArray arguments;
    /** Whether the plug-in's JUCE runs, with its connection to the X server as in a host. */
    bool withInstance;
};

/** A host that holds the plug-in and does nothing meanwhile: its threads may wake at most ten
    times a second, threads that start and end meanwhile included. With an instance, the steady
    state is measured: JUCE's parameter tree timer slows down from 10 to 2 calls a second over its
    first six seconds (the probe's settling time is eight). As in a host, an instance's JUCE is
    connected to an X server: the test run's display, which ctest gives this test. Measured with
    every core busy: at most 7 a second with an instance, none without.
*/
TEST (IdleCost, ThePluginsThreadsWakeAtMostTenTimesASecond)
{
    constexpr double maximumWakeupsPerSecond = 10.0;

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display (DISPLAY "
                                 << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
                                 << "): run it with the test run's display, as ctest does";
    XCloseDisplay (display);

    const juce::String vst3 { ZORCH2_VST3_PATH }, lv2 { ZORCH2_LV2_PATH };
    const std::vector<IdleCase> cases {
        { "VST3 module loaded", { "vst3", vst3 }, false },
        { "VST3 instance, editor closed", { "vst3", vst3, "--instance" }, true },
        { "LV2 library loaded", { "lv2", lv2, ZORCH2_LV2_URI }, false },
        { "LV2 instance, editor closed", { "lv2", lv2, ZORCH2_LV2_URI, "--instance" }, true },
    };

    // Side by side, each in a process of its own.
    std::vector<std::future<std::optional<juce::String>>> probes;

    for (const auto& idleCase : cases)
        probes.push_back (std::async (std::launch::async, runIdleProbe, idleCase.arguments));

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto output = probes[i].get();

        if (! output.has_value())
        {
            ADD_FAILURE() << cases[i].name;
            continue;
        }

        const auto wakeups = readFigure (*output, "wakeups_per_second");
        const auto connections = readFigure (*output, "x_connections");
        ASSERT_TRUE (wakeups.has_value() && connections.has_value())
            << cases[i].name << ": the probe printed no figures: " << *output;

        EXPECT_LE (*wakeups, maximumWakeupsPerSecond) << cases[i].name << ": " << *output;

        if (cases[i].withInstance)
        {
            EXPECT_GE (*connections, 1.0) << cases[i].name << ": the plug-in has no X connection: " << *output;
        }
    }
}

/** An X server on a TCP port of the loopback interface that counts the connections made to it
    and closes each at once, so that a client gives up instead of waiting for an answer.
*/
class CountingDisplay
{
public:
    CountingDisplay()
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);

        // Display N listens on port 6000 + N; any free one will do.
        for (int number = 100; number < 1000 && display.isEmpty(); ++number)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) (6000 + number));
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

            if (::bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                && ::listen (listener, 16) == 0)
                display = "127.0.0.1:" + juce::String (number);
        }

        if (display.isNotEmpty())
            acceptor = std::thread ([this] { acceptUntilStopped(); });
    }

    ~CountingDisplay()
    {
        stop();
        ::close (listener);
    }

    /** Stops serving; the count then holds every connection made so far. */
    void stop()
    {
        stopping = true;

        if (acceptor.joinable())
            acceptor.join();

        acceptPending();
    }

    CountingDisplay (const CountingDisplay&) = delete;
    CountingDisplay& operator= (const CountingDisplay&) = delete;

    /** The DISPLAY that names it; empty when no port was free. */
    juce::String display;
    std::atomic<int> connections { 0 };

private:
    void acceptUntilStopped()
    {
        while (! stopping)
        {
            pollfd waiting { listener, POLLIN, 0 };

            // A time limit only to see the stop request.
            if (::poll (&waiting, 1, 50) > 0)
                acceptPending();
        }
    }

    void acceptPending()
    {
        for (auto connection = ::accept (listener, nullptr, nullptr); connection >= 0;
             connection = ::accept (listener, nullptr, nullptr))
        {
            ++connections;
            ::close (connection);
        }
    }

    int listener = -1;
    std::atomic<bool> stopping { false };
    std::thread acceptor;
};

/** The environment variable set to a value while it lives, then as it was. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameIn, const juce::String& value)
        : name (nameIn)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
    std::optional<juce::String> previous;
};

/** A host scanning its plug-ins loads each module, reads its factory and unloads it: nothing of
    that needs a window, so the scan must not connect to the X server (a scanning process may have
    no display, or one that makes it wait).
*/
TEST (IdleCost, AScanOfTheVst3OpensNoXConnection)
{
    CountingDisplay server;
    ASSERT_TRUE (server.display.isNotEmpty()) << "no free TCP port for a display";

    // The server counts what a client of Xlib does, as the plug-in's JUCE is.
    auto* display = XOpenDisplay (server.display.toRawUTF8());
    ASSERT_EQ (display, nullptr);
    ASSERT_EQ (server.connections.load(), 1) << "the counting display saw no client";
    server.connections = 0;

    std::optional<juce::String> output;

    {
        const ScopedEnvironmentVariable displayForTheScan ("DISPLAY", server.display);
        output = runIdleProbe ({ "vst3-scan", ZORCH2_VST3_PATH });
    }

    server.stop();
    ASSERT_TRUE (output.has_value());
    EXPECT_GT (readFigure (*output, "classes").value_or (0.0), 0.0) << *output;
    EXPECT_EQ (server.connections.load(), 0) << "the scan connected to the X server";
}
} // namespace

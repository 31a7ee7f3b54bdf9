#include "PrivateXServer.h"

#include "PollUntil.h"

#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vn::test::gui
{

namespace
{
    // Ten times the longest Xvfb was seen to take to come up: close to 20 s on a machine loaded to
    // twice its cores.
    constexpr int startDeadlineMs = 200000;

    /** Reads what Xvfb writes to its -displayfd descriptor once it accepts connections: the
        display number and a line end. Empty if nothing came before the deadline. */
    juce::String readDisplayNumber (int fd)
    {
        std::string text;
        auto ended = false;
        const auto cameUp = [&] { return text.find ('\n') != std::string::npos; };

        vn::test::pollUntil ([&] { return ended || cameUp(); }, std::chrono::milliseconds (startDeadlineMs),
                             [&] {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 100) <= 0)
                return;

            char buffer[32];
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n <= 0)
                ended = true; // the server ended before it came up
            else
                text.append (buffer, (size_t) n);
        });

        return ended || ! cameUp() ? juce::String() : juce::String (text).trim();
    }
} // namespace

PrivateXServer::PrivateXServer()
{
    int numberPipe[2];
    if (::pipe (numberPipe) != 0)
        return;

    const auto fdArgument = std::to_string (numberPipe[1]);
    const char* const arguments[] = { "Xvfb",    "-displayfd", fdArgument.c_str(), "-nolisten", "tcp",
                                      "-screen", "0",          "800x600x24",       nullptr };

    // The server's output goes nowhere: an inherited pipe of ctest's would keep the test open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, numberPipe[0]);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    if (::posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char* const*> (arguments), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    ::close (numberPipe[1]);

    if (pid > 0)
    {
        const auto number = readDisplayNumber (numberPipe[0]);
        if (number.containsOnly ("0123456789") && number.isNotEmpty())
            displayName = ":" + number;
    }

    ::close (numberPipe[0]);
}

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::stop()
{
    if (pid <= 0)
        return;

    // SIGTERM, so that the server removes its socket and lock file (it may have ended already).
    ::kill (pid, SIGTERM);
    ::kill (pid, SIGCONT); // a server a test stopped takes its SIGTERM only once it runs
    int status = 0;
    ::waitpid (pid, &status, 0);
    pid = -1;
}

} // namespace vn::test::gui

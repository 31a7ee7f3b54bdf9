/*
 * Spawns a program with its output on a pipe and drains that pipe while polling for the exit, so a
 * child that writes a lot cannot block on a full pipe. A child that outlives the deadline has its
 * stacks printed before it is killed and reaped. Either way the pipe is read once more after the
 * child is gone, and the wait status becomes the exit code.
 */
#include "ChildProcessRun.h"

#include "HangWatchdog.h"
#include "PollUntil.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vn::test
{

namespace
{
    int exitCodeOf (int status)
    {
        if (WIFEXITED (status))
            return WEXITSTATUS (status);

        // A child ended by SIGKILL (9) gives 128 + 9 = 137.
        return WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    }

    /** Appends what the pipe holds now; false once it has ended (the child and every process that
        inherited it closed it).
    */
    bool readWhatIsThere (int fd, std::string& text)
    {
        char buffer[4096];

        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));

            // A read of 0 is the end of the pipe and returns false. EAGAIN means empty but still
            // open and returns true, which needs the descriptor to be non-blocking.
            if (n > 0)
                text.append (buffer, (size_t) n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                return n < 0 && errno == EAGAIN;
        }
    }
} // namespace

ChildProcessRun runChildProcess (const juce::StringArray& command, std::chrono::milliseconds deadline, ChildOutput read)
{
    ChildProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    int output[2];

    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies that dup2 makes
    // for its standard streams stay open.
    if (command.isEmpty() || ::pipe2 (output, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    // These pointers refer to the strings in `arguments`, which must not change or go before the
    // spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // Nothing else of the test program's reaches the child: an inherited pipe of ctest's would keep
    // the test open after the child.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    if (read == ChildOutput::standardOutputAndError)
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    run.started = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    ::close (output[1]);

    if (! run.started)
    {
        ::close (output[0]);
        return run;
    }

    ::fcntl (output[0], F_SETFL, O_NONBLOCK);
    std::string text;
    auto open = true;
    int status = 0;

    // Until the child has ended; what it wrote before is in the pipe then, even while a process it
    // started keeps the pipe open.
    run.ended = pollUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, deadline, [&] {
        pollfd ready { output[0], POLLIN, 0 };

        if (! open || ::poll (&ready, 1, 100) <= 0)
        {
            // At the end of the pipe poll would return at once on every turn, so a short sleep
            // keeps the wait from spinning.
            if (! open)
                sleepBriefly();

            return;
        }

        open = readWhatIsThere (output[0], text);
    });

    if (run.ended)
    {
        // Picks up what was written after the last turn; being non-blocking, it cannot stall on a
        // process that still holds the pipe.
        readWhatIsThere (output[0], text);
        run.exitCode = exitCodeOf (status);
    }
    else
    {
        std::fprintf (stderr, "%s has not ended after %lld s; where its threads stand:\n",
                      command.joinIntoString (" ").toRawUTF8(),
                      (long long) std::chrono::duration_cast<std::chrono::seconds> (deadline).count());
        std::fflush (stderr);
        HangWatchdog::printEveryThreadsStackOf (pid);
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        readWhatIsThere (output[0], text);
        // `ended` stays false here, so succeeded() is false even if the child exited with 0 just
        // before the kill.
        run.exitCode = exitCodeOf (status);
    }

    ::close (output[0]);
    run.output = juce::String::fromUTF8 (text.data(), (int) text.size());
    run.length = std::chrono::steady_clock::now() - start;
    return run;
}

} // namespace vn::test

/*
 * Tells a plug-in's threads from the rest by comparing thread ids: the constructor records those
 * already listed in /proc/self/task, and the wait lists them afresh at each poll, looking only at
 * ids not recorded then.
 */
#include "PluginMessageThreads.h"

#include "PollUntil.h"
#include "ThreadAsleep.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vn::test
{

namespace
{
    std::string readProcFile (const juce::File& file)
    {
        // Read to the end of the stream, since proc files report a size of zero; a file that
        // cannot be opened gives an empty string.
        std::ifstream stream (file.getFullPathName().toStdString());
        return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    }

    std::set<pid_t> threadsOfThisProcess()
    {
        std::set<pid_t> threads;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            threads.insert ((pid_t) task.getFileName().getIntValue());

        return threads;
    }
} // namespace

PlugInThreadsFromNowOn::PlugInThreadsFromNowOn()
    : before (threadsOfThisProcess())
{}

bool PlugInThreadsFromNowOn::waitUntilTheMessageThreadHasServedWhatWasPosted (
    std::chrono::steady_clock::duration deadline) const
{
    const auto messageThreadSleeps = [this] {
        auto found = false;

        for (const auto thread : threadsOfThisProcess())
        {
            const juce::File task ("/proc/self/task/" + juce::String (thread));

            // JUCE's timer thread, the one other thread the plug-in starts, waits on a condition.
            if (before.count (thread) > 0 || readProcFile (task.getChildFile ("comm")).rfind ("JUCE Timer", 0) == 0)
                continue;

            found = true;

            // One new thread awake is enough to fail this poll; the next starts from a fresh
            // listing.
            if (! isAsleepInPoll (thread))
                return false;
        }

        // False while no such thread exists, so an empty listing does not pass for a sleeping one.
        return found;
    };

    return pollUntil (messageThreadSleeps, deadline);
}

} // namespace vn::test

// How long the calls between the built VST3 and a host modelled on Ardour 7.3 take while the
// host's threads race (tests/host/LockingHostSession): the audio thread switching the
// oversampling, the UI thread loading states and saving, a parameter thread writing parameters and
// real X clicks on the editor's buttons, once without a run loop and once on the host's run loop.
// For each kind of call it prints the count, the median, the 99th percentile and the longest, less
// the calling thread's waits for a CPU, and the longest as the clock ran. Needs an X display with
// a window manager and the XTest extension; on a machine without a screen:
//
//   tests/gui/virtual-display run build/release/benchmarks/zorch2_locking_host_benchmark [seconds]
//
// The race lasts 60 s per case unless given. The figures depend on the machine and its load: run
// it on a quiet machine, and compare only runs made on the same one.

#include "LockingHostSession.h"
#include "TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    // The session writes presets into the user's bank: keep them out of the real one.
    vn::test::isolateUserFolders();
    vn::test::useDisplayOfTestRun();

    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 60;
    auto result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juce;

        for (const auto& [name, withRunLoop] :
             { std::pair { "without a run loop", false }, { "on the host's run loop", true } })
        {
            vn::test::LockingHostSession session { juce::File (ZORCH2_VST3_PATH), withRunLoop };

            if (! session.problem.empty())
            {
                std::fprintf (stderr, "%s: %s\n", name, session.problem.c_str());
                result = 1;
                break;
            }

            const auto outcome = session.race (std::chrono::seconds (seconds), std::chrono::seconds (seconds));
            std::printf ("%s, %d s: %d state loads, %d blocks skipped while the host held its lock, %d latency "
                         "restarts, clicks heard %d and %d, lost %d and %d\n%s\n",
                         name, seconds, outcome.loads, outcome.skippedBlocks, session.host.latencyRestarts.load(),
                         outcome.clicks[0].answered, outcome.clicks[1].answered, outcome.clicks[0].lost,
                         outcome.clicks[1].lost, session.host.describeDurations().c_str());
            std::fflush (stdout);
        }
    }

    vn::test::getTestHome().deleteRecursively();
    return result;
}

// The end of a host's process after a ModuleExit that came while the plug-in's message thread was
// in the host, run by the module exit probe in a process of its own (see its file).

#include "ChildProcessRun.h"
#include "JuceAssertions.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
/** How long the probe may take, from its start to its process's end: ten times the longest
    seen, 43 s, in the optimised build on a machine loaded to ten times its cores.
*/
constexpr std::chrono::milliseconds moduleExitProbeDeadline { 450000 };

/*  ModuleExit hands JUCE's end to the message thread, which is in the host's restartComponent;
    ModuleEntry and a new instance follow while it is still there, the host lets it go, and the
    process returns from main without another ModuleExit. The new instance's start took the stop
    back and the thread served on as the live message thread, but it stayed among the threads
    handed JUCE's end: at the process's end the library's static destructors waited for it to end
    JUCE, for ever.
*/
TEST (Vst3ModuleExit, AProcessEndsAfterAModuleExitWhoseThreadWasInTheHostServedAgain)
{
    const auto probe = vn::test::runChildProcess ({ ZORCH2_MODULE_EXIT_PROBE, ZORCH2_VST3_PATH }, moduleExitProbeDeadline);
    ASSERT_TRUE (probe.started);
    const auto& output = probe.output;

    // The process ends with JUCE still up, as it had no second ModuleExit: a debug build's checks
    // of what is left at the end (the leak detector's, the singletons') fire as the library's
    // static objects go, and are this ending's own. Any other assertion counts.
    juce::StringArray lines;
    lines.addLines (output);
    lines.strings.removeIf ([] (const juce::String& line) {
        return line.contains ("juce_LeakedObjectDetector.h") || line.contains ("juce_Singleton.h");
    });
    vn::test::passOnJuceAssertions (lines.joinIntoString ("\n"));

    ASSERT_TRUE (output.contains ("main returns")) << "the probe did not get to its end:\n" << output;
    EXPECT_TRUE (probe.ended) << "the process did not end within " << moduleExitProbeDeadline.count() / 1000
                              << " s after its main returned:\n"
                              << output;
    EXPECT_EQ (probe.exitCode, 0) << output;
}
} // namespace

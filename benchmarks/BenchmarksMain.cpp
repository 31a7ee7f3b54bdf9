#include "EditorOpenChild.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // A process started by editorOpenInFreshProcess: it opens the editor and reports the times.
    if (const auto child = vn::Zorch2::benchmarks::editorOpenChildRequest (argc, argv); child.opens > 0)
        return vn::Zorch2::benchmarks::runEditorOpenChild (child);

    // The processor reads and writes its settings below the home folder: keep them out of
    // the real one. Child processes inherit it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("zorch2-benchmark-home", {}, false);
    home.createDirectory();
    for (const auto* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
        ::setenv (name, home.getFullPathName().toRawUTF8(), 1);

    auto result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}

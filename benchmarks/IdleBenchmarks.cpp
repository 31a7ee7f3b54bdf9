// What the built plug-in costs a host that holds it and does nothing with it, side by side with an
// empty shared library loaded the same way: the wakeups a second and the CPU share of the
// plug-in's threads, measured by the idle probe (tests/host/probe/IdleProbe.cpp) in a process of
// its own over five seconds, after eight to settle. One benchmark per format and case:
//
//   build/release/benchmarks/zorch2_benchmarks --benchmark_filter=idleCost

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

namespace
{
/** What a host holds: 0 the empty library, 1 the plug-in's library, 2 an active instance of it. */
juce::StringArray probeArguments (bool lv2, int held)
{
    if (held == 0)
        return { "library", ZORCH2_EMPTY_LIBRARY };

    juce::StringArray arguments { lv2 ? "lv2" : "vst3", lv2 ? ZORCH2_LV2_PATH : ZORCH2_VST3_PATH };

    if (lv2)
        arguments.add (ZORCH2_LV2_URI);

    if (held == 2)
        arguments.add ("--instance");

    return arguments;
}

double readFigure (const juce::String& output, const char* name)
{
    return output.fromFirstOccurrenceOf (juce::String (name) + "=", false, false)
        .upToFirstOccurrenceOf (" ", false, false)
        .getDoubleValue();
}

void idleCost (benchmark::State& state)
{
    auto command = probeArguments (state.range (0) != 0, (int) state.range (1));
    command.insert (0, ZORCH2_IDLE_PROBE);

    for (auto _ : state)
    {
        juce::ChildProcess probe;

        if (! probe.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            state.SkipWithError ("the idle probe does not start");
            return;
        }

        const auto output = probe.readAllProcessOutput();

        if (! probe.waitForProcessToFinish (60000) || probe.getExitCode() != 0)
        {
            state.SkipWithError (("the idle probe failed: " + output).toRawUTF8());
            return;
        }

        state.counters["wakeups_per_s"] = readFigure (output, "wakeups_per_second");
        state.counters["preemptions_per_s"] = readFigure (output, "preemptions_per_second");
        state.counters["cpu_percent"] = readFigure (output, "cpu_percent");
        state.counters["threads"] = readFigure (output, "threads");
    }
}
} // namespace

// The empty library once; the plug-in's library and an instance of it in each format.
BENCHMARK (idleCost)
    ->Args ({ 0, 0 })
    ->Args ({ 0, 1 })
    ->Args ({ 0, 2 })
    ->Args ({ 1, 1 })
    ->Args ({ 1, 2 })
    ->ArgNames ({ "lv2", "held" })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

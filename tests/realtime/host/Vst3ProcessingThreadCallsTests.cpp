// A VST3 host that calls the controller and the component from the thread that processes, as some
// hosts do during playback: parameter writes and reads, processing switched off and on, the
// component deactivated and activated again, the latency read. None of it may lock or wait there
// (JUCE's own callback and parameter listener locks aside, see PluginBlockingCalls.cpp), above all
// not for the plug-in's message thread, which meanwhile runs the open editor: its controls follow
// the written values and it repaints. Talks to the VST3 interfaces directly, as such a host does.

#include "CallAttribution.h"
#include "PluginBlockingCalls.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"
#include "Vst3SilentBlock.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vn::test;

namespace
{
constexpr int blockLength = 512;
constexpr double sampleRate = 48000.0;

// About four seconds of blocks at a device's pace, so that the editor's timers and repaints run
// all along; every this many blocks the host deactivates and activates the component again.
constexpr int numBlocks = 400;
constexpr int blocksPerReactivation = 50;

/** What the processing thread did and found. */
struct ProcessingThreadResult
{
    int blocks = 0, reactivations = 0, failedCalls = 0;
    PluginBlockingCalls::Counts blockingCalls;
};

PluginBlockingCalls::Counts operator- (const PluginBlockingCalls::Counts& a, const PluginBlockingCalls::Counts& b)
{
    return { a.blocking - b.blocking, a.allowed - b.allowed, a.unattributed - b.unattributed };
}

TEST (Vst3HostCallsOnTheProcessingThreadWithItsEditor, NeitherLockNorWaitForTheMessageThread)
{
    Vst::HostApplication hostApplication;
    Vst3Module module { juce::File (ZORCH2_VST3_PATH) };
    Vst3Instance instance (module, &hostApplication);
    ASSERT_TRUE (instance.problem.isEmpty()) << instance.problem;

    FUnknownPtr<Vst::IAudioProcessor> processor (instance.component);
    ASSERT_TRUE (processor);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (instance.component->setActive (true), kResultOk);
    processor->setProcessing (true);

    // What the host automates: the editor shows each of them and repaints it as it moves.
    std::vector<Vst::ParamID> written;

    for (const auto* title : { "Drive", "Crush", "Downsamp", "Drive Mod Depth", "Filter Freq", "Wet" })
    {
        written.push_back (findParameterTitled (*instance.controller, title));
        ASSERT_NE (written.back(), Vst::kNoParamId) << "no parameter titled " << title;
    }

    // No run loop: the plug-in's own message thread runs the editor.
    auto view = std::make_unique<Vst3EditorView> (*instance.controller, nullptr);
    ASSERT_TRUE (view->problem.isEmpty()) << view->problem;

    CallAttribution::watchLibrariesIn (juce::File (ZORCH2_VST3_PATH));
    PluginBlockingCalls::watch();
    PluginBlockingCalls::recordFromNowOn();

    ProcessingThreadResult result;
    std::atomic<bool> done { false };

    std::thread processingThread ([&] {
        const CallAttribution::ScopedAudioThread audioThread;
        const auto before = PluginBlockingCalls::getTotals();
        const auto startTime = std::chrono::steady_clock::now();
        Vst3SilentBlock<blockLength> block;
        juce::Random random (3);

        const auto expectOk = [&] (tresult answer) { result.failedCalls += answer == kResultOk ? 0 : 1; };

        for (int i = 0; i < numBlocks; ++i)
        {
            expectOk (processor->process (block.data));
            ++result.blocks;

            for (const auto id : written)
            {
                expectOk (instance.controller->setParamNormalized (id, random.nextDouble()));
                instance.controller->getParamNormalized (id);
            }

            processor->getLatencySamples();

            if (i % blocksPerReactivation == blocksPerReactivation - 1)
            {
                expectOk (processor->setProcessing (false));
                expectOk (instance.component->setActive (false));
                expectOk (instance.component->setActive (true));
                expectOk (processor->setProcessing (true));
                ++result.reactivations;
            }

            std::this_thread::sleep_until (
                startTime
                + std::chrono::microseconds ((juce::int64) ((double) (i + 1) * blockLength * 1.0e6 / sampleRate)));
        }

        result.blockingCalls = PluginBlockingCalls::getTotals() - before;
        done = true;
    });

    // The host's UI thread keeps its window's connection drained meanwhile.
    while (! done.load())
    {
        view->drainHostWindow();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    processingThread.join();
    view.reset();
    processor->setProcessing (false);
    instance.component->setActive (false);

    std::cout << result.blocks << " blocks and " << result.reactivations << " re-activations on the processing thread, "
              << written.size() << " parameters written and read at every block; " << result.blockingCalls.blocking
              << " blocking and " << result.blockingCalls.unattributed << " unattributed blocking calls, and "
              << result.blockingCalls.allowed << " locks of JUCE's allowed by name\n";

    EXPECT_EQ (result.failedCalls, 0) << "calls that did not answer kResultOk";

    if (! PluginBlockingCalls::isAvailable())
        GTEST_SKIP() << "blocking calls cannot be counted in this build; the calls were made";

    const auto sites = PluginBlockingCalls::describeBlockingSites().joinIntoString ("\n");
    EXPECT_EQ (result.blockingCalls.blocking, 0) << "the plug-in locked or waited on the processing thread:\n" << sites;
    EXPECT_EQ (result.blockingCalls.unattributed, 0)
        << "blocking calls on the processing thread that nobody could be charged with:\n"
        << sites;

    if (result.blockingCalls.allowed > 0)
        std::cout << "JUCE's locks allowed by name:\n"
                  << PluginBlockingCalls::describeAllowedSites().joinIntoString ("\n") << "\n";
}

} // namespace

// A host that calls the plug-in from the thread that processes, as some hosts do during playback:
// parameter writes and reads, processing switched off and on, the plug-in deactivated, set up
// again (the VST3's processing setup, bus arrangements and activations) and activated again, the
// latency read. None of it may lock or wait there (JUCE's own callback and parameter listener
// locks aside, see PluginBlockingCalls.cpp), above all not for the plug-in's message thread, which
// meanwhile runs the open editor: its controls follow the written values and it repaints. The VST3
// is driven through its interfaces directly, the LV2 through its descriptor, as such hosts do.

#include "CallAttribution.h"
#include "HangWatchdog.h"
#include "HostParentWindow.h"
#include "Lv2Instance.h"
#include "PluginBlockingCalls.h"
#include "PollUntil.h"
#include "ThreadAsleep.h"
#include "Vst3EditorView.h"
#include "Vst3ProcessingInstance.h"
#include "Vst3SilentBlock.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sys/syscall.h>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vn::test;

namespace
{
constexpr double processingRate = 48000.0;

// Some seconds of blocks at a device's pace, so that the editor's timers and repaints run all
// along; every this many blocks the host deactivates and activates the plug-in again.
constexpr int numBlocks = 400;
constexpr int blocksPerReactivation = 50;

// The parameters the host writes at every block: the editor shows each of them.
constexpr int numWrittenParameters = 6;

/** A host's processing thread: blocks at a device's pace, each followed by the host's other calls
    on that thread, and a re-activation now and then; the blocking calls made there, counted.
*/
struct ProcessingThreadCalls
{
    explicit ProcessingThreadCalls (int lengthOfABlock)
        : blockLength (lengthOfABlock)
    {}

    int blockLength;
    std::function<void()> processOneBlock, callAfterTheBlock, reactivate;
    int blocks = 0, reactivations = 0;
    PluginBlockingCalls::Counts blockingCalls;

    /** Plays on a thread of its own while the host's UI thread serves the editor. A call on
        either that waits for the other thread hangs: the watchdog names it.
    */
    void run (const std::function<void()>& serveTheEditor)
    {
        CallsUnderWay calls;
        const HangWatchdog watchdog { { &calls } };
        PluginBlockingCalls::watch();
        PluginBlockingCalls::recordFromNowOn();
        std::atomic<bool> done { false };

        std::thread processingThread ([&] {
            const CallAttribution::ScopedAudioThread audioThread;
            const auto before = PluginBlockingCalls::getTotals();
            const auto startTime = std::chrono::steady_clock::now();

            for (int i = 0; i < numBlocks; ++i)
            {
                calls.during ("a block", processOneBlock);
                ++blocks;
                calls.during ("the calls after a block", callAfterTheBlock);

                if (i % blocksPerReactivation == blocksPerReactivation - 1)
                {
                    calls.during ("a re-activation", reactivate);
                    ++reactivations;
                }

                std::this_thread::sleep_until (startTime
                                               + std::chrono::microseconds ((juce::int64) (
                                                   (double) (i + 1) * blockLength * 1.0e6 / processingRate)));
            }

            blockingCalls = PluginBlockingCalls::getTotals() - before;
            done = true;
        });

        // A wait without a deadline: the watchdogs name a block, a call or a turn of the UI thread
        // that does not return, and the test's watchdog the processing thread stuck elsewhere.
        pollUntil ([&] { return done.load(); }, noDeadline, [&] {
            calls.during ("the UI thread serving the editor", serveTheEditor);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        });

        processingThread.join();
    }

    void expectNoBlockingCalls (const char* format) const
    {
        std::cout << format << ": " << blocks << " blocks and " << reactivations
                  << " re-activations on the processing thread, " << numWrittenParameters
                  << " parameters written at every block; " << blockingCalls.blocking << " blocking and "
                  << blockingCalls.unattributed << " unattributed blocking calls, and " << blockingCalls.allowed
                  << " locks of JUCE's allowed by name\n";

        if (! PluginBlockingCalls::isAvailable())
            GTEST_SKIP() << "blocking calls cannot be counted in this build; the calls were made";

        const auto sites = PluginBlockingCalls::describeBlockingSites().joinIntoString ("\n");
        EXPECT_EQ (blockingCalls.blocking, 0) << "the plug-in locked or waited on the processing thread:\n" << sites;
        EXPECT_EQ (blockingCalls.unattributed, 0)
            << "blocking calls on the processing thread that nobody could be charged with:\n"
            << sites;

        if (blockingCalls.allowed > 0)
            std::cout << "JUCE's locks allowed by name:\n"
                      << PluginBlockingCalls::describeAllowedSites().joinIntoString ("\n") << "\n";
    }
};

TEST (Vst3HostCallsOnTheProcessingThreadWithItsEditor, NeitherLockNorWaitForTheMessageThread)
{
    constexpr int blockLength = 512;
    Vst3ProcessingInstance vst3 (juce::File (ZORCH2_VST3_PATH),
                                 { Vst::kRealtime, Vst::kSample32, blockLength, processingRate });
    ASSERT_TRUE (vst3.problem.isEmpty()) << vst3.problem;
    auto& instance = vst3.instance;
    auto& processor = vst3.processor;

    std::vector<Vst::ParamID> written;

    for (const auto* title : { "Drive", "Crush", "Downsamp", "Drive Mod Depth", "Filter Freq", "Wet" })
    {
        written.push_back (findParameterTitled (*instance.controller, title));
        ASSERT_NE (written.back(), Vst::kNoParamId) << "no parameter titled " << title;
    }

    // No run loop: the plug-in's own message thread runs the editor. Its calls, its teardown's
    // among them, are watched.
    CallsUnderWay editorCalls;
    const HangWatchdog watchdog { { &editorCalls } };
    auto view = std::make_unique<Vst3EditorView> (*instance.controller, nullptr, nullptr, nullptr, &editorCalls);
    ASSERT_TRUE (view->problem.isEmpty()) << view->problem;

    CallAttribution::watchLibrariesIn (juce::File (ZORCH2_VST3_PATH));
    Vst3SilentBlock<blockLength> block;
    juce::Random random (3);
    int failedCalls = 0;
    const auto expectOk = [&] (tresult answer) { failedCalls += answer == kResultOk ? 0 : 1; };

    ProcessingThreadCalls calls (blockLength);
    calls.processOneBlock = [&] { expectOk (processor->process (block.data)); };
    calls.callAfterTheBlock = [&] {
        for (const auto id : written)
        {
            expectOk (instance.controller->setParamNormalized (id, random.nextDouble()));
            instance.controller->getParamNormalized (id);
        }

        processor->getLatencySamples();
    };
    calls.reactivate = [&] {
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        expectOk (processor->setProcessing (false));
        expectOk (instance.component->setActive (false));
        expectOk (processor->setupProcessing (vst3.setup));
        expectOk (processor->setBusArrangements (&stereo, 1, &stereo, 1));
        expectOk (instance.component->activateBus (Vst::kAudio, Vst::kInput, 0, true));
        expectOk (instance.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true));
        expectOk (instance.component->setActive (true));
        expectOk (processor->setProcessing (true));
    };

    calls.run ([&] { view->drainHostWindow(); });
    view.reset();

    EXPECT_EQ (failedCalls, 0) << "calls that did not answer kResultOk";
    calls.expectNoBlockingCalls ("VST3");
}

/** A saved state whose first read waits until the test lets it go: a host thread loading it stays
    inside the plug-in's code meanwhile, where the message thread's messages and every other call
    that takes the plug-in's gate wait for it.
*/
class HeldState final : public MemoryStream
{
public:
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        {
            std::unique_lock lock (mutex);
            reading = true;
            changed.notify_all();
            changed.wait (lock, [this] { return released; });
        }

        return MemoryStream::read (buffer, numBytes, numBytesRead);
    }

    bool waitUntilRead (std::chrono::seconds deadline)
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, deadline, [this] { return reading; });
    }

    void letGo()
    {
        const std::scoped_lock lock (mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false, released = false;
};

// Forces what the blocking count above meets only when the message thread is busy at that moment:
// another thread is inside the plug-in (a host thread loading a state, held in the stream's read)
// while the thread that processes makes each of its calls. Each must return meanwhile; one that
// waits for the gate returns only once the load goes on. A host may play the blocks on one thread,
// or on whichever thread of a pool is free: then the calls come from a thread that did not play
// the last block.
class Vst3HostCallsOnTheProcessingThread : public testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P (PlayedBy, Vst3HostCallsOnTheProcessingThread, testing::Values (1, 2),
                          [] (const testing::TestParamInfo<int>& testInfo)
                          {
                              return testInfo.param == 1 ? std::string ("OneThread") : std::string ("APoolOfTwoThreads");
                          });

TEST_P (Vst3HostCallsOnTheProcessingThread, ReturnWhileAnotherThreadIsInsideThePlugIn)
{
    const auto poolSize = GetParam();
    constexpr int blockLength = 256;
    Vst3ProcessingInstance vst3 (juce::File (ZORCH2_VST3_PATH),
                                 { Vst::kRealtime, Vst::kSample32, blockLength, processingRate });
    ASSERT_TRUE (vst3.problem.isEmpty()) << vst3.problem;
    auto& instance = vst3.instance;
    auto& processor = vst3.processor;
    const auto driveId = findParameterTitled (*instance.controller, "Drive");
    ASSERT_NE (driveId, Vst::kNoParamId);

    const auto held = owned (new HeldState());
    ASSERT_EQ (instance.component->getState (held), kResultOk);
    held->seek (0, IBStream::kIBSeekSet, nullptr);

    Vst3SilentBlock<blockLength> block;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    const std::vector<std::pair<const char*, std::function<tresult()>>> calls {
        { "setProcessing (false)", [&] { return processor->setProcessing (false); } },
        { "setActive (false)", [&] { return instance.component->setActive (false); } },
        { "setupProcessing", [&] { return processor->setupProcessing (vst3.setup); } },
        { "setBusArrangements", [&] { return processor->setBusArrangements (&stereo, 1, &stereo, 1); } },
        { "activateBus (input)", [&] { return instance.component->activateBus (Vst::kAudio, Vst::kInput, 0, true); } },
        { "activateBus (output)",
          [&] { return instance.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true); } },
        { "setActive (true)", [&] { return instance.component->setActive (true); } },
        { "setProcessing (true)", [&] { return processor->setProcessing (true); } },
        { "setParamNormalized", [&] { return instance.controller->setParamNormalized (driveId, 0.25); } },
        { "process", [&] { return processor->process (block.data); } },
    };

    // The thread that processes: a block first, so that the plug-in knows it as such; with a pool,
    // the other thread plays the next block.
    std::mutex mutex;
    std::condition_variable changed;
    bool loadIsInside = false, callsDone = false;
    std::atomic<const char*> underWay { "the first block" };
    int failedCalls = 0;
    PluginBlockingCalls::Counts blockingCalls;
    CallAttribution::watchLibrariesIn (juce::File (ZORCH2_VST3_PATH));
    PluginBlockingCalls::watch();
    PluginBlockingCalls::recordFromNowOn();

    std::thread processing ([&] {
        failedCalls += processor->process (block.data) == kResultOk ? 0 : 1;

        for (int i = 1; i < poolSize; ++i)
            std::thread ([&] { failedCalls += processor->process (block.data) == kResultOk ? 0 : 1; }).join();

        {
            std::unique_lock lock (mutex);
            changed.wait (lock, [&] { return loadIsInside; });
        }

        {
            const CallAttribution::ScopedAudioThread audioThread;
            const auto before = PluginBlockingCalls::getTotals();

            for (const auto& [name, call] : calls)
            {
                underWay = name;
                failedCalls += call() == kResultOk ? 0 : 1;
            }

            blockingCalls = PluginBlockingCalls::getTotals() - before;
        }

        const std::scoped_lock lock (mutex);
        callsDone = true;
        changed.notify_all();
    });

    // Each wait only a hang's bound: ten times the whole test's length under full load (2 s).
    constexpr auto hangBound = std::chrono::seconds (20);
    std::thread load ([&] { instance.component->setState (held); });
    const auto loadRead = held->waitUntilRead (hangBound);

    {
        const std::scoped_lock lock (mutex);
        loadIsInside = true;
        changed.notify_all();
    }

    bool doneWhileTheLoadWaited = false;

    if (loadRead)
    {
        std::unique_lock lock (mutex);
        doneWhileTheLoadWaited = changed.wait_for (lock, hangBound, [&] { return callsDone; });
    }

    const char* const underWayWhileTheLoadWaited = underWay;

    held->letGo();
    load.join();
    processing.join();

    ASSERT_TRUE (loadRead) << "the state load never read its stream";
    EXPECT_TRUE (doneWhileTheLoadWaited) << underWayWhileTheLoadWaited
                                         << " on the thread that processes waited for the other thread inside the "
                                            "plug-in (still under way after " << hangBound.count() << " s)";
    EXPECT_EQ (failedCalls, 0) << "calls that did not answer kResultOk";

    // Described whatever the counts, as the other tests do: that also lets go of what was recorded.
    const auto sites = PluginBlockingCalls::describeBlockingSites().joinIntoString ("\n");

    if (PluginBlockingCalls::isAvailable())
    {
        EXPECT_EQ (blockingCalls.blocking + blockingCalls.unattributed, 0)
            << "the plug-in locked or waited on the thread that processes:\n"
            << sites;
    }
}

/*  A host that flushes parameters (a block of no samples and no buses) from its UI thread while it
    does not play: that thread processes no audio, and its calls take turns with the plug-in's
    other threads. While another thread is inside the plug-in (a state load, held in its stream's
    read), each such call must wait for it: one that went by ran beside it.
*/
class Vst3ParameterFlush : public testing::TestWithParam<const char*>
{};

TEST_P (Vst3ParameterFlush, DoesNotMakeItsThreadOneThatProcesses)
{
    const std::string call = GetParam();
    Vst3ProcessingInstance vst3 (juce::File (ZORCH2_VST3_PATH), { Vst::kRealtime, Vst::kSample32, 256, processingRate });
    ASSERT_TRUE (vst3.problem.isEmpty()) << vst3.problem;
    auto& instance = vst3.instance;
    auto& processor = vst3.processor;
    const auto driveId = findParameterTitled (*instance.controller, "Drive");
    ASSERT_NE (driveId, Vst::kNoParamId);

    const auto held = owned (new HeldState());
    ASSERT_EQ (instance.component->getState (held), kResultOk);
    held->seek (0, IBStream::kIBSeekSet, nullptr);

    Vst::ProcessData flush;
    flush.processMode = Vst::kRealtime;
    flush.symbolicSampleSize = Vst::kSample32;

    std::mutex mutex;
    std::condition_variable changed;
    bool loadIsInside = false;
    std::atomic<pid_t> uiThread { 0 };
    std::atomic<bool> calling { false }, returned { false };

    std::thread ui ([&] {
        EXPECT_EQ (processor->process (flush), kResultOk);

        {
            std::unique_lock lock (mutex);
            changed.wait (lock, [&] { return loadIsInside; });
        }

        uiThread = (pid_t) syscall (SYS_gettid);
        calling = true;

        if (call == "setParamNormalized")
            instance.controller->setParamNormalized (driveId, 0.25);
        else
            processor->setupProcessing (vst3.setup);

        returned = true;
    });

    std::thread load ([&] { instance.component->setState (held); });
    const auto loadRead = held->waitUntilRead (std::chrono::seconds (10));

    {
        const std::scoped_lock lock (mutex);
        loadIsInside = true;
        changed.notify_all();
    }

    // The call returns, or waits its turn at the gate; a hang's bound only.
    const auto settled = loadRead
                      && pollUntil ([&] { return returned.load() || (calling.load() && isAsleepOnACondition (uiThread)); },
                                    std::chrono::seconds (30));
    const auto returnedWhileTheLoadWasInside = returned.load();

    held->letGo();
    load.join();
    ui.join();

    ASSERT_TRUE (loadRead) << "the state load never read its stream";
    EXPECT_TRUE (settled) << call << " neither returned nor waited within 30 s";
    EXPECT_FALSE (returnedWhileTheLoadWasInside)
        << call << " after a flush went by while another thread was inside the plug-in";
}

INSTANTIATE_TEST_SUITE_P (Calls, Vst3ParameterFlush, testing::Values ("setParamNormalized", "setupProcessing"),
                          [] (const testing::TestParamInfo<const char*>& testInfo) { return std::string (testInfo.param); });

TEST (Lv2HostCallsOnTheRunThreadWithItsEditor, NeitherLockNorWaitForTheMessageThread)
{
    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    ASSERT_GE (library.parameters.size(), (size_t) numWrittenParameters);
    // The instance's and the editor's calls, their ends among them.
    const HangWatchdog watchdog { { &library.calls.getUnfinished() } };

    Lv2Instance instance (library);
    ASSERT_TRUE (instance.isValid());

    gui::HostParentWindow parent;
    ASSERT_TRUE (parent.exists()) << "no X display: run under ctest, or tests/gui/virtual-display run";
    ASSERT_TRUE (instance.openEditor (parent.get()));

    CallAttribution::watchLibrariesIn (juce::File (ZORCH2_LV2_PATH));
    std::minstd_rand random (3);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    std::vector<std::pair<LV2_URID, float>> changes;

    // Parameter changes come with the block, as patch:Set messages; the latency port is read after.
    ProcessingThreadCalls calls ((int) Lv2Instance::blockSize);
    calls.processOneBlock = [&] {
        changes.clear();

        for (int i = 0; i < numWrittenParameters; ++i)
        {
            const auto& parameter = library.parameters[(size_t) i];
            changes.emplace_back (parameter.urid,
                                  parameter.minimum + position (random) * (parameter.maximum - parameter.minimum));
        }

        instance.run (changes, random);
    };
    calls.callAfterTheBlock = [&] { instance.reportedLatency(); };
    calls.reactivate = [&] { instance.reactivate(); };

    calls.run ([&] {
        instance.idleEditor();
        parent.drain();
    });

    instance.closeEditor();
    EXPECT_TRUE (instance.lastOutputWasFinite());
    calls.expectNoBlockingCalls ("LV2");
}

} // namespace

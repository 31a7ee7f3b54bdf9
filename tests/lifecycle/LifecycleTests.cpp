// Instances of the built VST3 and LV2 made, played, restored, given an editor and destroyed
// by several host threads at once, hundreds of times, while the plug-in's own message thread
// runs its timers and messages. Each host does what real hosts of its format do: the LV2 host
// calls the plug-in's descriptor from any thread (as LV2 allows and lilv-based hosts do), the
// VST3 host (JUCE's hosting) calls from its UI thread and plays on threads of its own. The
// VST3 runs both before a run loop is attached (the plug-in's messages on a thread of its own)
// and after an editor has attached the host's run loop (its messages on the host's UI thread).
//
// Races show up under the sanitizers: heap-use-after-free in the ASan build, which the test
// command runs; data races only in the TSan build, which scripts/test-lifecycle-tsan runs.
// ctest fails the test on any JUCE assertion the debug builds print. No LV2 host call may wait for
// the host's UI thread while that thread waits for the host's lock, which the call holds: a plug-in
// that does hangs with the host, and a call of the LV2 host's that has not returned after 25 s stops
// the test, naming it and the UI thread's wait; so does a call of the VST3 host's into JUCE's
// hosting of the plug-in. How long the calls under way during the UI thread's waits for the lock
// were blocked is printed, not judged: a call may rightly wait for the plug-in's own work on the
// message thread, which the sanitizer build under full load makes last most of a second. A wait
// for the blocked UI thread is judged by its cause instead: now and then the UI thread, its editor
// open, blocks without idling it until some of the host threads' calls have come back, which they
// must, and the calls begun and returned meanwhile must be blocked, each kind at the median, no
// longer than calls that wait for no other thread (see typicalBlockWhileACallbackSleeps): a wait
// with a patience is a wait too.

#include "ArmedSleep.h"
#include "CallLog.h"
#include "FailureLog.h"
#include "HangWatchdog.h"
#include "HostParentWindow.h"
#include "HostedPlugin.h"
#include "Lv2Instance.h"
#include "PollUntil.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

using namespace vn::test;

namespace
{
constexpr int hostThreads = 4;

/** How long an instance plays before and after its restore: often less than the plug-in's
    timers take to start, often long enough for them to run while the instance goes.
*/
juce::uint32 randomPlayingTime (std::minstd_rand& random) { return (juce::uint32) (random() % 250); }

/** Host threads that each live `cyclesEach` instances' lives, one after another (`liveOnce`, with a
    random sequence of each thread's own from `seed`), and more while the UI thread still wants
    them (`moreWanted`, when given), while the calling thread, the host's UI thread, takes turns of
    its own (`uiThreadTurn`, told whether the host threads are done; false when it takes no more)
    until they are done. Returns the cycles done.
*/
int liveOnHostThreads (int cyclesEach,
                       unsigned seed,
                       const std::function<void (std::minstd_rand&, int cycle)>& liveOnce,
                       const std::function<bool (const std::function<bool()>& hostThreadsAreDone)>& uiThreadTurn,
                       const std::function<bool()>& moreWanted = nullptr)
{
    std::atomic<int> threadsDone { 0 }, cyclesDone { 0 };
    std::atomic<bool> takesMoreTurns { true };
    const std::function<bool()> hostThreadsAreDone = [&] { return threadsDone.load() == hostThreads; };
    std::vector<std::thread> threads;

    for (int t = 0; t < hostThreads; ++t)
    {
        threads.emplace_back ([&, t] {
            std::minstd_rand random ((unsigned) t + seed);

            for (int cycle = 0; cycle < cyclesEach || (moreWanted != nullptr && takesMoreTurns && moreWanted()); ++cycle)
            {
                liveOnce (random, cycle);
                ++cyclesDone;
            }

            ++threadsDone;
        });
    }

    // Until they are done: a wait without a deadline, which the test's watchdog names when the host
    // threads stop getting anywhere, whatever the UI thread's turns do meanwhile.
    pollUntil ([&] { return hostThreadsAreDone() || ! takesMoreTurns; }, noDeadline,
               [&] { takesMoreTurns = uiThreadTurn (hostThreadsAreDone); });

    for (auto& thread : threads)
        thread.join();

    return cyclesDone;
}

/** Parameter values by ID, read from a state the plug-in saved. */
std::map<juce::String, double> parameterValuesIn (const juce::MemoryBlock& state)
{
    std::map<juce::String, double> values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element) {
            if (element.hasAttribute ("id") && element.hasAttribute ("value"))
                values[element.getStringAttribute ("id")] = element.getDoubleAttribute ("value");

            for (auto* child : element.getChildIterator())
                collect (*child);
        };
        collect (*xml);
    }

    return values;
}

std::map<juce::String, double> parameterValuesInLv2State (const std::string& text)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding (text);
    return parameterValuesIn (block);
}

/** The IDs whose values are equal in both. */
juce::StringArray sameValues (const std::map<juce::String, double>& a, const std::map<juce::String, double>& b)
{
    juce::StringArray same;

    for (const auto& [id, value] : a)
        if (const auto found = b.find (id); found == b.end() || found->second == value)
            same.add (id);

    return same;
}

bool matches (const std::map<juce::String, double>& actual,
              const std::map<juce::String, double>& expected,
              juce::String& difference)
{
    for (const auto& [id, value] : expected)
    {
        const auto found = actual.find (id);

        if (found == actual.end() || std::abs (found->second - value) > 1.0e-4 * (1.0 + std::abs (value)))
        {
            difference = id + " is " + (found == actual.end() ? juce::String ("missing") : juce::String (found->second))
                         + ", the state has " + juce::String (value);
            return false;
        }
    }

    return true;
}

/** The LV2 host threads' calls under way while the host's UI thread waited for the host's lock
    (for longer than a millisecond: a shorter wait found it free), the longest of them and the one
    blocked longest: what the UI thread's waits met.
*/
struct CallsWhileTheUiThreadWaits
{
    CallsWhileTheUiThreadWaits (const std::vector<CallLog::Call>& log, std::thread::id uiThread)
    {
        // One thread's waits follow each other: sorted by start, and by end.
        std::vector<const CallLog::Call*> uiWaits;

        for (const auto& call : log)
            if (call.thread == uiThread && call.what == Lv2Library::lockWait
                && call.length() > std::chrono::milliseconds (1))
                uiWaits.push_back (&call);

        std::sort (uiWaits.begin(), uiWaits.end(), [] (const auto* a, const auto* b) { return a->start < b->start; });
        waits = uiWaits.size();

        for (const auto& call : log)
        {
            if (call.thread == uiThread || call.what == Lv2Library::lockWait)
                continue;

            // The last wait that began before the call ended is the only one it may overlap.
            const auto after =
                std::upper_bound (uiWaits.begin(), uiWaits.end(), call.end,
                                  [] (const auto& time, const auto* wait) { return time <= wait->start; });

            if (after == uiWaits.begin() || ! call.overlaps ((*std::prev (after))->start, (*std::prev (after))->end))
                continue;

            ++calls;

            if (! longest.has_value() || call.length() > longest->length())
                longest = call;

            if (! blockedLongest.has_value() || call.blocked > blockedLongest->blocked)
                blockedLongest = call;
        }
    }

    std::string describe() const
    {
        if (calls == 0)
            return "no host thread calls during " + std::to_string (waits)
                   + " waits of the UI thread for the host's lock";

        return std::to_string (calls) + " host thread calls during " + std::to_string (waits)
               + " waits of the UI thread for the host's lock, longest " + longest->what + " "
               + inMilliseconds (longest->length()) + ", blocked longest " + blockedLongest->what + " "
               + inMilliseconds (blockedLongest->blocked) + " of " + inMilliseconds (blockedLongest->length());
    }

    size_t waits = 0;
    int calls = 0;
    std::optional<CallLog::Call> longest, blockedLongest;
};

/** How long the host's UI thread, its editor open, stays blocked without idling it while the host
    threads go on: until this many of their calls have returned, or they are done.
*/
constexpr size_t callsWhileTheUiThreadIsBlocked = 8;

/** How long it may stay blocked, unless the host threads' calls come back first: ten times what
    that many took at the most under full load in the sanitizer build (an instantiate alone took
    up to 2 s in the optimised build on a machine loaded eightfold), and short enough for the
    watchdog. Calls that wait for the UI thread come back only after.
*/
constexpr auto uiThreadBlockLimit = std::chrono::milliseconds (20000);

/** The host threads' calls begun and returned while the UI thread was blocked, by kind: each
    kind's blocked time at the median.
*/
struct CallsWhileTheUiThreadIsBlocked
{
    CallsWhileTheUiThreadIsBlocked (const std::vector<CallLog::Call>& log,
                                    const std::vector<HostCallbackSleep>& blocks,
                                    std::thread::id uiThread)
    {
        std::map<std::string, std::vector<CallLog::Clock::duration>> blockedByKind;

        for (const auto& block : blocks)
        {
            notWoken += block.woken ? 0 : 1;

            for (const auto& call : log)
            {
                if (call.thread != uiThread && call.what != Lv2Library::lockWait && call.start >= block.start
                    && call.end <= block.end)
                {
                    blockedByKind[call.what].push_back (call.blocked);
                    ++count;
                }
            }
        }

        for (auto& [kind, blocked] : blockedByKind)
        {
            const auto middle = blocked.begin() + (std::ptrdiff_t) (blocked.size() / 2);
            std::nth_element (blocked.begin(), middle, blocked.end());
            medians += kind + " " + std::to_string (blocked.size()) + " calls, blocked " + inMilliseconds (*middle)
                       + " at the median; ";

            if (*middle >= typicalBlockWhileACallbackSleeps)
                blockedTooLong += (blockedTooLong.empty() ? "" : ", ") + kind;
        }
    }

    int count = 0, notWoken = 0;
    std::string medians, blockedTooLong;
};

//==============================================================================
class Lv2Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library.isLoaded()) << library.getError();
        ASSERT_EQ (library.parameters.size(), 44u);
        ASSERT_TRUE (CallLog::seesWaitsForAProcessor()) << "the kernel keeps no scheduler statistics of threads";

        // Two states that differ in every parameter.
        std::minstd_rand random (1);
        Lv2Instance instance (library);
        ASSERT_TRUE (instance.isValid());

        for (const auto position : { 0.2f, 0.8f })
        {
            instance.setEveryParameter (position, random);
            states.push_back (instance.saveState());
            expected.push_back (parameterValuesInLv2State (states.back()));
            ASSERT_GE (expected.back().size(), 44u) << states.back();
        }

        ASSERT_EQ (sameValues (expected[0], expected[1]), juce::StringArray()) << "the states share these values";
    }

    /** One instance's life on a host thread. */
    void liveOnce (std::minstd_rand& random, int cycle)
    {
        Lv2Instance instance (library);

        if (! instance.isValid())
        {
            failures.add ("cycle " + std::to_string (cycle) + ": the plug-in did not instantiate");
            return;
        }

        const auto play = [&] (juce::uint32 milliseconds) {
            std::uniform_int_distribution<size_t> pick (0, library.parameters.size() - 1);
            std::uniform_real_distribution<float> position (0.0f, 1.0f);
            const auto end = juce::Time::getMillisecondCounter() + milliseconds;

            do
            {
                std::vector<std::pair<LV2_URID, float>> changes;

                for (int i = 0; i < 4; ++i)
                {
                    const auto& parameter = library.parameters[pick (random)];
                    changes.emplace_back (parameter.urid,
                                          parameter.minimum
                                              + position (random) * (parameter.maximum - parameter.minimum));
                }

                instance.run (changes, random);

                if (! instance.lastOutputWasFinite())
                    failures.add ("cycle " + std::to_string (cycle) + ": the output was not finite");
            } while (juce::Time::getMillisecondCounter() < end);
        };

        play (randomPlayingTime (random));

        const auto which = random() % 2;

        if (! instance.restoreState (states[which]))
        {
            failures.add ("cycle " + std::to_string (cycle) + ": the state was refused");
            return;
        }

        juce::String difference;

        if (! matches (parameterValuesInLv2State (instance.saveState()), expected[which], difference))
            failures.add ("cycle " + std::to_string (cycle) + ": after the restore " + difference.toStdString());

        play (randomPlayingTime (random));
    }

    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    const HangWatchdog watchdog { [this] { return library.calls.getCallsUnderWay(); } };
    std::vector<std::string> states;
    std::vector<std::map<juce::String, double>> expected;
    FailureLog failures;
};

TEST_F (Lv2Lifecycle, InstancesComeAndGoOnHostThreadsWhileEditorsOpenAndClose)
{
    constexpr int cyclesPerThread = 60;

    // The host's UI thread meanwhile gives instances of its own an editor, idles it (which runs
    // the plug-in's messages there while an editor is open), restores a state and closes it again.
    gui::HostParentWindow parent;
    int editorsOpened = 0;
    std::minstd_rand random (99);
    std::vector<HostCallbackSleep> uiThreadBlocks;

    // The UI thread blocked with its editor open, not idling it, as a host's UI thread waiting for
    // something of its own is: the host threads' calls meanwhile must not wait for it. Once a block
    // lasted its limit, the calls waited for it, and the UI thread blocks no more.
    const auto blockTheUiThread = [&] (const std::function<bool()>& hostThreadsAreDone) {
        const auto returnedBefore = library.calls.count();
        const auto start = CallLog::Clock::now();
        const auto cameBack = pollUntil (
            [&] {
            return library.calls.count() >= returnedBefore + callsWhileTheUiThreadIsBlocked || hostThreadsAreDone();
            },
            uiThreadBlockLimit);
        uiThreadBlocks.push_back ({ start, CallLog::Clock::now(), cameBack });
    };

    // What the checks below need to have happened: the UI thread waited for the host's lock while a
    // host thread's call held it, and host threads' calls were made while it was blocked. The host
    // threads live more instances until both have.
    std::atomic<bool> waitedForACall { false }, blockedDuringCalls { false };
    const auto uiThread = std::this_thread::get_id();
    const auto noteWhatTheUiThreadMet = [&] {
        const auto log = library.calls.get();
        waitedForACall = CallsWhileTheUiThreadWaits (log, uiThread).calls > 0;
        blockedDuringCalls = CallsWhileTheUiThreadIsBlocked (log, uiThreadBlocks, uiThread).count > 0;
    };

    const auto cyclesDone = liveOnHostThreads (
        cyclesPerThread, 10, [this] (std::minstd_rand& hostsRandom, int cycle) { liveOnce (hostsRandom, cycle); },
        [&] (const std::function<bool()>& hostThreadsAreDone) {
        if (! parent.exists())
            return false;

        Lv2Instance instance (library);

        if (! instance.isValid() || ! instance.openEditor (parent.get()))
        {
            failures.add ("the editor did not open");
            return false;
        }

        ++editorsOpened;

        for (int i = 0; i < 20 && ! hostThreadsAreDone(); ++i)
        {
            instance.run ({}, random);
            instance.idleEditor();
            parent.drain();

            // Waiting for the host's lock, which a host thread's call holds, this thread is blocked
            // as a host's UI thread is, editor open or not: that call must not wait for it.
            if (i == 10 && ! instance.restoreState (states[(size_t) editorsOpened % 2]))
                failures.add ("the state was refused with the editor open");

            if (i == 15 && (uiThreadBlocks.empty() || uiThreadBlocks.back().woken))
                library.calls.time ("the UI thread blocked, its editor open",
                                    [&] { blockTheUiThread (hostThreadsAreDone); });
        }

        instance.closeEditor();
        noteWhatTheUiThreadMet();
        return true;
        },
        [&] { return ! waitedForACall || ! blockedDuringCalls; });

    failures.report();
    EXPECT_TRUE (parent.exists()) << "no display for the editors: run under ctest, or tests/gui/virtual-display run";

    EXPECT_GE (cyclesDone, hostThreads * cyclesPerThread);
    EXPECT_GT (editorsOpened, 0);

    // The UI thread's waits met host threads' calls, which returned (or the watchdog would have
    // ended the test).
    const CallsWhileTheUiThreadWaits figures (library.calls.get(), std::this_thread::get_id());
    ASSERT_GT (figures.calls, 0) << "the UI thread never waited for a host thread's call";
    RecordProperty ("callsWhileTheUiThreadWaits", figures.describe());
    std::printf ("%s\n", figures.describe().c_str());

    // Calls that wait for the blocked UI thread come back only after it; one that waits with a
    // patience is blocked for the patience.
    const CallsWhileTheUiThreadIsBlocked blocked (library.calls.get(), uiThreadBlocks, std::this_thread::get_id());
    std::printf ("%zu blocks of the UI thread, %d host thread calls during them: %s\n", uiThreadBlocks.size(),
                 blocked.count, blocked.medians.c_str());
    ASSERT_GT (blocked.count, 0) << "no host thread's call was made while the UI thread was blocked";
    EXPECT_EQ (blocked.notWoken, 0)
        << "times the host threads' calls did not come back while the UI thread was blocked "
        << "for " << uiThreadBlockLimit.count() << " ms: they waited for it";
    EXPECT_EQ (blocked.blockedTooLong, "")
        << "calls that waited for another thread while the UI thread was blocked: " << blocked.medians
        << "(the limit at the median is " << inMilliseconds (typicalBlockWhileACallbackSleeps) << ")";
}

//==============================================================================
/** JUCE's VST3 hosting calls the plug-in as VST3 hosts do: instances are made, prepared,
    restored, given an editor and destroyed on the host's UI thread (this test's main thread,
    which runs the message loop), and played on the host threads.
*/
class Vst3Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        calls.during ("findAllTypesForFile", [&] { format.findAllTypesForFile (found, ZORCH2_VST3_PATH); });
        ASSERT_EQ (found.size(), 1);
        description = *found[0];

        // Two states that differ in every parameter, and the values each gives.
        auto reference = calls.during ("loadPlugin",
                                       [&] { return loadPlugin (format, ZORCH2_VST3_PATH, sampleRate, maximumBlock); });
        ASSERT_NE (reference, nullptr);
        calls.during ("prepareToPlay", [&] { reference->prepareToPlay (sampleRate, maximumBlock); });
        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;

        for (const auto value : { 0.2f, 0.8f })
        {
            for (auto* parameter : reference->getParameters())
                if (parameter != reference->getBypassParameter())
                    calls.during ("setValue", [&] { parameter->setValue (value); });

            buffer.clear();
            calls.during ("processBlock", [&] { reference->processBlock (buffer, midi); });
            states.emplace_back();
            calls.during ("getStateInformation", [&] { reference->getStateInformation (states.back()); });
        }

        for (const auto& state : states)
        {
            calls.during ("setStateInformation",
                          [&] { reference->setStateInformation (state.getData(), (int) state.getSize()); });
            expected.push_back (hostedValuesOf (*reference));
        }

        calls.during ("releaseResources", [&] { reference->releaseResources(); });
        calls.during ("the instance's destructor", [&] { reference.reset(); });
        ASSERT_EQ (expected[0].size(), 44u);
        ASSERT_EQ (sameValues (expected[0], expected[1]), juce::StringArray()) << "the states share these values";
    }

    std::map<juce::String, double> hostedValuesOf (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, double> values;

        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter())
                values[parameter->getName (100)] = parameter->getValue();

        return values;
    }

    /** Runs a function on the host's UI thread and waits for it: a call under way, which the
        watchdog names when the UI thread never gets to it.
    */
    template <typename Function>
    void onUiThread (const char* what, Function&& function)
    {
        calls.during (std::string ("waiting for the UI thread to make ") + what, [&] {
            juce::MessageManager::getInstance()->callFunctionOnMessageThread (
                [] (void* context) -> void* {
                    (*static_cast<Function*> (context))();
                    return nullptr;
                },
                &function);
        });
    }

    /** One instance's life, driven from a host thread. */
    void liveOnce (std::minstd_rand& random, int cycle)
    {
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;

        onUiThread ("an instance", [&] {
            instance = calls.time ("createInstanceFromDescription", [&] {
                return format.createInstanceFromDescription (description, sampleRate, maximumBlock, error);
            });

            if (instance != nullptr)
                calls.time ("prepareToPlay", [&] { instance->prepareToPlay (sampleRate, maximumBlock); });
        });

        if (instance == nullptr)
        {
            failures.add ("cycle " + std::to_string (cycle) + ": " + error.toStdString());
            return;
        }

        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const auto& parameters = instance->getParameters();

        const auto playOne = [&] (bool automate) {
            for (int i = 0; automate && i < 4; ++i)
                parameters[(int) (random() % (unsigned) parameters.size())]->setValue (noise (random) + 0.5f);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < maximumBlock; ++i)
                    buffer.setSample (channel, i, noise (random));

            instance->processBlock (buffer, midi);
        };

        for (const auto end = juce::Time::getMillisecondCounter() + randomPlayingTime (random);
             juce::Time::getMillisecondCounter() < end;)
            playOne (true);

        // The UI thread restores a state while this thread plays on, without automation, which
        // would rightly change what the state set. The first block takes the changes still queued.
        playOne (false);
        const auto which = random() % 2;
        auto restored = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([&, restored] {
            calls.time ("setStateInformation", [&] {
                instance->setStateInformation (states[which].getData(), (int) states[which].getSize());
            });
            restored->store (true);
        });

        if (! pollUntil ([&] { return restored->load(); }, std::chrono::seconds (20), [&] { playOne (false); }))
        {
            failures.add ("cycle " + std::to_string (cycle) + ": the state was not restored within 20 s");

            // The instance must outlive the call. The wait sleeps, so that the watchdog sees it
            // blocked and names it within its limit: a thread that yields counts as running, named
            // only after the limit of a call that runs.
            calls.during ("waiting for the UI thread's setStateInformation to return", [&] {
                while (! pollUntil ([&] { return restored->load(); }, HangWatchdog::runningLimit))
                {}
            });
        }

        juce::String difference;

        if (! matches (hostedValuesOf (*instance), expected[which], difference))
            failures.add ("cycle " + std::to_string (cycle) + ": after the restore " + difference.toStdString());

        for (const auto end = juce::Time::getMillisecondCounter() + randomPlayingTime (random);
             juce::Time::getMillisecondCounter() < end;)
            playOne (true);

        onUiThread ("the instance's end", [&] {
            calls.time ("releaseResources", [&] { instance->releaseResources(); });
            calls.time ("the instance's destructor", [&] { instance.reset(); });
        });
    }

    /** Host threads live their instances' lives while the UI thread runs `betweenMessages`
        between its messages; returns the number of cycles done.
    */
    int runHostThreads (int cyclesEach, const std::function<void()>& betweenMessages)
    {
        const auto cyclesDone = liveOnHostThreads (
            cyclesEach, 20, [this] (std::minstd_rand& random, int cycle) { liveOnce (random, cycle); },
            [&] (const std::function<bool()>&) {
            betweenMessages();
            pollUntil (calls.eachStep ("a turn of the host's message loop", [] { return false; }),
                       std::chrono::milliseconds (2), serveMessageLoop);
            return true;
            });

        failures.report();
        return cyclesDone;
    }

    /** An instance of the UI thread's own; a failure to make one is noted. */
    std::unique_ptr<juce::AudioPluginInstance> createOnTheUiThread()
    {
        juce::String error;
        auto instance = calls.time ("createInstanceFromDescription", [&] {
            return format.createInstanceFromDescription (description, sampleRate, maximumBlock, error);
        });

        if (instance == nullptr)
            failures.add ("the UI thread's instance: " + error.toStdString());

        return instance;
    }

    /** An instance of the UI thread's own and its editor, which `use` gets, then both destroyed. */
    void withAnEditorOnTheUiThread (const std::function<void (juce::AudioProcessorEditor&)>& use)
    {
        auto instance = createOnTheUiThread();

        if (instance == nullptr)
            return;

        std::unique_ptr<juce::AudioProcessorEditor> editor (
            calls.time ("createEditorIfNeeded", [&] { return instance->createEditorIfNeeded(); }));

        if (editor == nullptr)
            failures.add ("the plug-in gave no editor");
        else
            use (*editor);

        calls.time ("the editor's destructor", [&] { editor.reset(); });
        calls.time ("the instance's destructor", [&] { instance.reset(); });
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int maximumBlock = 256;
    static constexpr int cyclesPerThread = 30;

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::vector<juce::MemoryBlock> states;
    std::vector<std::map<juce::String, double>> expected;
    FailureLog failures;
    CallLog calls;
    const HangWatchdog watchdog { [this] { return calls.getCallsUnderWay(); } };
};

TEST_F (Vst3Lifecycle, InstancesComeAndGoBeforeTheHostsRunLoopIsAttached)
{
    // The UI thread asks instances of its own for their editor's view, and lets it go again
    // without attaching it: the plug-in's messages stay on its own thread.
    int views = 0;

    const auto cycles = runHostThreads (
        cyclesPerThread, [&] { withAnEditorOnTheUiThread ([&] (juce::AudioProcessorEditor&) { ++views; }); });

    EXPECT_EQ (cycles, hostThreads * cyclesPerThread);
    EXPECT_GT (views, 0);
}

TEST_F (Vst3Lifecycle, InstancesComeAndGoAfterAnEditorAttachedTheHostsRunLoop)
{
    // An editor in a window attaches the host's run loop: from then on the plug-in's messages
    // run on the host's UI thread. Other editors open and close meanwhile.
    auto resident =
        calls.during ("loadPlugin", [&] { return loadPlugin (format, ZORCH2_VST3_PATH, sampleRate, maximumBlock); });
    ASSERT_NE (resident, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> residentEditor (
        calls.during ("createEditorIfNeeded", [&] { return resident->createEditorIfNeeded(); }));
    ASSERT_NE (residentEditor, nullptr);
    {
        auto residentWindow = calls.during ("an editor's window shown", [&] {
            return std::make_unique<gui::TestWindow> (*residentEditor, "Resident");
        });
        const gui::XDisplay display;
        ASSERT_TRUE (pollUntil (
            calls.eachStep ("a turn of the host's message loop", [&] { return residentWindow->showsNow (display); }),
            messageLoopDeadline, serveMessageLoop));

        int shown = 0;

        const auto cycles = runHostThreads (cyclesPerThread, [&] {
            withAnEditorOnTheUiThread ([&] (juce::AudioProcessorEditor& editor) {
                // Each turn of the message loop while the window comes up is a call of its own.
                auto window = calls.time ("an editor's window shown",
                                          [&] { return std::make_unique<gui::TestWindow> (editor, "Cycle"); });

                if (pollUntil (calls.eachStep ("a turn of the host's message loop",
                                               [&] { return window->showsNow (display); }),
                               messageLoopDeadline, serveMessageLoop))
                    ++shown;
                else
                    failures.add ("an editor's window did not show");

                calls.time ("an editor's window closed", [&] { window.reset(); });
            });
        });

        EXPECT_EQ (cycles, hostThreads * cyclesPerThread);
        EXPECT_GT (shown, 0);
        calls.during ("an editor's window closed", [&] { residentWindow.reset(); });
    }

    calls.during ("the editor's destructor", [&] { residentEditor.reset(); });
    calls.during ("the instance's destructor", [&] { resident.reset(); });
}

} // namespace

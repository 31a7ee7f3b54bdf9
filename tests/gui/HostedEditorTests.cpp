// The built VST3's editor as a host shows it: opened through JUCE's hosting in a host window
// on the virtual display, and driven with real X input. Each call into the plug-in and each turn of
// the host's message loop (which runs the plug-in's messages) is watched: one that hangs is named
// (HangWatchdog).

#include "EditorHeaderPlaces.h"
#include "HangWatchdog.h"
#include "HostedPlugin.h"
#include "PluginWindowCover.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
/** What the host hears from the plug-in about its parameters, in order. */
struct ParameterRecorder : juce::AudioProcessorListener
{
    enum Kind
    {
        begin,
        change,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        add ({ change, index, value });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add ({ begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        add ({ end, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Event> eventsFor (int index) const
    {
        const std::scoped_lock lock (mutex);
        std::vector<Event> found;
        std::copy_if (events.begin(), events.end(), std::back_inserter (found),
                      [index] (const Event& e) { return e.index == index; });
        return found;
    }

private:
    void add (Event event)
    {
        const std::scoped_lock lock (mutex);
        events.push_back (event);
    }

    mutable std::mutex mutex;
    std::vector<Event> events;
};

juce::AudioBuffer<float> renderSine (juce::AudioPluginInstance& plugin, CallsUnderWay& calls)
{
    juce::AudioBuffer<float> buffer (2, 8192);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.3f * std::sin ((float) i * 0.031f));

    calls.during ("reset", [&] { plugin.reset(); });

    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
        calls.during ("processBlock", [&] { plugin.processBlock (block, midi); });
    }

    return buffer;
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = calls.during ("loadPlugin", [&] { return loadPlugin (format, ZORCH2_VST3_PATH); });
        ASSERT_NE (plugin, nullptr);
        calls.during ("setPlayConfigDetails", [&] { plugin->setPlayConfigDetails (2, 2, 48000.0, 512); });
        calls.during ("prepareToPlay", [&] { plugin->prepareToPlay (48000.0, 512); });
    }

    void TearDown() override
    {
        calls.during ("the editor's window closed", [&] { shownWindow.reset(); });
        calls.during ("the editor's destructor", [&] { shownEditor.reset(); });

        if (plugin != nullptr)
        {
            calls.during ("releaseResources", [&] { plugin->releaseResources(); });
            calls.during ("the instance's destructor", [&] { plugin.reset(); });
        }
    }

    /** A turn of the host's message loop, a call under way of its own. */
    const std::function<void()> hostLoopTurn = [this] {
        calls.during ("a turn of the host's message loop", serveMessageLoop);
    };

    /** Shows the editor in a host window, and waits until it shows (TestWindow::waitUntilShowing). */
    std::unique_ptr<TestWindow> show (juce::AudioProcessorEditor& editor)
    {
        auto window =
            calls.during ("the editor's window shown", [&] { return std::make_unique<TestWindow> (editor, "Host"); });
        const XDisplay display;

        if (pollUntil ([&] { return window->showsNow (display); }, messageLoopDeadline, hostLoopTurn))
            return window;

        calls.during ("the editor's window closed", [&] { window.reset(); });
        return nullptr;
    }

    std::unique_ptr<juce::AudioProcessorEditor> createEditor()
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (
            calls.during ("createEditorIfNeeded", [&] { return plugin->createEditorIfNeeded(); }));
    }

    /** Shows the plug-in's editor in a host window and waits until the plug-in's own window, inside
        the host's, covers the drive knob's place, so that the X server hands presses there to it.
    */
    void showEditorWithTheKnobReachable()
    {
        shownEditor = createEditor();
        ASSERT_NE (shownEditor, nullptr);
        shownWindow = show (*shownEditor);
        ASSERT_NE (shownWindow, nullptr) << "the editor's window did not show";

        knob = shownWindow->toScreen (*shownEditor, driveKnobCentre (shownEditor->getLocalBounds()));
        const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) shownWindow->getPeer()->getNativeHandle();
        const XDisplay display;
        ASSERT_TRUE (waitUntilThePlugInsWindowCovers (
            display, hostWindow, [&] (juce::Point<int>) { return std::vector { knob }; }, messageLoopDeadline,
            hostLoopTurn))
            << "the plug-in's window did not show";
    }

    CallsUnderWay calls;
    const HangWatchdog watchdog { { &calls } };
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> shownEditor;
    std::unique_ptr<TestWindow> shownWindow;
    juce::Point<int> knob; ///< the drive knob's centre on the screen
};
} // namespace

TEST_F (HostedEditor, DraggingTheDriveKnobUpIsOneHostGestureThatRaisesDriveAndChangesTheSound)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";

    auto* drive = findVst3Parameter (*plugin, "drive");
    ASSERT_NE (drive, nullptr);
    calls.during ("setValueNotifyingHost", [&] { drive->setValueNotifyingHost (0.2f); });
    const auto startValue = drive->getValue();
    const auto before = renderSine (*plugin, calls);

    ASSERT_NO_FATAL_FAILURE (showEditorWithTheKnobReachable());

    ParameterRecorder recorder;
    plugin->addListener (&recorder);
    const auto index = drive->getParameterIndex();

    // The input driver serves the message loop between the drag's steps: a scope of its own, the
    // pointer's few short waits in it.
    calls.during ("a drag of the drive knob", [&] { input.drag (knob, knob.translated (0, -60)); });

    const auto gestureEnded = [&] {
        const auto events = recorder.eventsFor (index);
        return ! events.empty() && events.back().kind == ParameterRecorder::end;
    };
    const auto ended = pollUntil (gestureEnded, messageLoopDeadline, hostLoopTurn);
    plugin->removeListener (&recorder);
    ASSERT_TRUE (ended) << "no complete gesture on drive";

    const auto events = recorder.eventsFor (index);
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().kind, ParameterRecorder::begin);
    EXPECT_EQ (events.back().kind, ParameterRecorder::end);

    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ (events[i].kind, ParameterRecorder::change) << "event " << i;

    const auto lastValue = events[events.size() - 2].value;
    EXPECT_GT (lastValue, startValue + 0.01f) << "dragging up raises drive";
    EXPECT_FLOAT_EQ (drive->getValue(), lastValue);

    const auto after = renderSine (*plugin, calls);
    float difference = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < after.getNumSamples(); ++i)
            difference =
                juce::jmax (difference, std::abs (after.getSample (channel, i) - before.getSample (channel, i)));

    EXPECT_GT (difference, 1.0e-3f) << "the sound follows the new drive";
}

// JUCE's hosting answers a performEdit by writing the value back to the controller when the
// controller's value differs, as it does in a fast drag: the controller already holds the drag's
// last value. Each drag's press and 40 motions reach the plug-in in one turn of its message loop
// (the host's, here), and the release once the host has heard the drag; the host and the
// plug-in's saved state (loaded into a second instance) must end where the mouse let go: the knob
// takes 125 pixels for its whole range.
TEST_F (HostedEditor, TwentyFastDragsEachEndWhereTheMouseLetGo)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";

    auto* drive = findVst3Parameter (*plugin, "drive");
    ASSERT_NE (drive, nullptr);
    auto second = calls.during ("loadPlugin", [&] { return loadPlugin (format, ZORCH2_VST3_PATH); });
    ASSERT_NE (second, nullptr);
    auto* keptDrive = findVst3Parameter (*second, "drive");
    ASSERT_NE (keptDrive, nullptr);

    ASSERT_NO_FATAL_FAILURE (showEditorWithTheKnobReachable());

    ParameterRecorder recorder;
    plugin->addListener (&recorder);
    const auto index = drive->getParameterIndex();
    const auto gesturesEnded = [&] {
        const auto events = recorder.eventsFor (index);
        return std::count_if (events.begin(), events.end(),
                              [] (const auto& e) { return e.kind == ParameterRecorder::end; });
    };

    constexpr int drags = 20;
    int rightInTheHost = 0, rightInTheState = 0;

    for (int i = 0; i < drags; ++i)
    {
        const auto pixelsUp = i % 2 == 0 ? 50 : -50;
        const auto expected = juce::jlimit (0.0f, 1.0f, drive->getValue() + (float) pixelsUp / 125.0f);
        const auto endedBefore = gesturesEnded();

        // Let go once the first of the drag's values has reached the host, as a user lets go
        // after a flick.
        const auto before = drive->getValue();
        input.pressAndMoveWithoutDispatching (knob, knob.translated (0, -pixelsUp), 40);
        ASSERT_TRUE (pollUntil ([&] { return drive->getValue() != before; }, messageLoopDeadline, hostLoopTurn)) << "drag " << i << " made no edit";
        input.releaseWithoutDispatching();
        ASSERT_TRUE (pollUntil ([&] { return gesturesEnded() > endedBefore; }, messageLoopDeadline, hostLoopTurn)) << "drag " << i << " made no gesture";

        const auto inTheHost = drive->getValue();
        juce::MemoryBlock state;
        calls.during ("getStateInformation", [&] { plugin->getStateInformation (state); });
        calls.during ("setStateInformation",
                      [&] { second->setStateInformation (state.getData(), (int) state.getSize()); });
        const auto kept = [&] { return keptDrive->getValue(); };
        pollUntil ([&] { return std::abs (kept() - expected) < 0.005f || std::abs (kept() - inTheHost) < 0.005f; }, messageLoopDeadline, hostLoopTurn);

        EXPECT_NEAR (inTheHost, expected, 0.005f) << "drag " << i << ": the host ends elsewhere than the mouse";
        EXPECT_NEAR (kept(), expected, 0.005f) << "drag " << i << ": the plug-in's saved state ends elsewhere";
        rightInTheHost += std::abs (inTheHost - expected) < 0.005f ? 1 : 0;
        rightInTheState += std::abs (kept() - expected) < 0.005f ? 1 : 0;
    }

    plugin->removeListener (&recorder);
    std::printf ("%d of %d fast drags ended where the mouse let go in the host, %d in the plug-in's saved state\n",
                 rightInTheHost, drags, rightInTheState);
    calls.during ("the second instance's destructor", [&] { second.reset(); });
}

TEST_F (HostedEditor, ClosingAndReopeningTheEditorFiftyTimesWhileAudioRuns)
{
    /** Processes blocks on a thread of its own until it goes. */
    struct AudioThread
    {
        AudioThread (juce::AudioPluginInstance& pluginToRun, CallsUnderWay& callsToNote)
            : plugin (pluginToRun),
              calls (callsToNote),
              thread ([this] { run(); })
        {}

        ~AudioThread()
        {
            stop = true;
            thread.join();
        }

        void run()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (channel, i, 0.2f * std::sin ((float) (i + blocks.load()) * 0.05f));

                calls.during ("processBlock", [&] { plugin.processBlock (buffer, midi); });

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            outputFinite = false;

                ++blocks;
                std::this_thread::yield();
            }
        }

        juce::AudioPluginInstance& plugin;
        CallsUnderWay& calls;
        std::atomic<bool> stop { false }, outputFinite { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    AudioThread audio (*plugin, calls);

    for (int round = 0; round < 50; ++round)
    {
        auto editor = createEditor();
        ASSERT_NE (editor, nullptr) << "round " << round;
        auto window = show (*editor);
        ASSERT_NE (window, nullptr) << "round " << round << ": the editor's window did not show";
        calls.during ("the editor's window closed", [&] { window.reset(); });
        calls.during ("the editor's destructor", [&] { editor.reset(); });
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    EXPECT_TRUE (pollUntil ([&] { return audio.blocks.load() > 0; }, messageLoopDeadline, hostLoopTurn)) << "no audio ran";
    EXPECT_TRUE (audio.outputFinite.load());
}

TEST_F (HostedEditor, AViewAskedForButNeverShownComesAndGoesAndTheNextOneShows)
{
    // As plug-in validators do: the view is made and released without ever being attached to a
    // window, so the plug-in builds its whole editor on the host's thread while its own message
    // thread still runs.
    for (int round = 0; round < 3; ++round)
    {
        auto editor = createEditor();
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_FALSE (editor->getLocalBounds().isEmpty()) << "round " << round;
        calls.during ("the editor's destructor", [&] { editor.reset(); });
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    shownEditor = createEditor();
    ASSERT_NE (shownEditor, nullptr);
    shownWindow = show (*shownEditor);
    EXPECT_NE (shownWindow, nullptr) << "the editor's window did not show";
}

// The built VST3's editor as a host shows it: opened through JUCE's hosting in a host window
// on the virtual display, and driven with real X input.

#include "HostedPlugin.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
/** Where the drive knob is in an editor of the given size: the control's design rectangle,
    scaled, with the rotary knob in its upper 70 % (the label takes the bottom 30 %).
*/
juce::Point<int> driveKnobCentre (juce::Rectangle<int> editorArea)
{
    constexpr float designWidth = 3114.0f, designHeight = 1226.0f;
    const juce::Rectangle<float> control { 85.0f, 251.0f, 400.0f, 400.0f };

    const auto scaleX = (float) editorArea.getWidth() / designWidth;
    const auto scaleY = (float) editorArea.getHeight() / designHeight;
    const auto knob = control.withHeight (control.getHeight() * 0.7f);

    return editorArea.getPosition()
           + juce::Point<float> (knob.getCentreX() * scaleX, knob.getCentreY() * scaleY).roundToInt();
}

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

juce::AudioBuffer<float> renderSine (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 8192);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.3f * std::sin ((float) i * 0.031f));

    plugin.reset();
    renderInBlocks (plugin, buffer, 512);
    return buffer;
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin (format, ZORCH2_VST3_PATH);
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedEditor, DraggingTheDriveKnobUpIsOneHostGestureThatRaisesDriveAndChangesTheSound)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";

    auto* drive = findVst3Parameter (*plugin, "drive");
    ASSERT_NE (drive, nullptr);
    drive->setValueNotifyingHost (0.2f);
    const auto startValue = drive->getValue();
    const auto before = renderSine (*plugin);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    TestWindow window (*editor, "Host");
    ASSERT_TRUE (window.waitUntilShowing());

    // The plug-in draws into a window of its own inside the host's: wait until it covers the
    // knob's place, so that the X server hands the press to it.
    const auto knob = window.toScreen (*editor, driveKnobCentre (editor->getLocalBounds()));
    const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const XDisplay display;
    ASSERT_TRUE (waitUntil ([&] { return display.showsPluginWindowAt (knob, hostWindow); }))
        << "the plug-in's window did not show";

    ParameterRecorder recorder;
    plugin->addListener (&recorder);
    const auto index = drive->getParameterIndex();

    input.drag (knob, knob.translated (0, -60));

    const auto gestureEnded = [&] {
        const auto events = recorder.eventsFor (index);
        return ! events.empty() && events.back().kind == ParameterRecorder::end;
    };
    const auto ended = waitUntil (gestureEnded);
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

    const auto after = renderSine (*plugin);
    float difference = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < after.getNumSamples(); ++i)
            difference =
                juce::jmax (difference, std::abs (after.getSample (channel, i) - before.getSample (channel, i)));

    EXPECT_GT (difference, 1.0e-3f) << "the sound follows the new drive";
}

TEST_F (HostedEditor, ClosingAndReopeningTheEditorFiftyTimesWhileAudioRuns)
{
    /** Processes blocks on a thread of its own until it goes. */
    struct AudioThread
    {
        explicit AudioThread (juce::AudioPluginInstance& pluginToRun)
            : plugin (pluginToRun),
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

                plugin.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            outputFinite = false;

                ++blocks;
                std::this_thread::yield();
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> stop { false }, outputFinite { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    AudioThread audio (*plugin);

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;

        {
            TestWindow window (*editor, "Host");
            ASSERT_TRUE (window.waitUntilShowing()) << "round " << round;
        }

        editor.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    EXPECT_TRUE (waitUntil ([&] { return audio.blocks.load() > 0; })) << "no audio ran";
    EXPECT_TRUE (audio.outputFinite.load());
}

TEST_F (HostedEditor, AViewAskedForButNeverShownComesAndGoesAndTheNextOneShows)
{
    // As plug-in validators do: the view is made and released without ever being attached to a
    // window, so the plug-in builds its whole editor on the host's thread while its own message
    // thread still runs.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_FALSE (editor->getLocalBounds().isEmpty()) << "round " << round;
        editor.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    TestWindow window (*editor, "Host");
    EXPECT_TRUE (window.waitUntilShowing());
}

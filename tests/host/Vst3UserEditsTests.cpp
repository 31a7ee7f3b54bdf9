// A user's edits in the built VST3's editor reach the host whole, whatever the host does with a
// performEdit, and the host and the plug-in keep the last value the user set. The host talks to
// the VST3 interfaces directly and answers each performEdit in one of three ways:
// - it writes the value back to the controller at once when the controller's value differs, as
//   JUCE's own VST3 hosting does (VST3HostContext::performEdit); in a fast drag it always differs,
//   as the controller already holds the drag's last value;
// - it writes back later, from its UI thread, the value it then holds (the last it received), as
//   hosts that update their controls there do;
// - it writes nothing back.
// Each with a frame that offers no run loop (the plug-in runs its editor on its own thread) and
// with the host's run loop, served by the host's UI thread (the test's thread).
//
// The user acts with real X input (XTest) on the editor, slowly and in bursts that the plug-in
// takes in one turn of its message loop: a drag of the drive knob, wheel turns on it, a value
// typed into its text box (the digits and Enter in one burst, or key by key, each once the box
// shows it), the next-preset arrow, A/B, undo and redo, randomise. After each action, once every
// gesture has ended and the host has written back what it had to, the host's own copy of every
// parameter the action touched and the value the plug-in keeps (its saved state, loaded into a
// second instance) must both be the last value the user set. A drag's is known from its length
// (the knob takes 125 pixels for the whole range), a typed value from its digits; a burst of
// wheel turns, arrows or A/B and undo/redo clicks must bring the host as many edits as the same
// clicks made one at a time from the same start, and end where they ended. Randomise's values
// are unknown; the host's and the plug-in's must agree. The host's own writes must take effect
// in the controller and the plug-in's state when no edit of the user's is on its way. A plug-in
// that loses an edit leaves the host short of the user's values: it fails once they have not
// come by the deadline (editSettleDeadline). Each call into the plug-in, the run loop's handlers
// among them, is watched: one that hangs is named (HangWatchdog).

#include "EditorHeaderPlaces.h"
#include "HangWatchdog.h"
#include "HostRunLoop.h"
#include "HostWriteBack.h"
#include "PluginWindowCover.h"
#include "PollUntil.h"
#include "ProcessorTestSupport.h"
#include "UserBankPresets.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"
#include "Vst3TestOwned.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include "editor/PluginAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vn::test;

namespace
{
using EditClock = std::chrono::steady_clock;

// The drive knob takes this many pixels of a vertical drag for its whole range.
constexpr double pixelsForWholeRange = 125.0;

/** The host's side of the plug-in's calls: its own copy of every value, kept from the
    performEdits and from its own writes, written back as the case says. Its calls into the
    controller are noted as under way.
*/
class WritingBackHost final : public TestOwned<Vst::IComponentHandler>
{
public:
    WritingBackHost (WriteBack writesBackToUse, Vst::IEditController& controllerToUse, CallsUnderWay& callsToNote)
        : writesBack (writesBackToUse),
          controller (controllerToUse),
          calls (callsToNote)
    {}

    Vst::ParamValue inController (Vst::ParamID id) const
    {
        return calls.during ("getParamNormalized", [&] { return controller.getParamNormalized (id); });
    }

    void setInController (Vst::ParamID id, Vst::ParamValue value)
    {
        calls.during ("setParamNormalized", [&] { return controller.setParamNormalized (id, value); });
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        ++begun;
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        {
            const std::scoped_lock lock (mutex);
            values[id] = value;
            heard.insert (id);
            ++performed;

            if (writesBack == WriteBack::later)
                toWriteBack.insert (id);
        }

        // As JUCE's hosting does, comparing with the value as a float.
        if (writesBack == WriteBack::atOnce && inController (id) != (float) value)
            setInController (id, value);

        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        {
            const std::scoped_lock lock (mutex);
            ++endedOf[id];
        }

        ++ended;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            readEveryValue();

        return kResultOk;
    }

    /** As a host reads a new instance's values. */
    void readEveryValue()
    {
        const std::scoped_lock lock (mutex);

        const auto count = calls.during ("getParameterCount", [&] { return controller.getParameterCount(); });

        for (int32 i = 0; i < count; ++i)
            if (Vst::ParameterInfo info {};
                calls.during ("getParameterInfo", [&] { return controller.getParameterInfo (i, info); }) == kResultOk)
                values[info.id] = inController (info.id);
    }

    /** The host's own write of a value (automation, its own control). */
    void write (Vst::ParamID id, Vst::ParamValue value)
    {
        {
            const std::scoped_lock lock (mutex);
            values[id] = value;
        }

        setInController (id, value);
    }

    /** On the UI thread: the parameters whose performEdit this host writes back later. */
    void writeBack()
    {
        std::set<Vst::ParamID> now;

        {
            const std::scoped_lock lock (mutex);
            now.swap (toWriteBack);
        }

        // As a host writes its control back: the value it has now, the last it received.
        for (const auto id : now)
            setInController (id, valueOf (id));
    }

    bool hasWrittenBackAll() const
    {
        const std::scoped_lock lock (mutex);
        return toWriteBack.empty();
    }

    Vst::ParamValue valueOf (Vst::ParamID id) const
    {
        const std::scoped_lock lock (mutex);
        const auto found = values.find (id);
        return found != values.end() ? found->second : -1.0;
    }

    /** The parameters whose performEdit the host heard since the last call. */
    std::set<Vst::ParamID> takeHeard()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (heard, {});
    }

    /** The gestures ended so far, parameter by parameter. */
    std::map<Vst::ParamID, int> endedGestures() const
    {
        const std::scoped_lock lock (mutex);
        return endedOf;
    }

    std::atomic<int> begun { 0 }, ended { 0 }, performed { 0 };

private:
    const WriteBack writesBack;
    Vst::IEditController& controller;
    CallsUnderWay& calls;
    mutable std::mutex mutex;
    std::map<Vst::ParamID, Vst::ParamValue> values;
    std::set<Vst::ParamID> heard;
    std::set<Vst::ParamID> toWriteBack;
    std::map<Vst::ParamID, int> endedOf;
};

/** Where the wet fader's middle is in the product's editor of the given size: its own layout,
    made in this process.
*/
juce::Point<int> wetFaderCentre (juce::Rectangle<int> editorArea)
{
    const auto processor = makeProcessor();
    const std::unique_ptr<vn::Zorch2::PluginAudioProcessorEditor> editor (
        dynamic_cast<vn::Zorch2::PluginAudioProcessorEditor*> (processor->createEditor()));
    editor->setSize (editorArea.getWidth(), editorArea.getHeight());
    auto& fader = editor->mainComponent.dryWetPanel.wetSlider.getSlider();
    return editorArea.getPosition() + editor->getLocalArea (&fader, fader.getLocalBounds()).getCentre();
}

struct UserEditsCase
{
    const char* name;
    WriteBack writeBack;
    bool withRunLoop;
};

using Values = std::map<Vst::ParamID, Vst::ParamValue>;

class Vst3UserEdits : public testing::TestWithParam<UserEditsCase>
{
protected:
    void SetUp() override
    {
        presetFiles = writeUserBankPresets ("User edits", { { 0.12f, 0.2f }, { 0.47f, 0.5f }, { 0.91f, 0.8f } });
        module = std::make_unique<Vst3Module> (juce::File (ZORCH2_VST3_PATH), &calls);
        instance = std::make_unique<Vst3Instance> (*module, &hostApplication);
        ASSERT_TRUE (instance->problem.isEmpty()) << instance->problem;
        controller = instance->controller;
        driveId = findParameterTitled (*controller, "Drive", &calls);
        ASSERT_NE (driveId, Vst::kNoParamId);
        const auto count = calls.during ("getParameterCount", [&] { return controller->getParameterCount(); });

        for (int32 i = 0; i < count; ++i)
            if (Vst::ParameterInfo info {}; calls.during ("getParameterInfo", [&] {
                    return controller->getParameterInfo (i, info);
                }) == kResultOk && (info.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
                parameterIds.push_back (info.id);

        host = std::make_unique<WritingBackHost> (GetParam().writeBack, *controller, calls);
        host->readEveryValue();
        ASSERT_EQ (calls.during ("setComponentHandler", [&] { return controller->setComponentHandler (host.get()); }),
                   kResultOk);

        view = std::make_unique<Vst3EditorView> (*controller, GetParam().withRunLoop ? &runLoop : nullptr, nullptr,
                                                 nullptr, &calls);
        ASSERT_TRUE (view->problem.isEmpty()) << view->problem;
        ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

        // Real input reaches the plug-in once its own window covers the places aimed at, wherever
        // the window manager put the host's window.
        const gui::XDisplay display;
        ASSERT_TRUE (gui::waitUntilThePlugInsWindowCovers (
            display, view->getHostWindow(),
            [&] (juce::Point<int> topLeft) {
            editorTopLeft = topLeft;
            return std::vector { place (gui::driveKnobCentre), place (gui::nextPresetArrowCentre) };
            },
            editSettleDeadline, serveTurn))
            << "the plug-in's window did not show";
    }

    void TearDown() override
    {
        view.reset();

        if (controller != nullptr)
            calls.during ("setComponentHandler (nullptr)", [&] { return controller->setComponentHandler (nullptr); });

        instance.reset();
        module.reset();

        for (const auto& file : presetFiles)
            file.deleteFile();
    }

    juce::Point<int> place (juce::Point<int> (*centreIn) (juce::Rectangle<int>)) const
    {
        return editorTopLeft + centreIn (view->getViewArea());
    }

    /** One turn of the host's UI thread: its run loop (when the plug-in has it) and the values it
        writes back.
    */
    void serve()
    {
        if (GetParam().withRunLoop)
            runLoop.runFor (std::chrono::milliseconds (5));
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        host->writeBack();
        view->drainHostWindow();
    }

    const std::function<void()> serveTurn = [this] { serve(); };

    /** Serves until the action's edits have reached the host and it has written back what it had
        to: every gesture begun has ended, and the host's copy of every parameter is the
        controller's. False when that did not happen by the deadline.
    */
    bool settle()
    {
        if (! pollUntil ([&] { return isSettled(); }, editSettleDeadline, serveTurn))
            return false;

        heardWhenSettled = { host->performed.load(), host->begun.load(), host->ended.load() };
        return true;
    }

    bool isSettled() const
    {
        if (host->begun.load() != host->ended.load() || ! host->hasWrittenBackAll())
            return false;

        return std::all_of (parameterIds.begin(), parameterIds.end(),
                            [&] (Vst::ParamID id) { return host->valueOf (id) == host->inController (id); });
    }

    /** The values the plug-in keeps: its saved state, loaded into a second instance. */
    Values pluginKeeps()
    {
        auto stream = owned (new MemoryStream());
        Values kept;

        if (calls.during ("getState", [&] { return instance->component->getState (stream); }) != kResultOk)
            return kept;

        Vst3Instance reader (*module, &hostApplication);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        calls.during ("setState", [&] { return reader.component->setState (stream); });
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        calls.during ("setComponentState", [&] { return reader.controller->setComponentState (stream); });

        for (const auto id : parameterIds)
            kept[id] = calls.during ("getParamNormalized", [&] { return reader.controller->getParamNormalized (id); });

        return kept;
    }

    Values hostKeeps() const
    {
        Values kept;

        for (const auto id : parameterIds)
            kept[id] = host->valueOf (id);

        return kept;
    }

    /** After an action: every parameter it touched (the host heard it, or the user's last value is
        known) is the same in the host and the plug-in, and the user's last value where known.
        Waits for the action's edits to reach the host: until it has settled (see settle) with the
        user's last values, or, when they are not known, with `done` true.
    */
    void expectBothKeep (
        const std::string& action,
        const Values& usersLast,
        double tolerance = 1.0e-4,
        const std::function<bool()>& done = [] { return true; })
    {
        const auto hostHasTheUsersLast = [&] {
            return std::all_of (usersLast.begin(), usersLast.end(), [&] (const auto& idAndValue) {
                return std::abs (host->valueOf (idAndValue.first) - idAndValue.second) <= tolerance;
            });
        };
        const auto settledBy = EditClock::now();
        const auto arrived = pollUntil ([&] { return done() && hostHasTheUsersLast() && isSettled(); }, editSettleDeadline, serveTurn);
        std::printf ("%s: settled after %.0f ms\n", action.c_str(),
                     std::chrono::duration<double, std::milli> (EditClock::now() - settledBy).count());
        // A value that is not the user's is named below; an action whose edits never came leaves
        // nothing to compare there.
        if (! arrived && ! done())
        {
            // Which fault it is: the plug-in never took the input, or its edits wait for a wake-up
            // that never came. A move of the pointer wakes a message loop asleep on the display.
            const auto values = host->performed.load() - heardWhenSettled.values,
                       begun = host->begun.load() - heardWhenSettled.begun,
                       ended = host->ended.load() - heardWhenSettled.ended;
            // Edits that only waited come within milliseconds of it.
            constexpr auto afterAWakeUpDeadline = std::chrono::seconds (5);
            mouse.moveWithoutDispatching (place (gui::nextPresetArrowCentre));
            const auto afterAWakeUp = pollUntil (done, afterAWakeUpDeadline, serveTurn);
            FAIL() << action << ": the action's edits did not reach the host within "
                   << editSettleDeadline.count() << " s (since it last settled the host had heard " << values
                   << " values, " << begun << " gestures begun and " << ended << " ended; within "
                   << afterAWakeUpDeadline.count() << " s of a move of the pointer they "
                   << (afterAWakeUp ? "came" : "still had not come") << ")";
        }

        ASSERT_TRUE (settle()) << action << ": the plug-in's edits did not all reach the host";

        auto touched = host->takeHeard();

        for (const auto& [id, value] : usersLast)
            touched.insert (id);

        const auto plugin = pluginKeeps();
        ASSERT_FALSE (plugin.empty()) << action << ": the plug-in saved no state";

        for (const auto id : touched)
        {
            const auto inHost = host->valueOf (id), inPlugin = plugin.at (id);
            EXPECT_NEAR (inHost, inPlugin, 1.0e-4) << action << ", parameter " << id << ": host and plug-in disagree";

            if (const auto expected = usersLast.find (id); expected != usersLast.end())
            {
                EXPECT_NEAR (inHost, expected->second, tolerance)
                    << action << ", parameter " << id << ": the host keeps another value than the user's last";
                EXPECT_NEAR (inPlugin, expected->second, tolerance)
                    << action << ", parameter " << id << ": the plug-in keeps another value than the user's last";
            }
        }
    }

    /** The host writes the drive, with nothing of the user's on its way: it must take effect. */
    void hostWritesDrive (double value)
    {
        ASSERT_TRUE (settle());
        host->takeHeard();
        host->write (driveId, value);
        EXPECT_EQ (host->inController (driveId), value) << "the host's write did not reach the controller";
        expectBothKeep ("the host's write", { { driveId, value } });
    }

    /** A click, once the host has heard what the one before did. */
    void clickSlowly (juce::Point<int> at)
    {
        const auto before = hostKeeps();
        mouse.clickWithoutDispatching (at);
        ASSERT_TRUE (pollUntil ([&] { return hostKeeps() != before; }, editSettleDeadline, serveTurn) && settle()) << "a click made no edit";
    }

    /** A turn of the wheel up on the drive knob, once the host has heard the one before. */
    void wheelSlowly()
    {
        const auto before = host->valueOf (driveId);
        mouse.wheelWithoutDispatching (place (gui::driveKnobCentre), 1);
        ASSERT_TRUE (pollUntil ([&] { return host->valueOf (driveId) != before; }, editSettleDeadline, serveTurn) && settle())
            << "a wheel turn made no edit";
    }

    /** Clicks the drive's value text, which opens its text box, as a user coming from another
        application does: the keyboard focus is nowhere. Keys go to the window with the focus, so a
        user types once the box has opened; here, once the plug-in's window has taken the focus
        with the press. The release is then on its way to the plug-in before any key: the window
        manager holds a click until it has raised the host's window, and keys sent meanwhile
        would overtake it.
    */
    void openDriveTextBox()
    {
        const auto& display = mouse.getDisplay();
        display.clearInputFocus();
        mouse.clickWithoutDispatching (place (gui::driveValueTextCentre));
        ASSERT_TRUE (pollUntil ([&] {
            const auto focus = display.getInputFocus();
            return display.isInside (focus, view->getHostWindow())
                   && display.isMadeByAnotherClient (focus, view->getHostWindow());
        }, editSettleDeadline, serveTurn)) << "the plug-in's window did not take the keyboard focus from a click";
    }

    /** A picture of the drive's value text on the screen, inside its box's outline. */
    juce::Image driveValueTextOnScreen() const
    {
        const auto area = (gui::driveValueTextArea (view->getViewArea()) + editorTopLeft).reduced (2);
        return mouse.getDisplay().capture (area);
    }

    /** Waits until the drive's value text shows a key typed since `before` was taken: more
        pixels differ than a text box's blinking caret covers, a bar at most three pixels wide
        as tall as the box (at the editor's default size its blink changed 44 of 3,120 pixels,
        the box's inside; a key, 150).
    */
    bool driveValueTextChangesFrom (const juce::Image& before)
    {
        return pollUntil ([&] {
            const auto now = driveValueTextOnScreen();

            if (! now.isValid() || now.getBounds() != before.getBounds())
                return false;

            int differing = 0;

            for (int y = 0; y < now.getHeight(); ++y)
                for (int x = 0; x < now.getWidth(); ++x)
                {
                    const auto a = now.getPixelAt (x, y), b = before.getPixelAt (x, y);
                    const auto distance =
                        std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
                    differing += distance > 64 ? 1 : 0;
                }

            return differing > 3 * now.getHeight();
        }, editSettleDeadline, serveTurn);
    }

    Vst::HostApplication hostApplication;
    CallsUnderWay calls;
    HostRunLoop runLoop;
    const HangWatchdog watchdog { { &calls, &runLoop.getHandlersUnderWay() } };
    std::unique_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Instance> instance;
    Vst::IEditController* controller = nullptr;
    Vst::ParamID driveId = Vst::kNoParamId;
    std::vector<Vst::ParamID> parameterIds;
    std::unique_ptr<WritingBackHost> host;
    std::unique_ptr<Vst3EditorView> view;

    /** What the host had heard when it last settled: values, gestures begun and ended. */
    struct HeardCounts
    {
        int values = 0, begun = 0, ended = 0;
    };

    HeardCounts heardWhenSettled;
    gui::XInputDriver mouse;
    juce::Point<int> editorTopLeft;
    std::vector<juce::File> presetFiles;
};

TEST_P (Vst3UserEdits, TheHostAndThePlugInKeepTheUsersLastValue)
{
    const auto knob = place (gui::driveKnobCentre);

    // Drags of the drive knob: up, then down, each from a value the host wrote.
    struct Drag
    {
        const char* name;
        double from;
        int pixelsUp, motions;
        bool inOneBurst;
    };

    for (const auto& drag :
         { Drag { "a fast drag up", 0.05, 100, 40, true }, Drag { "a fast drag down", 0.9, -75, 30, true },
           Drag { "a slow drag up", 0.1, 50, 10, false } })
    {
        hostWritesDrive (drag.from);
        const auto to = knob.translated (0, -drag.pixelsUp);

        const auto expected = drag.from + drag.pixelsUp / pixelsForWholeRange;

        if (drag.inOneBurst)
        {
            // The button is let go once the plug-in has taken the motions, as a user lets go
            // after a flick.
            mouse.pressAndMoveWithoutDispatching (knob, to, drag.motions);
            ASSERT_TRUE (pollUntil ([&] { return std::abs (host->inController (driveId) - expected) < 0.005; }, editSettleDeadline, serveTurn))
                << drag.name << ": the knob did not follow the mouse";
            mouse.releaseWithoutDispatching();
        }
        else
        {
            mouse.moveWithoutDispatching (knob);
            mouse.press();

            for (int step = 1; step <= drag.motions; ++step)
            {
                const auto before = host->inController (driveId);
                mouse.moveWithoutDispatching (knob + (to - knob) * step / drag.motions);
                ASSERT_TRUE (pollUntil ([&] { return host->inController (driveId) != before; }, editSettleDeadline, serveTurn))
                    << drag.name << ": the knob did not follow the mouse";
            }

            mouse.release();
        }

        expectBothKeep (drag.name, { { driveId, expected } }, 0.005);
    }

    // Values typed into the drive's value text: a click on it opens its text box. Fast, the digits
    // and Enter in one burst; key by key, each once the box shows the one before. Each value in a
    // click of its own: a burst of clicks and keys is not what a user can make (keys typed before
    // the box has opened go elsewhere).
    struct Typed
    {
        const char* name;
        int percent;
        bool keyByKey;
    };

    for (const auto& typed :
         { Typed { "a value typed fast", 64, false }, Typed { "a value typed key by key", 37, true } })
    {
        hostWritesDrive (0.2);
        openDriveTextBox();
        const juce::String digits (typed.percent);

        if (typed.keyByKey)
        {
            for (int i = 0; i < digits.length(); ++i)
            {
                const auto before = driveValueTextOnScreen();
                mouse.typeWithoutDispatching (digits.substring (i, i + 1));
                ASSERT_TRUE (driveValueTextChangesFrom (before))
                    << typed.name << ": the text box does not show the key " << digits.substring (i, i + 1);
            }

            mouse.typeWithoutDispatching ("\n");
        }
        else
        {
            mouse.typeWithoutDispatching (digits + "\n");
        }

        expectBothKeep (typed.name, { { driveId, typed.percent / 100.0 } });
    }

    // Bursts of clicks and wheel turns: the same clicks made one at a time, each once the host
    // has heard what the one before did, then again from the same start in one burst, which must
    // bring the host as many edits and end at the same values.
    struct Burst
    {
        const char* name;
        std::function<void()> prepare;
        std::vector<juce::Point<int>> clicks;
        std::function<void()> rewind;
    };

    const auto next = place (gui::nextPresetArrowCentre), a = place (gui::aButtonCentre),
               b = place (gui::bButtonCentre), undo = place (gui::undoButtonCentre),
               redo = place (gui::redoButtonCentre);
    const auto driveFromTheHost = [&] { hostWritesDrive (0.3); };

    const Burst bursts[] = {
        // Six wheel turns up; the clicks are turns of the wheel on the knob.
        { "six wheel turns up", driveFromTheHost, { knob, knob, knob, knob, knob, knob }, driveFromTheHost },
        // The bank holds three presets: three arrows on come back to the same.
        { "three next-preset arrows", [&] { clickSlowly (next); }, { next, next, next }, [] {} },
        // A holds a drive the host wrote there, B what A held before.
        { "A then B",
          [&] {
              hostWritesDrive (0.66);
              clickSlowly (b);
          },
          { a, b },
          [] {} },
        // After an undo, with more to undo: both buttons are lit before the burst (a button lit
        // only once the editor has seen the step before takes no click of a burst).
        { "redo then undo", [&] { clickSlowly (undo); }, { redo, undo }, [] {} },
    };

    for (const auto& burst : bursts)
    {
        burst.prepare();
        ASSERT_TRUE (settle());
        const auto wheel = burst.clicks.front() == knob;
        const auto performedBefore = host->performed.load();

        for (const auto& at : burst.clicks)
        {
            if (wheel)
                wheelSlowly();
            else
                clickSlowly (at);
        }

        const auto oneAtATime = hostKeeps();
        const auto edits = host->performed.load() - performedBefore;
        expectBothKeep (std::string (burst.name) + ", one at a time", oneAtATime);

        burst.rewind();
        ASSERT_TRUE (settle());
        const auto performedBeforeBurst = host->performed.load();

        if (wheel)
            mouse.wheelWithoutDispatching (knob, (int) burst.clicks.size());
        else
            mouse.clickEachWithoutDispatching (burst.clicks);

        expectBothKeep (std::string (burst.name) + ", in one burst", oneAtATime, 1.0e-4,
                        [&] { return host->performed.load() - performedBeforeBurst >= edits; });
        EXPECT_EQ (host->performed.load() - performedBeforeBurst, edits)
            << burst.name << ": the burst's edits that reached the host";
    }

    // Randomise twice in one burst: many parameters, each edited twice. A click sets every value at
    // once and its edits reach the host afterwards, so once a parameter has ended a second gesture
    // the second click's values are all in the plug-in, and settling waits for the host to have
    // them. Judging after the first gesture instead could compare while the second click was
    // still being made. Most parameters change at each click: a burst that made one click or none
    // is named.
    const auto randomise = place (gui::randomiseButtonCentre);
    const auto endedBefore = host->endedGestures();
    const auto bothClicksArrived = [&] {
        const auto endedNow = host->endedGestures();
        return std::any_of (endedNow.begin(), endedNow.end(), [&] (const auto& idAndCount) {
            const auto before = endedBefore.find (idAndCount.first);
            return idAndCount.second - (before != endedBefore.end() ? before->second : 0) >= 2;
        });
    };
    mouse.clickEachWithoutDispatching ({ randomise, randomise });
    expectBothKeep ("randomise twice", {}, 1.0e-4, bothClicksArrived);
}

// With dry and wet linked, the user holds the wet fader while the host writes it: the dry fader
// follows, and that move is the plug-in's own edit, made after the host's call, which the host
// hears (a gesture of its own), the controller shows and the undo history holds. The editor hears
// the host's write within its setParamNormalized (on the host's thread inside the plug-in, or on
// the UI thread with the host's run loop), where the wrapper takes every change for the host's own
// and reports none: before, the controller never heard of the dry fader's move, in every host.
TEST_P (Vst3UserEdits, AHostsWriteOfALinkedFaderMovesItsPartnerAsThePlugInsOwnEdit)
{
    const auto dryId = findParameterTitled (*controller, "Dry"), wetId = findParameterTitled (*controller, "Wet"),
               linkId = findParameterTitled (*controller, "Dry Wet Link");
    ASSERT_NE (dryId, Vst::kNoParamId);
    ASSERT_NE (wetId, Vst::kNoParamId);
    ASSERT_NE (linkId, Vst::kNoParamId);

    // Linked at the same level: the dry fader then follows the wet one to its level.
    host->write (linkId, 1.0);
    host->write (dryId, 0.8);
    host->write (wetId, 0.8);
    ASSERT_TRUE (settle());
    ASSERT_FALSE (pluginKeeps().empty()); // the parameter tree up to date: no step of the user's so far
    const auto dryBefore = controller->getParamNormalized (dryId);

    const auto begunBefore = host->begun.load();
    mouse.moveWithoutDispatching (editorTopLeft + wetFaderCentre (view->getViewArea()));
    mouse.press();
    ASSERT_TRUE (pollUntil ([&] { return host->begun.load() > begunBefore; }, editSettleDeadline, serveTurn))
        << "the press on the wet fader began no gesture";

    host->write (wetId, 0.5);
    ASSERT_TRUE (pollUntil ([&] { return controller->getParamNormalized (dryId) != dryBefore; }, editSettleDeadline, serveTurn))
        << "the dry fader did not follow the host's write of the wet one, or the controller did not hear of it";
    mouse.release();
    ASSERT_TRUE (settle());

    const auto dryMoved = controller->getParamNormalized (dryId);
    EXPECT_EQ (host->valueOf (dryId), dryMoved) << "the host did not hear the dry fader's move";
    EXPECT_NEAR (pluginKeeps().at (dryId), dryMoved, 1.0e-4) << "the plug-in keeps another dry level";

    // The move is a step of the user's history: an undo takes the dry fader back, and the host hears it.
    clickSlowly (place (gui::undoButtonCentre));
    expectBothKeep ("an undo of the dry fader's following", { { dryId, dryBefore } });
}

// The undo history holds the user's steps whatever the host writes. A host that writes back later
// may write the copy it held before an undo after the undo's edit has reached it, and the value
// the undo reported after that: the plug-in takes both in, as it takes any value of the host's,
// here with the host saving its session in between (which brings the plug-in's parameter tree up
// to date). The next undo or redo must then act on the user's steps: on a history that took the
// host's copy for a step, the undo undid that step (no edit) and the redo had nothing left to do.
// The other hosts make the same writes as their own, which are no steps either.
TEST_P (Vst3UserEdits, AHostsStaleCopyAfterAnUndoLeavesTheUsersStepsToUndoAndRedo)
{
    struct NextClick
    {
        const char* name;
        juce::Point<int> (*button) (juce::Rectangle<int>);
        bool toTheStart; // where the history then leads: before the first step, or after the second
    };

    for (const auto& next :
         { NextClick { "undo", gui::undoButtonCentre, true }, NextClick { "redo", gui::redoButtonCentre, false } })
    {
        // Two steps of the user's from a value the host wrote, and an undo of the second. The
        // host saves its session after each step, which brings the plug-in's parameter tree up
        // to date: the step is in the history, and the undo button lit, before the next click.
        constexpr auto start = 0.3;
        hostWritesDrive (start);
        wheelSlowly();
        const auto afterTheFirst = host->valueOf (driveId);
        ASSERT_FALSE (pluginKeeps().empty());
        wheelSlowly();
        const auto afterTheSecond = host->valueOf (driveId);
        ASSERT_FALSE (pluginKeeps().empty());
        clickSlowly (place (gui::undoButtonCentre));
        ASSERT_NEAR (host->valueOf (driveId), afterTheFirst, 1.0e-4) << next.name << ": the undo";

        host->write (driveId, afterTheSecond);
        ASSERT_FALSE (pluginKeeps().empty());
        host->write (driveId, afterTheFirst);

        clickSlowly (place (next.button));
        expectBothKeep (std::string ("an undo, the host's copy from before it, then ") + next.name,
                        { { driveId, next.toTheStart ? start : afterTheSecond } });
    }
}

INSTANTIATE_TEST_SUITE_P (UserEdits,
                          Vst3UserEdits,
                          testing::Values (UserEditsCase { "WriteBackAtOnceWithoutARunLoop", WriteBack::atOnce, false },
                                           UserEditsCase { "WriteBackAtOnceOnTheHostsRunLoop", WriteBack::atOnce,
                                                           true },
                                           UserEditsCase { "WriteBackLaterWithoutARunLoop", WriteBack::later, false },
                                           UserEditsCase { "WriteBackLaterOnTheHostsRunLoop", WriteBack::later, true },
                                           UserEditsCase { "NoWriteBackWithoutARunLoop", WriteBack::none, false },
                                           UserEditsCase { "NoWriteBackOnTheHostsRunLoop", WriteBack::none, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace

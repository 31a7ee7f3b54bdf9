// A user's edits in the built LV2's editor, made with real X input (XTest) in fast bursts and
// slowly, in hosts that answer what the plug-in reports in each of the ways hosts do. The editor
// changes the instance directly; the host hears each change as the editor's write to the
// parameter's control port, inside the editor's gestures (ui:touch), and sets its own copy from
// it. Then the host sets that value on the port at once (for the next block), or later from its UI
// thread, or leaves the port as it was: there the plug-in must keep its own values.
//
// After each edit, once the host has heard it and has nothing left to write, the host's copy and
// the plug-in's saved state must both hold the values the user set: the same as in the host that
// writes nothing back (whose copy only follows), and after an undo or a redo what it restores. A
// drag of the drive knob ends its length away from where it began (the knob takes 125 pixels for
// its whole range); three undos after a burst of three randomisations bring back what was before
// it. The host's own writes still take effect. Each call into the plug-in (the instance's, the
// editor's and the blocks) is watched: one that hangs is named (HangWatchdog).

#include "HangWatchdog.h"
#include "HostParentWindow.h"
#include "HostWriteBack.h"
#include "Lv2Instance.h"
#include "Lv2Library.h"
#include "PluginWindowCover.h"
#include "PollUntil.h"
#include "ProcessorTestSupport.h"
#include "SessionReload.h"
#include "XDisplay.h"
#include "XInputDriver.h"
#include "XScreen.h"

#include "core/ProductInfo.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "presets/PresetFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace vn;
using namespace vn::test;
using Clock = std::chrono::steady_clock;

namespace
{
/** A user's pace between the steps of a slow gesture; a burst has none. */
constexpr auto slowStep = std::chrono::milliseconds (20);
/** How often the host that writes back later does so from its UI thread. */
constexpr auto uiWriteBackPeriod = std::chrono::milliseconds (15);
/** The drive knob takes this many pixels of a vertical drag for its whole range. */
constexpr float pixelsForWholeRange = 125.0f;

/** The drive's range, as the plug-in's parameter has it. */
const juce::NormalisableRange<float>& driveRange()
{
    static const auto range = [] {
        const auto processor = makeProcessor();

        for (auto* each : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (each);
                withId != nullptr && withId->getParameterID() == "drive")
                return withId->getNormalisableRange();

        return juce::NormalisableRange<float>();
    }();

    return range;
}

/** Where a drag of the drive knob that many pixels up ends, from the drive it began at. */
float driveDragged (float from, int pixelsUp)
{
    const auto& range = driveRange();
    return range.convertFrom0to1 (
        juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (from) + (float) pixelsUp / pixelsForWholeRange));
}

/** Whether two drives are the same to a drag's resolution: a fraction of a pixel. */
bool sameDriveAsADrag (float a, float b)
{
    return std::abs (driveRange().convertTo0to1 (a) - driveRange().convertTo0to1 (b)) <= 0.005f;
}

using Values = std::map<std::string, float>;

/** An LV2 host: a thread that plays the instance at a device's pace, and the calling thread as its
    UI thread, which idles the editor.
*/
class EditingHost
{
public:
    EditingHost (Lv2Library& libraryToUse, WriteBack writeBackToUse)
        : library (libraryToUse),
          writeBack (writeBackToUse),
          instance (library)
    {
        instance.sendChangesThroughPorts();

        for (const auto& parameter : library.parameters)
        {
            copy[parameter.urid] = parameter.defaultValue;
            ids[parameter.urid] = parameter.uri.substr (parameter.uri.rfind (':') + 1);
            parameterOfPort[parameter.port] = parameter.urid;
        }
    }

    ~EditingHost()
    {
        running = false;

        if (player.joinable())
            player.join();

        instance.closeEditor();
    }

    bool openEditor (unsigned long parent)
    {
        const auto resize = [this] (int width, int height) {
            editorSize = { width, height };
            return 0;
        };
        const auto write = [this] (uint32_t port, uint32_t size, uint32_t protocol, const void* data) {
            if (size == sizeof (float) && protocol == 0)
                heard (port, *static_cast<const float*> (data));
        };
        const auto touch = [this] (uint32_t port, bool grabbed) {
            const std::lock_guard<std::mutex> held { mutex };
            if (grabbed)
                touched.insert (port);
            else
                touched.erase (port);
        };

        if (! instance.isValid() || ! instance.openEditor (parent, write, resize, touch))
            return false;

        player = std::thread ([this] { play(); });
        return true;
    }

    juce::Rectangle<int> getEditorSize() const { return editorSize; }

    /** One turn of the UI thread: the editor's messages, and the values heard since its last
        write-back written back, as its copy has them now.
    */
    void uiTurn()
    {
        instance.idleEditor();
        ++uiTurns;

        if (writeBack == WriteBack::later && Clock::now() - lastWriteBack >= uiWriteBackPeriod)
        {
            lastWriteBack = Clock::now();
            const std::lock_guard<std::mutex> held { mutex };

            for (const auto urid : heardByUi)
                toPlugin.emplace_back (urid, copy[urid]);

            heardByUi.clear();
        }
    }

    /** The host's own write, as an automation or a control of its own makes it. */
    void write (const std::string& id, float value)
    {
        const std::lock_guard<std::mutex> held { mutex };

        for (const auto& [urid, name] : ids)
            if (name == id)
            {
                copy[urid] = value;
                toPlugin.emplace_back (urid, value);
            }
    }

    /** A value the host's copy held before, written to the plug-in late, as a host that writes
        back from its UI thread does with what it heard before the plug-in's latest report: its
        copy stays as it is.
    */
    void writeLate (const std::string& id, float value)
    {
        const std::lock_guard<std::mutex> held { mutex };

        for (const auto& [urid, name] : ids)
            if (name == id)
                toPlugin.emplace_back (urid, value);
    }

    /** How many blocks have run so far. */
    int getBlocksRun()
    {
        const std::lock_guard<std::mutex> held { mutex };
        return blocksRun;
    }

    /** What has gone on so far: for whether an edit has settled. */
    struct Activity
    {
        /** Blocks run, and messages either way: blocks that took the host's writes, and the
            editor's writes to the host.
        */
        int blocksRun, messages, uiTurns;
        /** Whether nothing waits to be written to the plug-in, now or by the UI thread, and no
            gesture is under way.
        */
        bool nothingOnItsWay;
    };

    /** On the UI thread. */
    Activity getActivity()
    {
        const std::lock_guard<std::mutex> held { mutex };
        return { blocksRun, messages, uiTurns, toPlugin.empty() && heardByUi.empty() && touched.empty() };
    }

    /** What is on its way, for a failure's message. */
    std::string describeActivity()
    {
        const std::lock_guard<std::mutex> held { mutex };
        return std::to_string (toPlugin.size()) + " writes for the plug-in, " + std::to_string (heardByUi.size())
               + " for the UI thread to write back, " + std::to_string (touched.size()) + " gestures open, "
               + std::to_string (messages) + " messages either way in " + std::to_string (blocksRun) + " blocks";
    }

    /** The parameters the editor wrote outside a gesture of theirs, since the last call. */
    std::set<std::string> takeWritesOutsideGestures()
    {
        const std::lock_guard<std::mutex> held { mutex };
        std::set<std::string> names;

        for (const auto urid : std::exchange (untouchedWrites, {}))
            names.insert (ids[urid]);

        return names;
    }

    /** How many values the plug-in has reported so far. */
    int getValuesHeard()
    {
        const std::lock_guard<std::mutex> held { mutex };
        return valuesHeard;
    }

    Values getCopy()
    {
        Values values;
        const std::lock_guard<std::mutex> held { mutex };

        for (const auto& [urid, value] : copy)
            values[ids[urid]] = value;

        return values;
    }

    Values getSavedState()
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (instance.saveState());
        const auto saved = parametersInJuceState (block.getData(), block.getSize());
        EXPECT_TRUE (saved.problem.empty()) << saved.problem;
        Values values;

        for (const auto& key : saved.values.getAllKeys())
            values[key.toStdString()] = (float) saved.values[key].getDoubleValue();

        return values;
    }

private:
    void play()
    {
        std::minstd_rand random { 3 };

        while (running)
        {
            std::this_thread::sleep_for (Lv2Instance::blockTime);
            const auto changes = instance.runQueued (mutex, toPlugin, random);

            const std::lock_guard<std::mutex> held { mutex };
            ++blocksRun;
            messages += changes.empty() ? 0 : 1;
        }
    }

    /** On the UI thread: the editor wrote a parameter's port. */
    void heard (uint32_t port, float value)
    {
        const std::lock_guard<std::mutex> held { mutex };
        const auto found = parameterOfPort.find (port);

        if (found == parameterOfPort.end())
        {
            ADD_FAILURE() << "the editor wrote port " << port << ", which is no parameter's";
            return;
        }

        const auto urid = found->second;
        copy[urid] = value;
        ++valuesHeard;
        ++messages;

        if (touched.count (port) == 0)
            untouchedWrites.insert (urid);

        if (writeBack == WriteBack::atOnce)
            toPlugin.emplace_back (urid, value);
        else if (writeBack == WriteBack::later)
            heardByUi.insert (urid);
    }

    Lv2Library& library;
    const WriteBack writeBack;
    Lv2Instance instance;
    std::map<LV2_URID, std::string> ids;
    std::map<uint32_t, LV2_URID> parameterOfPort;
    juce::Rectangle<int> editorSize;

    std::mutex mutex;
    std::map<LV2_URID, float> copy;
    std::vector<std::pair<LV2_URID, float>> toPlugin;
    /** The parameters the host's UI thread will write back, with the values its copy has then. */
    std::set<LV2_URID> heardByUi;
    /** The ports in a gesture the editor began, and the parameters it wrote outside one. */
    std::set<uint32_t> touched;
    std::set<LV2_URID> untouchedWrites;
    int blocksRun = 0, messages = 0, valuesHeard = 0;

    Clock::time_point lastWriteBack;
    /** Turns the UI thread has taken; only it counts them. */
    int uiTurns = 0;

    std::atomic<bool> running { true };
    std::thread player;
};

/** Where a user aims in the editor of a given size, in screen coordinates: the product's own
    layout, made in this process.
*/
struct EditorPlaces
{
    juce::Point<int> driveKnob, driveValueText, undo, redo, randomise, slotA, slotB, nextPreset, previousPreset,
        besideTheEditor;

    explicit EditorPlaces (juce::Rectangle<int> editorOnScreen)
        : besideTheEditor (editorOnScreen.getBottomRight() + juce::Point<int> (50, 50))
    {
        auto processor = makeProcessor();
        std::unique_ptr<Zorch2::PluginAudioProcessorEditor> editor (
            dynamic_cast<Zorch2::PluginAudioProcessorEditor*> (processor->createEditor()));
        editor->setSize (editorOnScreen.getWidth(), editorOnScreen.getHeight());

        auto& slider = editor->mainComponent.driveKnob.getSlider();
        const auto origin = editorOnScreen.getPosition();
        driveKnob = origin + editor->getLocalArea (&slider, slider.getLocalBounds()).getCentre();

        if (auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0)))
            driveValueText = origin + editor->getLocalArea (box, box->getLocalBounds()).getCentre();

        const auto centreOf = [&] (juce::Component& component) {
            return origin + editor->getLocalArea (&component, component.getLocalBounds()).getCentre();
        };

        undo = centreOf (editor->header.undoButton);
        redo = centreOf (editor->header.redoButton);
        randomise = centreOf (editor->header.randomizeButton);
        slotA = centreOf (editor->header.aButton);
        slotB = centreOf (editor->header.bButton);
        nextPreset = centreOf (editor->header.presetsBar.nextButton);
        previousPreset = centreOf (editor->header.presetsBar.previousButton);
    }
};

/** Presets in the user's bank for the arrows to step through, in their menu order, each setting
    every parameter but the bypass and the oversampling to values of its own; gone with it. Five,
    so that a burst of four clicks on an arrow that loses any of them ends on another preset.
*/
class PresetBank
{
public:
    PresetBank()
    {
        auto reference = makeProcessor();
        const auto folder =
            pluginCore::getPluginDataFolder (pluginCore::ProductInfo::makerName, pluginCore::ProductInfo::productName)
                .getChildFile ("presets");

        for (const auto others : { 0.2f, 0.35f, 0.5f, 0.65f, 0.8f })
        {
            for (auto* each : reference->getParameters())
                if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (each))
                    if (each != reference->getBypassParameter() && withId->getParameterID() != "oversampling")
                        each->setValueNotifyingHost (withId->getParameterID() == "drive" ? others * 0.9f : others);

            files.push_back (folder.getChildFile ("Lv2 edits " + juce::String (files.size() + 1) + ".vnpreset"));
            writePreset (*reference, files.back());

            juce::MemoryBlock state;
            reference->getStateInformation (state);
            const auto saved = parametersInJuceState (state.getData(), state.getSize());
            auto& preset = values.emplace_back();

            for (const auto& key : saved.values.getAllKeys())
                preset[key.toStdString()] = (float) saved.values[key].getDoubleValue();
        }
    }

    ~PresetBank()
    {
        for (const auto& file : files)
            file.deleteFile();
    }

    /** Each preset's parameters, by id, as a saved state holds them. */
    std::vector<Values> values;

private:
    std::vector<juce::File> files;
};

/** The user's hands: real X input, in a burst (every event queued before the editor handles
    any) or at a user's pace, the host's UI thread idling the editor meanwhile.
*/
class User
{
public:
    User (gui::XInputDriver& inputToUse, EditingHost& hostToUse)
        : input (inputToUse),
          host (hostToUse)
    {}

    /** Pauses until the condition holds; false when it has not by the deadline. */
    bool pauseUntil (const std::function<bool()>& condition, Clock::duration deadline)
    {
        return pollUntil (condition, deadline, [this] { pause (std::chrono::milliseconds (5)); });
    }

    void pause (Clock::duration length)
    {
        for (const auto end = Clock::now() + length; Clock::now() < end;)
        {
            host.uiTurn();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    /** A drag of the drive knob; its end, the drive it began at moved by its length, is noted
        (lastDragEnd). A fast drag's motions come in one burst after the press, and the release once
        the knob has followed them to their end, as from a quick flick of the mouse: JUCE reads the
        buttons' state from the X server, and a release already there would end the drag before its
        motions. A slow one's come at a user's pace, and so does its release, once the knob is there
        too.
    */
    void drag (juce::Point<int> from, juce::Point<int> offset, int steps, bool fast)
    {
        const auto end = driveDragged (host.getSavedState().at ("drive"), -offset.y);
        lastDragEnd = end;
        input.moveWithoutDispatching (from);
        pause (slowStep);
        input.press();

        for (int step = 1; step <= steps; ++step)
        {
            input.moveWithoutDispatching (from + offset * step / steps);
            pauseUnlessFast (fast);
        }

        stayUntil ([&] { return sameDriveAsADrag (host.getSavedState().at ("drive"), end); });
        pauseUnlessFast (fast);
        input.release();
    }

    /** Until the editor shows the values the plug-in has now (a host's write that reached it): the
        block that set them has posted them to the editor once a block after it has run, and the
        UI thread's next turn serves the posts.
    */
    void letTheEditorTakeThePlugInsValues()
    {
        const auto blocks = host.getBlocksRun();
        pauseUntil ([&] { return host.getBlocksRun() > blocks + 1; }, editSettleDeadline);
        host.uiTurn();
    }

    /** The end of the last drag. */
    std::optional<float> lastDragEnd;

    /** A burst's wheel steps are a few milliseconds apart, without a turn of the UI thread
        between them: JUCE's slider takes two steps with the same time for one.
    */
    void wheel (juce::Point<int> at, int clicks, bool fast)
    {
        for (int i = 0; i < std::abs (clicks); ++i)
        {
            input.wheel (at, clicks > 0 ? 1 : -1);

            if (fast)
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            else
                pause (slowStep);
        }

        stayUntilTheServerHasHandledIt();
    }

    /** Digits and Return ('\n'), each key pressed and let go, to the window with the keyboard focus. */
    void type (const std::string& text)
    {
        for (const auto character : text)
        {
            const auto keysym = character == '\n' ? 0xff0dul /* Return */ : (unsigned long) character;
            input.setKeyDown (keysym, true);
            input.setKeyDown (keysym, false);
        }
    }

    void click (juce::Point<int> at, int times, bool fast)
    {
        for (int i = 0; i < times; ++i)
        {
            input.clickWithoutDispatching (at);
            pauseUnlessFast (fast);
        }

        stayUntilTheServerHasHandledIt();
    }

    /** The hand stays on the control until the X server has handed out what it did there (see
        stayUntil).
    */
    void stayUntilTheServerHasHandledIt()
    {
        stayUntil ([this] { return input.getDisplay().hasHandledThePointerInput(); });
    }

    /** The pointer stays where it is, the UI thread idling the editor, until the condition holds
        (at most for the settle deadline). A window manager that focuses a window on a click
        (openbox) holds the pointer's input from each press until it has done so, and a motion made
        meanwhile moves the pointer at once: the X server then delivers the clicks still held where
        the pointer has gone, outside the editor. A user's clicks come tens of milliseconds apart,
        each long taken when the next comes; a burst's wait behind one another, so the hand that
        made it stays on the control until the editor has taken them (four arrow clicks took at
        most 0.4 s with stress-ng loading every core).
    */
    template <typename Condition>
    void stayUntil (Condition&& condition)
    {
        pollUntil (condition, editSettleDeadline, [this] { pause (std::chrono::milliseconds (5)); });
    }

private:
    void pauseUnlessFast (bool fast)
    {
        if (! fast)
            pause (slowStep);
    }

    gui::XInputDriver& input;
    EditingHost& host;
};

/** One thing the user (or the host) does, and what the values must be afterwards. */
struct Edit
{
    const char* name;
    std::function<void (User&, EditingHost&, const EditorPlaces&)> perform;
    /** What of the result repeats in every host: after a randomise, only what the edit sets. */
    std::vector<std::string> repeats = { "everything" };
    /** Values it must set exactly, by parameter. */
    Values exactly = {};
    /** Whether the plug-in reports it (the host's own writes it does not). */
    bool reported = true;
    /** Whose result it must leave in the same host: the edit so many before it (an undo, the
        one before what it takes back); 0: its own result in the host that writes nothing back.
    */
    size_t sameAsEditsBack = 0;
    /** Whether it is a drag of the drive knob, which must leave the drive where the drag ends. */
    bool endsWhereItsDragEnds = false;
};

/** An undo, then what a host that writes back late may do after it: it writes the copy it held
    before the undo once the undo's values have reached it, saves its session (which brings the
    plug-in's parameter tree up to date) and writes the undo's value. The other hosts make the same
    writes as their own. Then a click on `next` (undo or redo), which must act on the user's steps.
*/
void undoAndWriteBackLate (User& user, EditingHost& host, const EditorPlaces& at, juce::Point<int> next)
{
    const auto beforeTheUndo = host.getCopy().at ("drive");
    user.click (at.undo, 1, false);

    if (! user.pauseUntil ([&] { return host.getCopy().at ("drive") != beforeTheUndo; }, editSettleDeadline))
    {
        ADD_FAILURE() << "the undo's value did not reach the host";
        return;
    }

    const auto writeAndPlay = [&] (float value) {
        host.writeLate ("drive", value);
        const auto blocks = host.getBlocksRun();
        user.pauseUntil ([&] { return host.getBlocksRun() > blocks + 1; }, editSettleDeadline);
    };

    writeAndPlay (beforeTheUndo);
    host.getSavedState();
    writeAndPlay (host.getCopy().at ("drive"));
    user.click (next, 1, false);
}

bool near (float a, float b) { return std::abs (a - b) <= 1.0e-4f * std::max (1.0f, std::abs (b)); }

std::vector<Edit> userEdits (const std::vector<Values>& presets)
{
    const juce::Point<int> up { 0, -100 }, down { 0, 60 };

    return {
        { "a fast drag of the drive knob",
          [=] (User& user, EditingHost&, const EditorPlaces& at) { user.drag (at.driveKnob, up, 40, true); },
          { "everything" },
          {},
          true,
          0,
          true },
        { "a slow drag of the drive knob",
          [=] (User& user, EditingHost&, const EditorPlaces& at) { user.drag (at.driveKnob, down, 20, false); },
          { "everything" },
          {},
          true,
          0,
          true },
        { "a burst of wheel steps",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.wheel (at.driveKnob, 12, true); } },
        { "slow wheel steps",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.wheel (at.driveKnob, -6, false); } },
        { "slot B, a fast drag there, and back to slot A",
          [=] (User& user, EditingHost&, const EditorPlaces& at) {
        user.click (at.slotB, 1, false);
        user.drag (at.driveKnob, up, 30, true);
        user.click (at.slotA, 1, false);
         } },
        { "slot B again", [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.slotB, 1, false); } },
        { "a fast drag down",
          [=] (User& user, EditingHost&, const EditorPlaces& at) { user.drag (at.driveKnob, down, 30, true); },
          { "everything" },
          {},
          true,
          0,
          true },
        { "undo, which takes the drag back",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.undo, 1, false); },
          { "everything" },
          {},
          true,
          2 },
        { "redo, which makes the drag again",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.redo, 1, false); },
          { "everything" },
          {},
          true,
          2 },
        { "a wheel step, a step of the history",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.wheel (at.driveKnob, 1, false); } },
        { "another wheel step",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.wheel (at.driveKnob, 1, false); } },
        { "undo, the host's copy from before it written late, then undo again, which takes both steps back",
          [] (User& user, EditingHost& host,
              const EditorPlaces& at) { undoAndWriteBackLate (user, host, at, at.undo); },
          { "everything" },
          {},
          true,
          3 },
        { "a wheel step again",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.wheel (at.driveKnob, 1, false); } },
        { "another wheel step again",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.wheel (at.driveKnob, 1, false); } },
        { "undo, the host's copy from before it written late, then redo, which makes the step again",
          [] (User& user, EditingHost& host,
              const EditorPlaces& at) { undoAndWriteBackLate (user, host, at, at.redo); },
          { "everything" },
          {},
          true,
          1 },
        { "randomise, three fast clicks",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.randomise, 3, true); },
          {} },
        // Each click a step of the history: a burst that lost any leaves the third undo taking back
        // a step from before it.
        { "three undos, which take the three randomisations back",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.undo, 3, false); },
          { "everything" },
          {},
          true,
          2 },
        { "the host's own writes",
          [] (User&, EditingHost& host, const EditorPlaces&) {
        host.write ("drive", 12.5f);
        host.write ("crush", 40.0f);
         },
          {},
          { { "drive", 12.5f }, { "crush", 40.0f } },
          false },
        { "a fast drag right after the host's write",
          [=] (User& user, EditingHost& host, const EditorPlaces& at) {
        host.write ("drive", 20.0f);
        // The drag starts from the host's value, as every host's does: once the plug-in has it,
        // the editor shows it on its next turns. A fixed pause alone let a loaded machine start the
        // drag from the value before, and end it elsewhere than the other hosts.
        user.pauseUntil ([&] { return near (host.getSavedState()["drive"], 20.0f); }, editSettleDeadline);
        user.letTheEditorTakeThePlugInsValues();
        user.drag (at.driveKnob, up, 40, true);
         },
          { "drive" },
          {},
          true,
          0,
          true },
        { "a typed value: a click on the drive's value, then 64 and Return",
          [] (User& user, EditingHost&, const EditorPlaces& at) {
        user.click (at.driveValueText, 1, false);
        user.type ("64\n");
         },
          { "drive" },
          { { "drive", 64.0f } } },
        { "the next-preset arrow, from no preset of the bank to its first",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.nextPreset, 1, false); },
          { "everything" },
          presets.at (0) },
        { "the previous-preset arrow, round to the last",
          [] (User& user, EditingHost&, const EditorPlaces& at) { user.click (at.previousPreset, 1, false); },
          { "everything" },
          presets.at (4) },
        { "the next-preset arrow, four fast clicks: round to the first and on to the fourth",
          [drive = presets.at (3).at ("drive")] (User& user, EditingHost& host, const EditorPlaces& at) {
        user.click (at.nextPreset, 4, true);
        user.stayUntil ([&] { return near (host.getSavedState()["drive"], drive); });
         },
          { "everything" },
          presets.at (3) },
        };
}

/** One line for each value that differs between the two, named after what was compared. */
void addDifferences (std::vector<std::string>& found,
                     const std::string& what,
                     const Values& expected,
                     const char* expectedName,
                     const Values& actual,
                     const char* actualName)
{
    for (const auto& [id, value] : expected)
        if (const auto it = actual.find (id); it == actual.end() || ! near (it->second, value))
            found.push_back (what + ": " + id + " " + expectedName + " " + std::to_string (value) + ", " + actualName
                             + " " + (it == actual.end() ? std::string ("none") : std::to_string (it->second)));
}

/** What each edit left in a host: the plug-in's saved state after it. */
using Outcome = std::vector<Values>;

/** The longest wait for an edit to settle, over the test's hosts. */
Clock::duration slowestSettle {};

Outcome editInHost (Lv2Library& library,
                    WriteBack writeBack,
                    const std::vector<Edit>& edits,
                    std::vector<std::string>& found)
{
    Outcome outcome;
    gui::HostParentWindow parent;
    gui::XInputDriver input;

    if (! parent.exists() || ! input.isAvailable())
    {
        found.push_back ("no X display with the XTest extension: run under ctest, or tests/gui/virtual-display run");
        return outcome;
    }

    EditingHost host (library, writeBack);

    if (! host.openEditor (parent.get()) || host.getEditorSize().isEmpty())
    {
        found.push_back (std::string (describe (writeBack)) + ": the editor did not open");
        return outcome;
    }

    const auto parentOnScreen = input.getDisplay().getScreenPosition (parent.get()).value_or (juce::Point<int>());
    const EditorPlaces at (host.getEditorSize() + parentOnScreen);
    User user (input, host);

    const auto waitFor = [&] (auto&& condition) {
        return pollUntil (condition, editSettleDeadline, [&] { user.pause (std::chrono::milliseconds (5)); });
    };

    if (! gui::waitUntilThePlugInsWindowCovers (
            input.getDisplay(), parent.get(), [&] (juce::Point<int>) { return std::vector { at.driveKnob }; },
            editSettleDeadline, [&] { user.pause (std::chrono::milliseconds (5)); }))
    {
        found.push_back (std::string (describe (writeBack)) + ": the editor's window did not show");
        return outcome;
    }

    // An editor that opens tells the host every value, whose copies may be older.
    if (! waitFor ([&] { return host.getValuesHeard() >= (int) library.parameters.size(); }))
    {
        found.push_back (std::string (describe (writeBack)) + ": the editor did not tell the host every value");
        return outcome;
    }

    // The window manager activates the host's window on its first click, holding the pointer
    // meanwhile: the user clicks beside the editor first, as into any window they start to use.
    input.clickWithoutDispatching (parentOnScreen + juce::Point<int> (1150, 550));

    if (const gui::XScreen screen; ! waitFor ([&] { return screen.getActiveWindow() == parent.get(); }))
    {
        found.push_back (std::string (describe (writeBack)) + ": the host's window did not become active");
        return outcome;
    }

    // A user's drags and wheel turns are gestures, which the host hears around the values, so
    // that it records automation from them.
    const std::set<std::string> editsInGestures { "a fast drag of the drive knob", "a slow drag of the drive knob",
                                                  "a burst of wheel steps", "slow wheel steps" };

    for (const auto& edit : edits)
    {
        const auto what = std::string (describe (writeBack)) + ", " + edit.name;

        const auto heardBefore = host.getValuesHeard();
        host.takeWritesOutsideGestures();
        user.lastDragEnd.reset();

        edit.perform (user, host, at);

        // The user moves the pointer away from what they used.
        input.moveWithoutDispatching (at.besideTheEditor);

        // Settled: the X server has handed out all the user's input (the pointer where they left
        // it, nothing down), the host has heard the edit, nothing is on its way either way (no
        // write waits, no gesture is open), and since the last message either way the UI thread
        // has taken a turn (the editor's input and messages served) and a whole block has run after
        // it: the editor has nothing left to tell. The host's copy then reads as the plug-in's
        // state (a copy that never hears a value stays behind, named below).
        std::optional<EditingHost::Activity> sinceTheLastMessage;
        std::optional<int> blocksAfterATurn;
        const auto nothingIsOnItsWay = [&] {
            const auto now = host.getActivity();
            const auto& display = input.getDisplay();

            if (! display.hasHandledThePointerInput() || display.getPointerPosition() != at.besideTheEditor
                || ! now.nothingOnItsWay || (edit.reported && host.getValuesHeard() == heardBefore)
                || ! sinceTheLastMessage.has_value() || now.messages != sinceTheLastMessage->messages)
            {
                sinceTheLastMessage = now;
                blocksAfterATurn.reset();
                return false;
            }

            // Looked at between the UI thread's turns: one counted since began after the look.
            if (! blocksAfterATurn.has_value())
            {
                if (now.uiTurns > sinceTheLastMessage->uiTurns)
                    blocksAfterATurn = now.blocksRun;

                return false;
            }

            // The block under way then may have begun before the turn ended; the next did not.
            return now.blocksRun >= *blocksAfterATurn + 2;
        };

        Values state;
        const auto settleStart = Clock::now();
        const auto settled = waitFor ([&] {
            if (! nothingIsOnItsWay())
                return false;

            state = host.getSavedState();
            std::vector<std::string> differences;
            addDifferences (differences, what, state, "", host.getCopy(), "");
            return differences.empty();
        });

        slowestSettle = std::max (slowestSettle, Clock::now() - settleStart);

        if (! settled)
        {
            // What follows would wait as long again for each edit.
            found.push_back (what + ": did not settle within " + std::to_string (editSettleDeadline.count()) + " s ("
                             + host.describeActivity() + "; the X server "
                             + (input.getDisplay().hasHandledThePointerInput() ? "has" : "has not")
                             + " handed out the input)");
            addDifferences (found, what, host.getSavedState(), "in the plug-in's state", host.getCopy(),
                            "in the host's copy");
            return outcome;
        }

        addDifferences (found, what, edit.exactly, "set", state, "in the plug-in's state");

        if (edit.endsWhereItsDragEnds
            && ! (user.lastDragEnd.has_value() && sameDriveAsADrag (state.at ("drive"), *user.lastDragEnd)))
            found.push_back (what + ": the drive is " + std::to_string (state.at ("drive")) + ", not "
                             + std::to_string (user.lastDragEnd.value_or (-1.0f))
                             + ", the drag's length from where it began");

        if (editsInGestures.count (edit.name) != 0 && host.takeWritesOutsideGestures().count ("drive") != 0)
            found.push_back (what + ": the editor wrote the drive outside a gesture");

        if (const auto back = edit.sameAsEditsBack; back > 0 && outcome.size() >= back)
        {
            const auto before = found.size();
            addDifferences (found, what, outcome[outcome.size() - back], "as it was then", state,
                            "in the plug-in's state");

            // Which step it went back to instead says what was lost.
            if (found.size() != before)
            {
                const auto same = std::find_if (outcome.rbegin(), outcome.rend(), [&] (const Values& earlier) {
                    std::vector<std::string> differences;
                    addDifferences (differences, what, earlier, "", state, "");
                    return differences.empty();
                });
                found.push_back (what + ": the plug-in's state is "
                                 + (same == outcome.rend()
                                        ? std::string ("none that an earlier step ended in")
                                        : std::string ("the one after \"") + edits[(size_t) (outcome.rend() - same) - 1].name + "\""));
            }
        }

        outcome.push_back (state);
    }

    return outcome;
}
} // namespace

TEST (Lv2EditorEdits, ReachTheHostWholeAndEndWhereTheUserLeftThemWhateverTheHostWritesBack)
{
    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const HangWatchdog watchdog { { &library.calls.getUnfinished() } };

    const PresetBank presets;
    const auto edits = userEdits (presets.values);
    std::vector<std::string> found;

    // The host that writes nothing back only follows: what it ends with is what the user set.
    const auto followed = editInHost (library, WriteBack::none, edits, found);
    ASSERT_EQ (followed.size(), edits.size()) << ::testing::PrintToString (found);

    for (const auto writeBack : { WriteBack::atOnce, WriteBack::later })
    {
        const auto outcome = editInHost (library, writeBack, edits, found);

        for (size_t i = 0; i < outcome.size() && i < edits.size(); ++i)
        {
            auto expected = followed[i];

            if (edits[i].repeats != std::vector<std::string> { "everything" })
                for (auto it = expected.begin(); it != expected.end();)
                    it = std::count (edits[i].repeats.begin(), edits[i].repeats.end(), it->first) > 0
                             ? std::next (it)
                             : expected.erase (it);

            addDifferences (found, std::string (describe (writeBack)) + ", " + edits[i].name, expected,
                            "as the user set it", outcome[i], "in the plug-in's state");
        }
    }

    std::printf ("the slowest edit settled after %.0f ms\n",
                 std::chrono::duration<double, std::milli> (slowestSettle).count());

    for (const auto& line : found)
        ADD_FAILURE() << line;
}

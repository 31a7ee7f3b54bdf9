// The built LV2 in a host that reopens a saved session as Ardour 7.3 does, many times in one
// process with the library loaded throughout. Each session makes its instances, plays each a
// moment, restores its saved state through the state interface, plays, and is closed: every
// instance destroyed.
//
// What the plug-in sends the host is taken as a host takes it. The patch:Set messages on its
// output port set the host's own copy of the values; a write of the editor's to a port
// (write_function) sets the host's copy and goes to the instance's input with the next block;
// the latency port is read after each block. With the editor open, the host's UI thread idles it
// between blocks, so the plug-in's messages run there.
//
// After each load, and again after blocks have run, every parameter must read back as the session
// saved it: in the host's copy, in the plug-in's saved state, and in the latency it reports.

#include "SessionReload.h"

#include "HostParentWindow.h"
#include "Lv2Instance.h"
#include "PollUntil.h"

#include <gtest/gtest.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace vn::test;
using Clock = std::chrono::steady_clock;

namespace
{

/** A state the plug-in saved, with the values the host's copy and the plug-in's own state hold
    for it, and the latency the plug-in reports with it.
*/
struct SavedLv2Instance
{
    std::string text;
    std::map<LV2_URID, float> values;
    juce::StringPairArray plainValues;
    float latency = -1.0f;
};

/** The parameters in a state text of the plug-in's (base64 of its saved data). */
juce::StringPairArray plainValuesInLv2State (const std::string& text)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding (text);
    return parametersInJuceState (block.getData(), block.getSize());
}

/** An instance as a host makes it, with the host's side of it: its copy of every value, and the
    changes the next block carries to the plug-in.
*/
class Lv2SessionInstance
{
public:
    explicit Lv2SessionInstance (Lv2Library& libraryToUse)
        : library (libraryToUse),
          instance (library)
    {
        for (const auto& parameter : library.parameters)
            copy[parameter.urid] = parameter.defaultValue;
    }

    bool isValid() const { return instance.isValid(); }

    /** Sets every parameter to a value of this instance's own, with the next block. */
    void setValuesOfItsOwn (int seed)
    {
        std::vector<std::pair<LV2_URID, float>> changes;

        for (size_t i = 0; i < library.parameters.size(); ++i)
        {
            const auto& parameter = library.parameters[i];
            const auto position = (float) std::fmod (0.137 * (double) (seed + 1) + 0.071 * (double) i, 1.0);
            changes.emplace_back (parameter.urid,
                                  parameter.minimum + position * (parameter.maximum - parameter.minimum));
        }

        const std::lock_guard<std::mutex> held { mutex };
        toPlugin = changes;
    }

    /** Saves the state, and what an instance that restores it reads back: the values its state
        holds and the latency it then reports.
    */
    SavedLv2Instance saveAsRead()
    {
        SavedLv2Instance saved;
        saved.text = instance.saveState();
        instance.restoreState (saved.text);
        play (4);
        saved.plainValues = plainValuesInLv2State (instance.saveState());
        saved.latency = instance.reportedLatency();

        for (const auto& parameter : library.parameters)
        {
            const auto id = parameter.uri.substr (parameter.uri.rfind (':') + 1);

            if (saved.plainValues.containsKey (id))
                saved.values[parameter.urid] = (float) saved.plainValues[id].getDoubleValue();
        }

        return saved;
    }

    void load (const SavedLv2Instance& saved) { instance.restoreState (saved.text); }

    /** Blocks, each with the changes the host has for the plug-in; then the values and latency
        the plug-in reports go to the host's copy. At a device's pace when asked.
    */
    void play (int blocks, bool atADevicesPace = false)
    {
        for (int i = 0; i < blocks; ++i)
        {
            if (atADevicesPace)
                std::this_thread::sleep_for (
                    std::chrono::microseconds (Lv2Instance::blockSize * 1000000 / (int) Lv2Instance::sampleRate));

            std::vector<std::pair<LV2_URID, float>> changes;
            {
                const std::lock_guard<std::mutex> held { mutex };
                changes = std::exchange (toPlugin, {});
            }

            instance.run (changes, random);

            const std::lock_guard<std::mutex> held { mutex };

            for (const auto& [urid, value] : instance.reportedParameterValues())
                copy[urid] = value;

            latency = instance.reportedLatency();
        }
    }

    bool openEditor (unsigned long parentWindow)
    {
        return instance.openEditor (parentWindow,
                                    [this] (uint32_t, uint32_t size, uint32_t protocol, const void* data) {
            writeFromEditor (size, protocol, data);
        });
    }

    void idleEditor() { instance.idleEditor(); }

    /** Whether the host's copy and the latency read as the saved instance holds them. */
    bool hostReadsAsSaved (const SavedLv2Instance& saved) { return differences (saved, "", true, false).empty(); }

    /** What reads back otherwise than the saved instance holds it, one line each. The host's copy
        and the latency count once blocks have run since the load.
    */
    std::vector<std::string>
        differences (const SavedLv2Instance& saved, const char* when, bool afterPlaying, bool withTheState = true)
    {
        std::vector<std::string> found;

        if (afterPlaying)
        {
            const std::lock_guard<std::mutex> held { mutex };

            for (const auto& [urid, value] : saved.values)
                if (std::abs (copy[urid] - value) > 1.0e-4f * std::max (1.0f, std::abs (value)))
                    found.push_back (juce::String::formatted ("%s: %s saved %.4f, host's copy %.4f", when,
                                                              library.unmap (urid), value, copy[urid])
                                         .toStdString());

            if (latency != saved.latency)
                found.push_back (
                    juce::String::formatted ("%s: latency saved %.0f, latency port %.0f", when, saved.latency, latency)
                        .toStdString());
        }

        if (withTheState)
            for (auto& line : stateDifferences (saved.plainValues, plainValuesInLv2State (instance.saveState()), when))
                found.push_back (std::move (line));

        return found;
    }

private:
    /** A host's answer to the editor's port write: a patch:Set sent as an event sets the host's
        copy and goes to the plug-in with the next block.
    */
    void writeFromEditor (uint32_t size, uint32_t protocol, const void* data)
    {
        const auto* object = static_cast<const LV2_Atom_Object*> (data);

        if (protocol != library.map (LV2_ATOM__eventTransfer) || size < sizeof (LV2_Atom_Object)
            || object->atom.type != library.map (LV2_ATOM__Object)
            || object->body.otype != library.map (LV2_PATCH__Set))
            return;

        const LV2_Atom *property = nullptr, *value = nullptr;
        lv2_atom_object_get (object, library.map (LV2_PATCH__property), &property, library.map (LV2_PATCH__value),
                             &value, 0);

        if (property == nullptr || value == nullptr || value->type != library.map (LV2_ATOM__Float))
            return;

        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        const auto newValue = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        const std::lock_guard<std::mutex> held { mutex };
        copy[urid] = newValue;
        toPlugin.emplace_back (urid, newValue);
    }

    Lv2Library& library;
    Lv2Instance instance;
    std::minstd_rand random { 7 };
    std::mutex mutex;
    std::map<LV2_URID, float> copy;
    std::vector<std::pair<LV2_URID, float>> toPlugin;
    float latency = -1.0f;
};

class Lv2SessionReload : public ::testing::TestWithParam<EditorCase>
{
protected:
    /** Waits, playing the instance and idling the open editor as a host's UI thread does, until
        the condition holds; false when the deadline passed first.
    */
    template <typename Condition>
    bool waitFor (Lv2SessionInstance& instance, Condition&& condition)
    {
        return pollUntil (condition, reloadDeadline, [&] { playAtADevicesPace (instance, 1); });
    }

    /** Blocks at a device's pace, the open editor idled between them. */
    void playAtADevicesPace (Lv2SessionInstance& instance, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            instance.play (1, true);

            if (withEditor != nullptr)
            {
                withEditor->idleEditor();
                parent->drain();
            }
        }
    }

    std::unique_ptr<gui::HostParentWindow> parent;
    Lv2SessionInstance* withEditor = nullptr;
};
} // namespace

TEST_P (Lv2SessionReload, EveryValueReadsBackAsSavedAfterEachLoadAndAfterPlaying)
{
    // One library for the whole run, as a host keeps it loaded from one session to the next.
    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    ASSERT_GE (library.latencyPort, 0);

    if (GetParam().editorOpen)
    {
        parent = std::make_unique<gui::HostParentWindow>();
        ASSERT_TRUE (parent->exists());
    }

    // The session as saved: each instance's state, made by instances of a first session.
    std::vector<SavedLv2Instance> saved;
    {
        std::vector<std::unique_ptr<Lv2SessionInstance>> makers;

        for (int i = 0; i < instancesPerSession; ++i)
        {
            makers.push_back (std::make_unique<Lv2SessionInstance> (library));
            ASSERT_TRUE (makers.back()->isValid());
            makers.back()->setValuesOfItsOwn (i);
            makers.back()->play (4);
            saved.push_back (makers.back()->saveAsRead());
        }
    }

    SessionReloadTally tally;

    for (int session = 0; session < reloadedSessions; ++session)
    {
        std::vector<std::unique_ptr<Lv2SessionInstance>> instances;
        std::vector<std::string> found;

        for (int i = 0; i < instancesPerSession; ++i)
        {
            instances.push_back (std::make_unique<Lv2SessionInstance> (library));
            ASSERT_TRUE (instances.back()->isValid());

            // The first instance's editor is open while the others are made and loaded.
            if (GetParam().editorOpen && i == 0)
            {
                ASSERT_TRUE (instances.back()->openEditor (parent->get()));
                withEditor = instances.back().get();
            }

            // The engine plays the new instance for a moment before its state is loaded.
            playAtADevicesPace (*instances.back(), 20);
            instances.back()->load (saved[(size_t) i]);

            for (auto& line : instances.back()->differences (saved[(size_t) i], "after the load", false))
                found.push_back (std::move (line));
        }

        for (size_t i = 0; i < instances.size(); ++i)
        {
            auto& instance = *instances[i];
            const auto heard = waitFor (instance, [&] { return instance.hostReadsAsSaved (saved[i]); });

            if (! heard)
                found.push_back ("session " + std::to_string (session) + " instance " + std::to_string (i)
                                 + ": the host did not hear the loaded values within "
                                 + std::to_string (reloadDeadline.count()) + " s");

            playAtADevicesPace (instance, 20);

            for (auto& line : instance.differences (saved[i], "after playing", true))
                found.push_back (std::move (line));
        }

        withEditor = nullptr;
        instances.clear();
        tally.addSession (std::move (found));
    }

    std::printf ("%s\n", tally.summary (GetParam().name, reloadedSessions).c_str());
    EXPECT_EQ (tally.getSessionsWithADifference(), 0)
        << "sessions whose values did not stay as loaded; the first such:" << tally.firstDifferences();
}

INSTANTIATE_TEST_SUITE_P (Editor,
                          Lv2SessionReload,
                          testing::Values (EditorCase { "Closed", false }, EditorCase { "Open", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

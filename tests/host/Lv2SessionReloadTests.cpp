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
// saved it: in the host's copy, in the plug-in's saved state, and in the latency it reports. A
// state that fails to save or to restore, or that lacks a parameter, fails the test. The sessions
// come and go in the driver both formats share (SessionReload.h); this is the LV2's host.

#include "SessionReload.h"

#include "HostParentWindow.h"
#include "Lv2Instance.h"

#include <gtest/gtest.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace vn::test;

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
JuceStateParameters plainValuesInLv2State (const std::string& text)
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

    /** Sets every parameter to a value of this instance's own, with the next block. Every other
        instance takes the mirror image of its spread, so that a switch or a choice of a few steps
        is away from a fresh instance's value in some instance.
    */
    void setValuesOfItsOwn (int seed)
    {
        std::vector<std::pair<LV2_URID, float>> changes;

        for (size_t i = 0; i < library.parameters.size(); ++i)
        {
            const auto& parameter = library.parameters[i];
            const auto spread = std::fmod (0.137 * (double) (seed + 1) + 0.071 * (double) i, 1.0);
            const auto position = (float) (seed % 2 == 0 ? spread : 1.0 - spread);
            changes.emplace_back (parameter.urid,
                                  parameter.minimum + position * (parameter.maximum - parameter.minimum));
        }

        const std::lock_guard<std::mutex> held { mutex };
        toPlugin = changes;
    }

    /** Saves the state into `saved`, with what an instance that restores it reads back: the
        values its state holds, every parameter's, and the latency it then reports. What went
        wrong, one line each.
    */
    std::vector<std::string> saveAsRead (SavedLv2Instance& saved)
    {
        std::vector<std::string> problems;
        saved.text = instance.saveState();

        if (saved.text.empty())
            problems.push_back ("the plug-in's state save failed");

        for (auto& problem : load (saved))
            problems.push_back (std::move (problem));

        play (4);
        const auto state = plainValuesInLv2State (instance.saveState());
        saved.plainValues = state.values;
        saved.latency = instance.reportedLatency();

        if (! state.problem.empty())
            problems.push_back (state.problem);

        for (const auto& parameter : library.parameters)
        {
            const auto id = parameter.uri.substr (parameter.uri.rfind (':') + 1);

            if (state.values.containsKey (id))
                saved.values[parameter.urid] = (float) state.values[id].getDoubleValue();
            else if (state.problem.empty())
                problems.push_back ("the saved state holds no value for " + id);
        }

        if (saved.latency < 0.0f)
            problems.push_back ("the plug-in reports no latency");

        return problems;
    }

    /** Restores the saved state as a host does; what the plug-in refused, one line each. */
    std::vector<std::string> load (const SavedLv2Instance& saved)
    {
        if (! instance.restoreState (saved.text))
            return { "the plug-in refused the saved state (restore)" };

        return {};
    }

    /** Blocks, each with the changes the host has for the plug-in; then the values and latency
        the plug-in reports go to the host's copy. At a device's pace when asked.
    */
    void play (int blocks, bool atADevicesPace = false)
    {
        for (int i = 0; i < blocks; ++i)
        {
            if (atADevicesPace)
                std::this_thread::sleep_for (Lv2Instance::blockTime);

            instance.runQueued (mutex, toPlugin, random);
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

    /** The values the plug-in's state holds now. */
    JuceStateParameters readPlainValues() { return plainValuesInLv2State (instance.saveState()); }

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

/** The LV2's library loaded as a host keeps it, from one session to the next; with an editor
    open, the X window it opens into, and the instance whose editor the host's UI thread idles
    between blocks.
*/
class Lv2SessionReloadHost final : public SessionReloadHost
{
public:
    explicit Lv2SessionReloadHost (bool withEditor)
    {
        if (withEditor)
            parent = std::make_unique<gui::HostParentWindow>();
    }

    std::string getProblem() const override
    {
        if (! library.isLoaded())
            return "the LV2 does not load: " + library.getError();

        if (library.latencyPort < 0)
            return "the LV2 has no latency port";

        if (parent != nullptr && ! parent->exists())
            return "no X window for the editor";

        return {};
    }

    std::vector<std::string> saveASession() override
    {
        std::vector<std::string> problems;
        std::vector<std::unique_ptr<Lv2SessionInstance>> makers;

        for (int i = 0; i < instancesPerSession; ++i)
        {
            makers.push_back (std::make_unique<Lv2SessionInstance> (library));
            const auto prefix = "instance " + std::to_string (i) + ": ";

            if (! makers.back()->isValid())
            {
                problems.push_back (prefix + "the plug-in does not instantiate");
                break;
            }

            makers.back()->setValuesOfItsOwn (i);
            makers.back()->play (4);
            saved.emplace_back();

            for (const auto& problem : makers.back()->saveAsRead (saved.back()))
                problems.push_back (prefix + problem);
        }

        // The positive control: the loads must have something to restore.
        std::vector<juce::StringPairArray> savedValues;

        for (const auto& each : saved)
            savedValues.push_back (each.plainValues);

        Lv2SessionInstance fresh (library);

        for (auto& problem : unchangedFromAFreshInstance (
                 savedValues, fresh.isValid() ? fresh.readPlainValues() : JuceStateParameters { {}, "not made" }))
            problems.push_back (std::move (problem));

        return problems;
    }

    std::unique_ptr<ReloadedInstance> makeInstance (int index, bool withEditor, std::string& problem) override;

    /** Idles the open editor, whichever instance plays, as the host's UI thread does between
        blocks.
    */
    void idleTheOpenEditor()
    {
        if (instanceWithEditor != nullptr)
        {
            instanceWithEditor->idleEditor();
            parent->drain();
        }
    }

private:
    friend class Lv2ReloadedInstance;

    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    std::unique_ptr<gui::HostParentWindow> parent;
    std::deque<SavedLv2Instance> saved;
    Lv2SessionInstance* instanceWithEditor = nullptr;
};

/** An instance of a reopened session; the host idles the open editor between its blocks. */
class Lv2ReloadedInstance final : public ReloadedInstance
{
public:
    Lv2ReloadedInstance (Lv2SessionReloadHost& hostToUse, const SavedLv2Instance& savedState)
        : host (hostToUse),
          saved (savedState),
          instance (host.library)
    {}

    ~Lv2ReloadedInstance() override
    {
        if (host.instanceWithEditor == &instance)
            host.instanceWithEditor = nullptr;
    }

    bool isValid() const { return instance.isValid(); }

    bool openEditor()
    {
        if (! instance.openEditor (host.parent->get()))
            return false;

        host.instanceWithEditor = &instance;
        return true;
    }

    void play (int blocks) override
    {
        for (int i = 0; i < blocks; ++i)
        {
            instance.play (1, true);
            host.idleTheOpenEditor();
        }
    }

    std::vector<std::string> load() override { return instance.load (saved); }

    bool hostHasHeardTheLoad() override { return instance.differences (saved, "", true, false).empty(); }

    std::vector<std::string> differences (const char* when, bool afterPlaying) override
    {
        return instance.differences (saved, when, afterPlaying);
    }

private:
    Lv2SessionReloadHost& host;
    const SavedLv2Instance& saved;
    Lv2SessionInstance instance;
};

std::unique_ptr<ReloadedInstance> Lv2SessionReloadHost::makeInstance (int index, bool withEditor, std::string& problem)
{
    auto instance = std::make_unique<Lv2ReloadedInstance> (*this, saved[(size_t) index]);

    if (! instance->isValid())
        problem = "the plug-in does not instantiate";
    else if (withEditor && ! instance->openEditor())
        problem = "the editor does not open";
    else
        return instance;

    return nullptr;
}

class Lv2SessionReload : public ::testing::TestWithParam<EditorCase>
{};
} // namespace

TEST_P (Lv2SessionReload, EveryValueReadsBackAsSavedAfterEachLoadAndAfterPlaying)
{
    reloadSessions (
        [editorOpen = GetParam().editorOpen] { return std::make_unique<Lv2SessionReloadHost> (editorOpen); },
        GetParam());
}

INSTANTIATE_TEST_SUITE_P (Editor,
                          Lv2SessionReload,
                          testing::Values (EditorCase { "Closed", false }, EditorCase { "Open", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

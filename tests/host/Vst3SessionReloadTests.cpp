// The built VST3 in a host that reopens a saved session as Ardour 7.3 does, many times in one
// process with the module loaded throughout. Each session makes its instances, syncs each new
// controller with its component's state (setComponentState), loads the instance's saved state
// (setState, then setComponentState), plays, and is closed: every instance destroyed.
//
// What the plug-in sends the host is taken as Ardour takes it. A performEdit sets the host's own
// copy of the value and goes to the processor with the next block's parameter changes. A
// restartComponent with kParamValuesChanged reads every value from the controller and writes each
// back, to the controller and to the next block, as Ardour's handler did; it reads slowly, as
// Ardour's did while it updated its controls, so a restart that runs beside a load on the host's
// UI thread reads values from before the load. The plug-in calls these from its own message
// thread while the UI thread goes on, unless a run loop is attached (an open editor).
//
// After each load, and again after blocks have run and the restart the load asks for has been
// handled, every parameter must read back as the session saved it: in the host's copy, in the
// controller, and in the processor (its state). A state that fails to save or to load, or that
// lacks a parameter, fails the test. The sessions come and go in the driver both formats share
// (SessionReload.h); this is the VST3's host.

#include "HostRunLoop.h"
#include "SessionReload.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"
#include "Vst3SilentBlock.h"
#include "Vst3TestOwned.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vn::test;

namespace
{
// How long the host's restart handler takes per parameter it reads.
constexpr auto readPause = std::chrono::microseconds (1000);

/** A block's parameter changes: the last value of each parameter, at the block's start. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    explicit ParameterChanges (const std::map<Vst::ParamID, Vst::ParamValue>& changes)
    {
        for (const auto& [id, value] : changes)
            queues.push_back (std::make_unique<Queue> (id, value));
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : Vst::IParamValueQueue
    {
        Queue (Vst::ParamID idToChange, Vst::ParamValue newValue) : id (idToChange), value (newValue) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& point) override
        {
            if (index != 0)
                return kResultFalse;

            offset = 0;
            point = value;
            return kResultOk;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
        tresult PLUGIN_API queryInterface (const TUID, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        const Vst::ParamID id;
        const Vst::ParamValue value;
    };

    std::vector<std::unique_ptr<Queue>> queues;
};

/** The host's side of one instance, as Ardour keeps it: its own copy of every value, and the
    changes the next block carries to the processor.
*/
class ArdourLikeInstanceHost final : public TestOwned<Vst::IComponentHandler>
{
public:
    explicit ArdourLikeInstanceHost (Vst::IEditController& controllerToUse)
        : controller (controllerToUse)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == kResultOk
                && (info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsProgramChange)) == 0)
            {
                ids.push_back (info.id);
                copy[info.id] = controller.getParamNormalized (info.id);
                processorsOwn += (info.flags & Vst::ParameterInfo::kIsBypass) == 0 ? 1 : 0;
            }
        }
    }

    const std::vector<Vst::ParamID>& getIds() const { return ids; }

    /** How many of the parameters are the processor's own, which its state holds: all but the
        wrapper's bypass.
    */
    int countProcessorsOwn() const { return processorsOwn; }

    Vst::ParamValue getHostsCopy (Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> held { mutex };
        return copy[id];
    }

    /** The changes for the next block, taken. */
    std::map<Vst::ParamID, Vst::ParamValue> takeChangesForProcessor()
    {
        const std::lock_guard<std::mutex> held { mutex };
        return std::exchange (toProcessor, {});
    }

    /** Marks a state load's handing of the state to the controller: the restart the load asks
        for begins after this.
    */
    void controllerTakesTheLoadedState() { ++loads; }

    /** Whether a values restart that began after the last load has been handled. */
    bool hasHandledARestartAfterTheLastLoad() const { return handledAfterLoad.load() == loads.load(); }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> held { mutex };
        copy[id] = value;
        toProcessor[id] = value;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            const auto loadBefore = loads.load();
            readEveryValue (readPause);
            handledAfterLoad = loadBefore;
        }

        return kResultOk;
    }

private:
    /** Ardour's handler of a values restart: reads every value, then writes each back, to the
        controller and to the processor.
    */
    void readEveryValue (std::chrono::microseconds pause)
    {
        std::vector<Vst::ParamValue> values;

        for (const auto id : ids)
        {
            values.push_back (controller.getParamNormalized (id));
            std::this_thread::sleep_for (pause);
        }

        for (size_t i = 0; i < ids.size(); ++i)
        {
            {
                const std::lock_guard<std::mutex> held { mutex };
                copy[ids[i]] = values[i];
                toProcessor[ids[i]] = values[i];
            }

            controller.setParamNormalized (ids[i], values[i]);
        }
    }

    Vst::IEditController& controller;
    std::vector<Vst::ParamID> ids;
    int processorsOwn = 0;
    std::mutex mutex;
    std::map<Vst::ParamID, Vst::ParamValue> copy, toProcessor;
    std::atomic<int> loads { 0 }, handledAfterLoad { -1 };
};

/** A state the component wrote, with the values the controller gave each parameter for it and
    the processor's own values in it.
*/
struct SavedVst3Instance
{
    IPtr<MemoryStream> stream = owned (new MemoryStream());
    std::map<Vst::ParamID, Vst::ParamValue> values;
    juce::StringPairArray plainValues;

    IBStream* rewound()
    {
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        return stream;
    }
};

/** The processor's parameters in the state a component writes: id and plain value of each. */
JuceStateParameters plainValuesInVst3State (Vst::IComponent& component)
{
    MemoryStream stream;

    if (component.getState (&stream) != kResultOk)
        return { {}, "the component's getState failed" };

    return parametersInJuceState (stream.getData(), (size_t) stream.getSize());
}

/** An instance as a host makes it, with the host's side of it and the blocks it plays. */
class Vst3SessionInstance
{
public:
    /** The host's side goes into the list given, which outlives the module: the plug-in may
        still be calling it from its message thread while the instance goes. Without the host's
        side, the plug-in's calls into the host find no handler.
    */
    Vst3SessionInstance (Vst3Module& module,
                         FUnknown* hostContext,
                         std::vector<std::unique_ptr<ArdourLikeInstanceHost>>& hostsSides,
                         bool withTheHostsSide = true)
        : instance (module, hostContext)
    {
        if (! instance.problem.isEmpty())
            return;

        processor = FUnknownPtr<Vst::IAudioProcessor> (instance.component);
        hostsSides.push_back (std::make_unique<ArdourLikeInstanceHost> (*instance.controller));
        host = hostsSides.back().get();

        if (withTheHostsSide)
            instance.controller->setComponentHandler (host);

        // The controller takes the new component's state, as Ardour syncs a new instance.
        IPtr<MemoryStream> state = owned (new MemoryStream());
        instance.component->getState (state);
        state->seek (0, IBStream::kIBSeekSet, nullptr);
        instance.controller->setComponentState (state);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, 48000.0 };
        processor->setupProcessing (setup);
        instance.component->setActive (true);
        processor->setProcessing (true);
    }

    ~Vst3SessionInstance()
    {
        if (processor)
        {
            processor->setProcessing (false);
            instance.component->setActive (false);
        }

        if (instance.controller != nullptr)
            instance.controller->setComponentHandler (nullptr);
    }

    const juce::String& getProblem() const { return instance.problem; }

    /** Sets every parameter the host can write to a value of this instance's own and saves it
        into `saved`; what went wrong, one line each.
    */
    std::vector<std::string> save (int seed, SavedVst3Instance& saved)
    {
        std::vector<std::string> problems;

        for (size_t i = 0; i < host->getIds().size(); ++i)
            instance.controller->setParamNormalized (host->getIds()[i],
                                                     std::fmod (0.137 * (double) (seed + 1) + 0.071 * (double) i, 1.0));

        play (1);

        if (instance.component->getState (saved.stream) != kResultOk)
            problems.push_back ("the component's getState failed");

        const auto state = parametersInJuceState (saved.stream->getData(), (size_t) saved.stream->getSize());
        saved.plainValues = state.values;

        if (! state.problem.empty())
            problems.push_back (state.problem);
        else if (state.values.size() != host->countProcessorsOwn())
            problems.push_back (juce::String::formatted ("the saved state holds %d values for the processor's %d "
                                                         "parameters",
                                                         state.values.size(), host->countProcessorsOwn())
                                    .toStdString());

        // What the state holds as an instance reads it: a choice's value is one of its steps.
        for (auto& problem : load (saved))
            problems.push_back (std::move (problem));

        for (const auto id : host->getIds())
            saved.values[id] = instance.controller->getParamNormalized (id);

        return problems;
    }

    /** Loads the saved state as Ardour does; what the instance refused, one line each. */
    std::vector<std::string> load (SavedVst3Instance& saved)
    {
        std::vector<std::string> problems;

        if (instance.component->setState (saved.rewound()) != kResultOk)
            problems.push_back ("the component refused the saved state (setState)");

        // The controller's answer is the SDK base class's kNotImplemented, whatever it did: its
        // values are what tell.
        host->controllerTakesTheLoadedState();
        instance.controller->setComponentState (saved.rewound());
        return problems;
    }

    /** Blocks of silence, each with the changes the host has for the processor. */
    void play (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            Vst3SilentBlock<blockLength> block;
            ParameterChanges changes { host->takeChangesForProcessor() };
            block.data.inputParameterChanges = &changes;
            processor->process (block.data);
        }
    }

    /** What reads back otherwise than the saved instance holds it, one line each. The host's
        copy counts once it has heard the values of the load, from the restart it asks for.
    */
    std::vector<std::string> differences (const SavedVst3Instance& saved, const char* when, bool withTheHostsCopy)
    {
        std::vector<std::string> found;

        for (const auto& [id, value] : saved.values)
        {
            const auto inController = instance.controller->getParamNormalized (id);
            const auto inHost = withTheHostsCopy ? host->getHostsCopy (id) : value;

            if (std::abs (inController - value) > 1.0e-6 || std::abs (inHost - value) > 1.0e-6)
                found.push_back (
                    juce::String::formatted ("%s: parameter %u saved %.4f, controller %.4f, host's copy %.4f", when,
                                             (unsigned) id, value, inController, inHost)
                        .toStdString());
        }

        for (auto& line : stateDifferences (saved.plainValues, plainValuesInVst3State (*instance.component), when))
            found.push_back (std::move (line));

        return found;
    }

    /** The processor's own values in the state the component writes now. */
    JuceStateParameters readPlainValues() { return plainValuesInVst3State (*instance.component); }

    Vst::IEditController& getController() { return *instance.controller; }
    ArdourLikeInstanceHost& getHost() { return *host; }

    static constexpr int32 blockLength = 128;

private:
    Vst3Instance instance;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    ArdourLikeInstanceHost* host = nullptr;
};

/** An instance of a reopened session, its editor open on the host's run loop when asked: the
    host's UI thread serves the run loop while it waits for the next block, so the plug-in's
    messages run there.
*/
class Vst3ReloadedInstance final : public ReloadedInstance
{
public:
    Vst3ReloadedInstance (std::unique_ptr<Vst3SessionInstance> instanceToUse,
                          SavedVst3Instance& savedState,
                          HostRunLoop* runLoopToServe)
        : instance (std::move (instanceToUse)),
          saved (savedState),
          runLoop (runLoopToServe)
    {}

    /** Opens the instance's editor on the run loop; what failed, empty when it is attached. */
    juce::String openEditor()
    {
        editor = std::make_unique<Vst3EditorView> (instance->getController(), runLoop);
        return editor->problem;
    }

    void play (int blocks) override
    {
        constexpr auto blockTime = std::chrono::microseconds (Vst3SessionInstance::blockLength * 1000000 / 48000);

        for (int i = 0; i < blocks; ++i)
        {
            if (runLoop != nullptr)
                runLoop->runFor (std::chrono::duration_cast<std::chrono::milliseconds> (blockTime));
            else
                std::this_thread::sleep_for (blockTime);

            instance->play (1);
        }
    }

    std::vector<std::string> load() override { return instance->load (saved); }

    bool hostHasHeardTheLoad() override { return instance->getHost().hasHandledARestartAfterTheLastLoad(); }

    std::vector<std::string> differences (const char* when, bool afterPlaying) override
    {
        return instance->differences (saved, when, afterPlaying);
    }

private:
    std::unique_ptr<Vst3SessionInstance> instance;
    SavedVst3Instance& saved;
    HostRunLoop* runLoop;
    // Closed before the instance goes.
    std::unique_ptr<Vst3EditorView> editor;
};

/** The VST3's module loaded as Ardour keeps it, from one session to the next; with an editor
    open, the host's run loop that its UI thread serves.
*/
class Vst3SessionReloadHost final : public SessionReloadHost
{
public:
    explicit Vst3SessionReloadHost (bool withEditor)
        : editorOpen (withEditor)
    {}

    std::string getProblem() const override { return {}; }

    std::vector<std::string> saveASession() override
    {
        std::vector<std::string> problems;
        std::vector<std::unique_ptr<Vst3SessionInstance>> makers;

        for (int i = 0; i < instancesPerSession; ++i)
        {
            makers.push_back (std::make_unique<Vst3SessionInstance> (module, &hostApplication, hostsSides, false));
            const auto prefix = "instance " + std::to_string (i) + ": ";

            if (! makers.back()->getProblem().isEmpty())
            {
                problems.push_back (prefix + makers.back()->getProblem().toStdString());
                break;
            }

            saved.push_back (std::make_unique<SavedVst3Instance>());

            for (const auto& problem : makers.back()->save (i, *saved.back()))
                problems.push_back (prefix + problem);
        }

        // The positive control: the loads must have something to restore.
        std::vector<juce::StringPairArray> savedValues;

        for (const auto& each : saved)
            savedValues.push_back (each->plainValues);

        Vst3SessionInstance fresh (module, &hostApplication, hostsSides, false);

        for (auto& problem : unchangedFromAFreshInstance (savedValues, fresh.getProblem().isEmpty()
                                                                           ? fresh.readPlainValues()
                                                                           : JuceStateParameters { {}, "not made" }))
            problems.push_back (std::move (problem));

        return problems;
    }

    std::unique_ptr<ReloadedInstance> makeInstance (int index, bool withEditor, std::string& problem) override
    {
        auto instance = std::make_unique<Vst3SessionInstance> (module, &hostApplication, hostsSides);

        if (! instance->getProblem().isEmpty())
        {
            problem = instance->getProblem().toStdString();
            return nullptr;
        }

        auto reloaded = std::make_unique<Vst3ReloadedInstance> (std::move (instance), *saved[(size_t) index],
                                                                editorOpen ? &runLoop : nullptr);

        if (withEditor)
            if (const auto editorProblem = reloaded->openEditor(); ! editorProblem.isEmpty())
            {
                problem = editorProblem.toStdString();
                return nullptr;
            }

        return reloaded;
    }

private:
    const bool editorOpen;
    Vst::HostApplication hostApplication;
    HostRunLoop runLoop;
    // Outlives the module: the plug-in may call the host's side until the module goes.
    std::vector<std::unique_ptr<ArdourLikeInstanceHost>> hostsSides;
    Vst3Module module { juce::File (ZORCH2_VST3_PATH) };
    std::vector<std::unique_ptr<SavedVst3Instance>> saved;
};

class Vst3SessionReload : public ::testing::TestWithParam<EditorCase>
{};
} // namespace

TEST_P (Vst3SessionReload, EveryValueReadsBackAsSavedAfterEachLoadAndAfterPlaying)
{
    reloadSessions (
        [editorOpen = GetParam().editorOpen] { return std::make_unique<Vst3SessionReloadHost> (editorOpen); },
        GetParam());
}

INSTANTIATE_TEST_SUITE_P (Editor,
                          Vst3SessionReload,
                          testing::Values (EditorCase { "Closed", false }, EditorCase { "Open", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The built VST3 under ThreadSanitizer (the "tsan" preset): host threads make the calls a host
// makes outside processing (connecting the halves through the host's own connection objects, so
// that the controller learns its processor from the component's notify; parameter infos; the
// processing setup; bus arrangements and activations; terminating and releasing) while the
// plug-in's message thread runs an open editor, its timers and the restarts and latency changes
// an instance that plays sends it. The thread that plays that instance sets it up again now and
// then, as a host may between blocks: the same calls, which there take no gate. Each of those calls
// either touches nothing the message thread reads or runs inside the plug-in's gate:
// ThreadSanitizer names any that races it.
//
// The editor opens on the test run's display, without a run loop, so the plug-in runs it on its
// own thread, as before a host attaches its run loop.

#include "HangWatchdog.h"
#include "PollUntil.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"
#include "Vst3OneParameterChange.h"
#include "Vst3SilentBlock.h"
#include "Vst3TestOwned.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace vn::test;

namespace
{

/** A host's connection between the two halves: it hands each message on and is nothing the
    plug-in knows, so the controller cannot find the component's processor through it and asks
    for it with a message, which the component answers in notify.
*/
class HostConnection final : public TestOwned<Vst::IConnectionPoint>
{
public:
    explicit HostConnection (Vst::IConnectionPoint& destinationToUse)
        : destination (destinationToUse)
    {}

    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return destination.notify (message); }

private:
    Vst::IConnectionPoint& destination;
};

/** One instance, its halves connected through the host's connection objects. Each call into the
    plug-in is noted as under way where the module notes its own, one call a scope: in one scope
    around many, the blocked time of their short waits at the plug-in's gate would add up.
*/
class ConnectedInstance
{
public:
    ConnectedInstance (Vst3Module& module, FUnknown* hostContext)
        : calls (*module.calls)
    {
        component = module.create<Vst::IComponent> (kVstAudioEffectClass);
        TUID controllerId {};

        if (component == nullptr
            || calls.during ("the component's initialize", [&] { return component->initialize (hostContext); })
                   != kResultOk
            || calls.during ("getControllerClassId", [&] { return component->getControllerClassId (controllerId); })
                   != kResultOk
            || (controller = module.create<Vst::IEditController> (nullptr, &controllerId)) == nullptr
            || calls.during ("the controller's initialize", [&] { return controller->initialize (hostContext); })
                   != kResultOk)
        {
            problem = "the instance cannot be made";
            return;
        }

        componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);
        processor = FUnknownPtr<Vst::IAudioProcessor> (component);

        if (! componentPoint || ! controllerPoint || ! processor)
        {
            problem = "the instance has no connection points or processor";
            return;
        }

        toController = std::make_unique<HostConnection> (*controllerPoint);
        toComponent = std::make_unique<HostConnection> (*componentPoint);
        calls.during ("the component's connect", [&] { return componentPoint->connect (toController.get()); });
        calls.during ("the controller's connect", [&] { return controllerPoint->connect (toComponent.get()); });
    }

    ~ConnectedInstance()
    {
        processor = nullptr;

        if (componentPoint && controllerPoint)
        {
            calls.during ("the component's disconnect",
                          [&] { return componentPoint->disconnect (toController.get()); });
            calls.during ("the controller's disconnect",
                          [&] { return controllerPoint->disconnect (toComponent.get()); });
        }

        componentPoint = nullptr;
        controllerPoint = nullptr;

        for (FUnknown** half : { (FUnknown**) &controller, (FUnknown**) &component })
        {
            if (*half == nullptr)
                continue;

            calls.during ("terminate", [&] { return FUnknownPtr<IPluginBase> (*half)->terminate(); });
            calls.during ("release", [&] { return (*half)->release(); });
        }
    }

    /** Every parameter's info, read as a host's list of parameters does. */
    bool readParameterInfos()
    {
        const auto count = calls.during ("getParameterCount", [&] { return controller->getParameterCount(); });

        for (int32 index = 0; index < count; ++index)
        {
            Vst::ParameterInfo info {};

            if (calls.during ("getParameterInfo", [&] { return controller->getParameterInfo (index, info); })
                != kResultOk)
                return false;
        }

        return true;
    }

    /** What a host does before it activates: the setup, then the buses' layouts and activations. */
    bool setUp (double sampleRate, bool monoInput)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, sampleRate };
        Vst::SpeakerArrangement input = monoInput ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo,
                                output = Vst::SpeakerArr::kStereo;

        return calls.during ("setupProcessing", [&] { return processor->setupProcessing (setup); }) == kResultOk
               && calls.during ("setBusArrangements",
                                [&] { return processor->setBusArrangements (&input, 1, &output, 1); })
                      == kResultTrue
               && calls.during ("activateBus",
                                [&] { return component->activateBus (Vst::kAudio, Vst::kInput, 0, true); })
                      == kResultTrue
               && calls.during ("activateBus", [&] {
                      return component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
                  }) == kResultTrue;
    }

    /** Switches it on or off as a host does around its blocks. */
    bool setActive (bool on)
    {
        if (on)
            return calls.during ("setActive", [&] { return component->setActive (true); }) == kResultOk
                   && calls.during ("setProcessing", [&] { return processor->setProcessing (true); }) == kResultOk;

        return calls.during ("setProcessing", [&] { return processor->setProcessing (false); }) == kResultOk
               && calls.during ("setActive", [&] { return component->setActive (false); }) == kResultOk;
    }

    static constexpr int32 blockLength = 128;

    juce::String problem;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    FUnknownPtr<Vst::IAudioProcessor> processor;

private:
    CallsUnderWay& calls;
    FUnknownPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    std::unique_ptr<HostConnection> toController, toComponent;
};

} // namespace

TEST (Vst3EntryPoints, HostThreadsSetUpConnectAndEndInstancesWhileTheEditorRuns)
{
    // Threads that wait for each other hang: the watchdog names the calls under way, each call
    // into the plug-in one of its own.
    CallsUnderWay calls;
    const HangWatchdog watchdog { { &calls } };
    Vst::HostApplication hostApplication;
    Vst3Module module { juce::File (ZORCH2_VST3_PATH), &calls };

    // The instance whose editor the message thread runs, played by an audio thread that moves the
    // oversampling (each move changes the latency, which the message thread reports to the
    // controller) and the drive (which the editor shows).
    ConnectedInstance shown { module, &hostApplication };
    ASSERT_TRUE (shown.problem.isEmpty()) << shown.problem;
    const auto oversamplingId = findParameterTitled (*shown.controller, "Oversampling", &calls);
    const auto driveId = findParameterTitled (*shown.controller, "Drive", &calls);
    ASSERT_NE (oversamplingId, Vst::kNoParamId);
    ASSERT_NE (driveId, Vst::kNoParamId);
    ASSERT_TRUE (shown.setUp (48000.0, false));

    Vst3EditorView editor { *shown.controller, nullptr, nullptr, nullptr, &calls };
    ASSERT_TRUE (editor.problem.isEmpty()) << editor.problem.toStdString();
    ASSERT_TRUE (shown.setActive (true));

    std::atomic<bool> hostThreadsDone { false };
    std::atomic<int> blocks { 0 }, failures { 0 }, setUpsWhilePlaying { 0 };

    std::thread audio ([&] {
        for (int block = 0; ! hostThreadsDone; ++block)
        {
            // Set up again on the thread that processes, as its blocks have it: stereo.
            if (block % 64 == 63)
            {
                const auto ok = shown.setActive (false) && shown.setUp (48000.0, false) && shown.setActive (true);
                failures += ok ? 0 : 1;
                ++setUpsWhilePlaying;
            }

            const auto oversampling = (block / 16) % 4 / 7.0;
            OneParameterChange change = block % 2 == 0 ? OneParameterChange { oversamplingId, oversampling }
                                                       : OneParameterChange { driveId, (block % 100) / 100.0 };
            Vst3SilentBlock<ConnectedInstance::blockLength> data;
            data.data.inputParameterChanges = &change;
            calls.during ("process", [&] { return shown.processor->process (data.data); });
            ++blocks;
        }
    });

    // Instances made, set up, read and ended on host threads, as a host that builds its tracks on
    // worker threads does; each also reads the shown instance's parameter infos meanwhile. They
    // go on until the instance that plays has been set up again meanwhile at least once.
    constexpr int hostThreads = 3, instancesEach = 4;
    std::vector<std::thread> hosts;

    for (int thread = 0; thread < hostThreads; ++thread)
        hosts.emplace_back ([&, thread] {
            for (int i = 0; i < instancesEach || setUpsWhilePlaying.load() == 0; ++i)
            {
                ConnectedInstance instance { module, &hostApplication };

                const auto ok = instance.problem.isEmpty() && instance.readParameterInfos()
                                && instance.setUp (44100.0 * (1 + (i + thread) % 2), (i + thread) % 2 == 0)
                                && instance.setUp (48000.0, false) && shown.readParameterInfos();

                failures += ok ? 0 : 1;
            }
        });

    // The host's UI thread keeps its window's connection drained while the message thread paints.
    std::thread joiner ([&] {
        for (auto& host : hosts)
            host.join();

        hostThreadsDone = true;
    });

    pollUntil ([&] { return hostThreadsDone.load(); }, noDeadline, [&] {
        editor.drainHostWindow();
        std::this_thread::sleep_for (std::chrono::milliseconds (1)); // a UI loop's pace
    });

    joiner.join();
    audio.join();

    shown.setActive (false);

    EXPECT_EQ (failures.load(), 0) << "an instance could not be made, read or set up";
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (setUpsWhilePlaying.load(), 0) << "the instance that plays was never set up again";
}

/*  A host's thread sets the view's scale factor while its UI thread closes the view and opens it
    again (attached reads the factor the view and its controller keep): each takes turns at the
    plug-in's gate, or ThreadSanitizer names the race. The factor stays what it was, so that no
    resize comes from the other thread.
*/
TEST (Vst3EntryPoints, AScaleFactorSetWhileTheViewOpensAgainTakesItsTurn)
{
    CallsUnderWay calls;
    const HangWatchdog watchdog { { &calls } };
    Vst::HostApplication hostApplication;
    Vst3Module module { juce::File (ZORCH2_VST3_PATH), &calls };
    ConnectedInstance shown { module, &hostApplication };
    ASSERT_TRUE (shown.problem.isEmpty()) << shown.problem;

    Vst3EditorView editor { *shown.controller, nullptr, nullptr, nullptr, &calls };
    ASSERT_TRUE (editor.problem.isEmpty()) << editor.problem.toStdString();

    std::atomic<bool> reopened { false };
    std::atomic<int> factorsTaken { 0 };

    std::thread host ([&] {
        while (! reopened)
            factorsTaken += editor.setContentScaleFactor (1.0f) ? 1 : 0;
    });

    auto reopenings = 0;

    for (int i = 0; i < 20; ++i)
    {
        editor.removeKeepingTheView (Vst3EditorView::CloseOrder::frameNeverTakenBack);
        reopenings += editor.attachAgain() ? 1 : 0;
        editor.drainHostWindow();
    }

    reopened = true;
    host.join();

    EXPECT_EQ (reopenings, 20) << "the view did not attach again";
    EXPECT_GT (factorsTaken.load(), 0) << "the view took no scale factor";
}

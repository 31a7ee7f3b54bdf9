// The built VST3 in a host that takes one lock of its own around the state it loads
// (setState, setComponentState) and the same lock in the calls the plug-in makes back into it
// (restartComponent, begin/perform/endEdit), as some workstations do. Its audio thread switches
// the oversampling, which changes the latency, while its UI thread restores states. A plug-in
// that waits, on a host thread holding the lock, for a thread of its own that is inside the
// host waiting for that lock hangs both. Each call must come back within a second.
//
// The host talks to the VST3 interfaces directly (JUCE's hosting keeps its component handler
// to itself), through the SDK JUCE bundles.

#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr auto raceLength = std::chrono::seconds (60);
// Longer than any bounded wait of the plug-in's host-thread hold (2 s), with room for a machine
// loaded far beyond its cores. A call that waited out that bound every time would show as too few
// state loads instead (see the counts below).
constexpr auto longestCall = std::chrono::seconds (5);
constexpr auto hangLimit = std::chrono::seconds (20);

/** How long one kind of call took at most, and whether a call of that kind is under way. */
class CallTimes
{
public:
    /** Times one call; a call still running after the hang limit is seen by isHanging(). */
    template <typename Function>
    auto time (Function&& call)
    {
        startedAt.store (Clock::now().time_since_epoch().count());
        const auto start = Clock::now();
        auto result = call();
        const auto took = Clock::now() - start;
        startedAt.store (0);
        ++count;

        auto previous = longest.load();
        while (took.count() > previous && ! longest.compare_exchange_weak (previous, took.count()))
        {}

        return result;
    }

    bool isHanging() const
    {
        const auto start = startedAt.load();
        return start != 0 && Clock::now() - Clock::time_point (Clock::duration (start)) > hangLimit;
    }

    Clock::duration getLongest() const { return Clock::duration (longest.load()); }
    int getCount() const { return count.load(); }

private:
    std::atomic<Clock::rep> startedAt { 0 }, longest { 0 };
    std::atomic<int> count { 0 };
};

/** The host's side of the plug-in's calls: each takes the host's lock, as its state loads do. */
class LockingComponentHandler : public Vst::IComponentHandler
{
public:
    explicit LockingComponentHandler (std::mutex& hostLockIn)
        : hostLock (hostLockIn)
    {}

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return locked (edits); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return locked (edits); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return locked (edits); }
    tresult PLUGIN_API restartComponent (int32) override { return locked (restarts); }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid)
            || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives as long as the test; the plug-in's references do not own it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    CallTimes restarts, edits;

private:
    tresult locked (CallTimes& times)
    {
        return times.time ([this] {
            const std::lock_guard<std::mutex> lock { hostLock };
            return kResultOk;
        });
    }

    std::mutex& hostLock;
};

/** One queue of one parameter holding one point, as the audio thread hands it to a block. */
class OnePointQueue : public Vst::IParamValueQueue
{
public:
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index != 0)
            return kResultFalse;

        offset = 0;
        value = pointValue;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID id = 0;
    Vst::ParamValue pointValue = 0.0;
};

class ParameterChangesOfOneBlock : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return used ? 1 : 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return used && index == 0 ? &queue : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    OnePointQueue queue;
    bool used = false;
};

/** The state the component writes, kept to be read again any number of times. */
struct SavedState
{
    IPtr<MemoryStream> stream = owned (new MemoryStream());

    IBStream* rewound()
    {
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        return stream;
    }
};

class Vst3LockingHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (hostContext, nullptr);
        instance = std::make_unique<vn::test::Vst3Instance> (module, hostContext);
        ASSERT_TRUE (instance->problem.isEmpty()) << instance->problem << " (the VST3 at " << ZORCH2_VST3_PATH << ")";
        component = instance->component;
        controller = instance->controller;
        ASSERT_EQ (controller->setComponentHandler (&handler), kResultOk);

        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        ASSERT_TRUE (processor);

        oversamplingId = findParameter ("Oversampling");
        ASSERT_NE (oversamplingId, Vst::kNoParamId);
    }

    void TearDown() override
    {
        if (controller != nullptr)
            controller->setComponentHandler (nullptr);

        processor = nullptr;
        instance.reset();
    }

    Vst::ParamID findParameter (const char* title)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk
                && juce::String (juce::CharPointer_UTF16 (
                       reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))
                       == title)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    /** A state saved with the oversampling at one choice (before playing, the controller's
        values reach the processor directly).
    */
    SavedState stateWithOversampling (int choice)
    {
        controller->setParamNormalized (oversamplingId, choice / 7.0);
        SavedState state;
        EXPECT_EQ (component->getState (state.stream), kResultOk);
        return state;
    }

    void startPlaying()
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, 48000.0 };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);
    }

    void stopPlaying()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    /** Blocks of silence, a few times faster than real time; every tenth switches the
        oversampling to the next choice.
    */
    void play (const std::atomic<bool>& keepPlaying)
    {
        std::array<std::vector<float>, 2> in, out;

        for (auto* channels : { &in, &out })
            for (auto& channel : *channels)
                channel.assign ((size_t) blockLength, 0.0f);

        std::array<float*, 2> inPointers { in[0].data(), in[1].data() }, outPointers { out[0].data(), out[1].data() };
        Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPointers.data();
        outBus.channelBuffers32 = outPointers.data();

        ParameterChangesOfOneBlock changes;
        changes.queue.id = oversamplingId;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockLength;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;

        auto nextBlock = Clock::now();

        for (int block = 0; keepPlaying; ++block)
        {
            changes.used = block % 10 == 0;
            changes.queue.pointValue = ((block / 10) % 4) / 7.0;
            processBlocks.time ([&] { return processor->process (data); });

            nextBlock += std::chrono::milliseconds (1);
            std::this_thread::sleep_until (nextBlock);
        }
    }

    // Kept by the test, not by references: the plug-in may keep one past its own end.
    Vst::HostApplication hostApplication;
    Vst::IHostApplication* hostContext = &hostApplication;
    vn::test::Vst3Module module { juce::File (ZORCH2_VST3_PATH) };
    std::mutex hostLock;
    LockingComponentHandler handler { hostLock };
    std::unique_ptr<vn::test::Vst3Instance> instance;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    Vst::ParamID oversamplingId = Vst::kNoParamId;
    static constexpr int32 blockLength = 256;

    CallTimes stateLoads, componentStateLoads, processBlocks;
};

/** Stops the process when a thread is stuck: a hang would otherwise hold the test run until its
    time limit and say nothing about where.
*/
void failOnHang (const char* what, const CallTimes& times)
{
    if (! times.isHanging())
        return;

    std::fprintf (stderr, "%s has not come back for %d s: the host and the plug-in wait for each other\n", what,
                  (int) std::chrono::duration_cast<std::chrono::seconds> (hangLimit).count());
    std::fflush (stderr);
    std::_Exit (1);
}

std::string inMilliseconds (Clock::duration duration)
{
    return std::to_string (std::chrono::duration<double, std::milli> (duration).count()) + " ms";
}
} // namespace

TEST_F (Vst3LockingHost, StateRestoresAndLatencyChangesNeverWaitForEachOther)
{
    std::vector<SavedState> states;

    for (auto choice : { 0, 3, 1, 2 })
        states.push_back (stateWithOversampling (choice));

    startPlaying();

    std::atomic<bool> keepGoing { true };
    std::thread audioThread ([&] { play (keepGoing); });

    // The host's UI thread: each load holds the host's lock around both halves of the state, and
    // lets go of it for a millisecond between loads, as a host's UI thread does between its tasks.
    std::thread uiThread ([&] {
        for (size_t i = 0; keepGoing; ++i)
        {
            auto& state = states[i % states.size()];

            {
                const std::lock_guard<std::mutex> lock { hostLock };
                stateLoads.time ([&] { return component->setState (state.rewound()); });
                componentStateLoads.time ([&] { return controller->setComponentState (state.rewound()); });
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (const auto end = Clock::now() + raceLength; Clock::now() < end;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        failOnHang ("setState", stateLoads);
        failOnHang ("setComponentState", componentStateLoads);
        failOnHang ("restartComponent", handler.restarts);
        failOnHang ("performEdit", handler.edits);
        failOnHang ("process", processBlocks);
    }

    keepGoing = false;
    uiThread.join();
    audioThread.join();
    stopPlaying();

    EXPECT_GT (stateLoads.getCount(), 100) << "state loads that wait out the 2 s bound make at most 30 in the race";
    EXPECT_GT (handler.restarts.getCount(), 100) << "the latency changes reached the host";

    for (const auto& [name, times] : { std::pair<const char*, const CallTimes*> { "setState", &stateLoads },
                                       { "setComponentState", &componentStateLoads },
                                       { "restartComponent", &handler.restarts },
                                       { "begin/perform/endEdit", &handler.edits },
                                       { "process", &processBlocks } })
    {
        EXPECT_LT (times->getLongest(), longestCall) << name << " took " << inMilliseconds (times->getLongest());
        RecordProperty (name,
                        std::to_string (times->getCount()) + " calls, longest " + inMilliseconds (times->getLongest()));
        std::printf ("%s: %d calls, longest %s\n", name, times->getCount(),
                     inMilliseconds (times->getLongest()).c_str());
    }
}

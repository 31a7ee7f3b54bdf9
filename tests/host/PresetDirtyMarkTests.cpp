// A reopened session's preset stays as it was saved, clean, while neither the user nor the host
// changes a value: a new instance of the built plug-in restores a state that names the factory
// preset Init, not modified, and the host then does what hosts do around a load without changing
// any value: plays, writes back every value it has (the values the plug-in told it), activates the
// instance again, and re-activates it for a latency change after a state that turns the
// oversampling on; or, right after the load, writes every value of the copy it keeps in its
// session. The state it then saves, once the plug-in's message thread has served what those steps
// posted to it, must still name Init as not modified (dirty="0").
// Each format through its interfaces directly: VST3 with the test's own host, LV2 with the
// lifecycle test's host code.

#include "Lv2Instance.h"
#include "Lv2Library.h"
#include "MessageLoopTurn.h"
#include "PluginMessageThreads.h"
#include "ProcessorTestSupport.h"
#include "SessionReload.h"
#include "Vst3OneParameterChange.h"
#include "Vst3ProcessingInstance.h"
#include "Vst3SilentBlock.h"

#include "engine/PresetBanks.h"

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace vn;
using namespace vn::test;

namespace
{
/** What the host does after the load, before it saves. */
enum class HostStep
{
    play,
    writeBackEveryValue, // what the plug-in told it (VST3: what the controller reads)
    writeItsStoredValues, // its session's copy, as saved (VST3: what the controller reads)
    activateAgain,
};

struct CleanPresetCase
{
    const char* name;
    bool oversamplingOn; // a state whose first block changes the latency
    std::vector<HostStep> steps;
};

const CleanPresetCase cleanPresetCases[] = {
    { "its first blocks", false, { HostStep::play } },
    { "the host writing back every value it heard", false, { HostStep::play, HostStep::writeBackEveryValue } },
    { "the host writing its stored values before the first block",
      false,
      { HostStep::writeItsStoredValues, HostStep::play } },
    { "an activation again", false, { HostStep::play, HostStep::activateAgain } },
    { "a re-activation for the oversampling's latency", true, { HostStep::play, HostStep::activateAgain } },
};

/** A state of the plug-in's that names Init as its preset, not modified. */
juce::MemoryBlock initStateClean (bool oversamplingOn)
{
    auto processor = makeProcessor();

    if (oversamplingOn)
        setPlain (*processor, "oversampling", 2.0f);

    processor->presetsManager.currentPresetPath.set (Zorch2::PresetBanks::getInitPresetFile().getFullPathName());
    processor->presetsManager.setDirty (false);
    return saveState (*processor);
}

/** The lastPreset element's dirty mark in a saved state, wherever the format put the plug-in's
    own state (JUCE's binary XML); "none" when it has none.
*/
std::string dirtyMarkIn (const void* data, size_t size)
{
    const auto* begin = static_cast<const char*> (data);
    const char magic[] = { 'V', 'C', '2', '!' };
    const auto* start = std::search (begin, begin + size, magic, magic + 4);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (start, (int) (begin + size - start));

    if (xml == nullptr)
        return "none (no state)";

    const auto* lastPreset = xml->getChildByName ("lastPreset");
    return lastPreset == nullptr ? "none (no preset)" : lastPreset->getStringAttribute ("dirty", "none").toStdString();
}

IBStream* rewoundStream (MemoryStream& stream)
{
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    return &stream;
}
} // namespace

TEST (PresetDirtyMark, AVst3InstanceKeepsARestoredCleanPresetCleanWhileNoValueChanges)
{
    const ScopedCleanSettings settings;

    for (const auto& c : cleanPresetCases)
    {
        const PlugInThreadsFromNowOn pluginsThreads;
        Vst3ProcessingInstance vst3 (juce::File (ZORCH2_VST3_PATH), { Vst::kRealtime, Vst::kSample32, 256, 48000.0 });
        ASSERT_TRUE (vst3.problem.isEmpty()) << vst3.problem;
        auto& component = *vst3.instance.component;
        auto& controller = *vst3.instance.controller;
        auto& processor = *vst3.processor;

        const auto state = initStateClean (c.oversamplingOn);
        MemoryStream loaded;
        loaded.write (const_cast<void*> (state.getData()), (int32) state.getSize(), nullptr);
        ASSERT_EQ (component.setState (rewoundStream (loaded)), kResultOk) << c.name;
        controller.setComponentState (rewoundStream (loaded));

        Vst3SilentBlock<256> block;
        const auto play = [&] {
            for (int i = 0; i < 4; ++i)
                processor.process (block.data);
        };

        for (const auto step : c.steps)
        {
            switch (step)
            {
                case HostStep::play:
                    play();
                    // The compressor's 2 samples alone without the oversampling.
                    EXPECT_EQ (processor.getLatencySamples() > 2, c.oversamplingOn) << c.name;
                    break;

                case HostStep::writeBackEveryValue:
                case HostStep::writeItsStoredValues:
                    // To the controller, and to the processor with a block each, as the host's
                    // automation lane sends the value it holds.
                    for (int32 i = 0; i < controller.getParameterCount(); ++i)
                    {
                        Vst::ParameterInfo info {};

                        if (controller.getParameterInfo (i, info) != kResultOk
                            || (info.flags & Vst::ParameterInfo::kIsReadOnly) != 0)
                            continue;

                        const auto value = controller.getParamNormalized (info.id);
                        controller.setParamNormalized (info.id, value);
                        OneParameterChange change { info.id, value };
                        block.data.inputParameterChanges = &change;
                        processor.process (block.data);
                        block.data.inputParameterChanges = nullptr;
                    }
                    break;

                case HostStep::activateAgain:
                    processor.setProcessing (false);
                    component.setActive (false);
                    processor.setupProcessing (vst3.setup);
                    component.setActive (true);
                    processor.setProcessing (true);
                    play();
                    break;
            }
        }

        // A mark set from a message the steps posted would come only now.
        ASSERT_TRUE (pluginsThreads.waitUntilTheMessageThreadHasServedWhatWasPosted (messageLoopDeadline)) << c.name;
        MemoryStream saved;
        ASSERT_EQ (component.getState (&saved), kResultOk) << c.name;
        EXPECT_EQ (dirtyMarkIn (saved.getData(), (size_t) saved.getSize()), "0")
            << "after " << c.name << ", the saved state marks the restored preset modified";
    }
}

TEST (PresetDirtyMark, AnLv2InstanceKeepsARestoredCleanPresetCleanWhileNoValueChanges)
{
    const ScopedCleanSettings settings;
    const PlugInThreadsFromNowOn pluginsThreads;
    Lv2Library library { ZORCH2_LV2_PATH, ZORCH2_LV2_URI };
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    std::minstd_rand random { 1 };

    for (const auto& c : cleanPresetCases)
    {
        Lv2Instance instance (library);
        ASSERT_TRUE (instance.isValid()) << c.name;
        const auto state = initStateClean (c.oversamplingOn);
        ASSERT_TRUE (instance.restoreState (state.toBase64Encoding().toStdString())) << c.name;

        // The host's copy of the session: each parameter's plain value as the state holds it.
        std::vector<std::pair<LV2_URID, float>> stored;
        const auto inState = parametersInJuceState (state.getData(), state.getSize());
        ASSERT_TRUE (inState.problem.empty()) << inState.problem;

        for (const auto& parameter : library.parameters)
            if (const auto id = parameter.uri.substr (parameter.uri.rfind (':') + 1); inState.values.containsKey (id))
                stored.emplace_back (parameter.urid, inState.values[id].getFloatValue());

        ASSERT_EQ (stored.size(), library.parameters.size()) << c.name;

        // What the plug-in told the host, which a host that writes back sends with the next block.
        std::vector<std::pair<LV2_URID, float>> heard;
        const auto play = [&] {
            for (int i = 0; i < 4; ++i)
            {
                instance.run ({}, random);
                const auto reported = instance.reportedParameterValues();
                heard.insert (heard.end(), reported.begin(), reported.end());
            }
        };

        for (const auto step : c.steps)
        {
            switch (step)
            {
                case HostStep::play:
                    play();
                    EXPECT_EQ (instance.reportedLatency() > 2.0f, c.oversamplingOn) << c.name;
                    break;

                case HostStep::writeBackEveryValue:
                    ASSERT_FALSE (heard.empty()) << c.name << ": the plug-in told the host no value";
                    instance.run (heard, random);
                    play();
                    break;

                case HostStep::writeItsStoredValues:
                    instance.run (stored, random);
                    break;

                case HostStep::activateAgain:
                    instance.reactivate();
                    play();
                    break;
            }
        }

        ASSERT_TRUE (pluginsThreads.waitUntilTheMessageThreadHasServedWhatWasPosted (messageLoopDeadline)) << c.name;
        juce::MemoryBlock saved;
        ASSERT_TRUE (saved.fromBase64Encoding (instance.saveState())) << c.name;
        EXPECT_EQ (dirtyMarkIn (saved.getData(), saved.getSize()), "0")
            << "after " << c.name << ", the saved state marks the restored preset modified";
    }
}

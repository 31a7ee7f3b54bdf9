// A host reads the plug-in's latency on the thread that processed, right after the block in which
// the oversampling changed, without serving any message loop (an offline render does not): it is
// the latency of the processing path that block ran through. VST3: IAudioProcessor::
// getLatencySamples, through the VST3 interfaces directly; LV2: the latency port, which JUCE's LV2
// hosting reads after each run.

#include "HostedPlugin.h"
#include "Vst3OneParameterChange.h"
#include "Vst3ProcessingInstance.h"
#include "Vst3SilentBlock.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

using namespace Steinberg;
using namespace vn::test;

namespace
{
struct LatencyCase
{
    int choice, latency; // the compressor's 2 samples and the oversampler's whole samples
};

// From the starting choice (off, 2 samples) through every oversampler and back.
const LatencyCase latencyCases[] = { { 1, 5 }, { 2, 7 }, { 3, 7 }, { 0, 2 }, { 3, 7 }, { 1, 5 } };
constexpr int numOversamplingChoices = 8;

TEST (LatencyAtOnce, AVst3HostReadsTheProcessingPathsLatencyRightAfterTheBlock)
{
    Vst3ProcessingInstance vst3 (juce::File (ZORCH2_VST3_PATH), { Vst::kOffline, Vst::kSample32, 256, 48000.0 });
    ASSERT_TRUE (vst3.problem.isEmpty()) << vst3.problem;
    auto& processor = vst3.processor;

    const auto oversampling = findParameterTitled (*vst3.instance.controller, "Oversampling");
    ASSERT_NE (oversampling, Vst::kNoParamId);

    Vst3SilentBlock<256> block;
    ASSERT_EQ (processor->process (block.data), kResultOk);
    ASSERT_EQ (processor->getLatencySamples(), 2u);

    for (const auto& c : latencyCases)
    {
        OneParameterChange change { oversampling, c.choice / (double) (numOversamplingChoices - 1) };
        block.data.inputParameterChanges = &change;
        ASSERT_EQ (processor->process (block.data), kResultOk);
        block.data.inputParameterChanges = nullptr;

        EXPECT_EQ (processor->getLatencySamples(), (uint32) c.latency) << "choice " << c.choice;
    }
}

TEST (LatencyAtOnce, TheLv2LatencyPortShowsTheProcessingPathsLatencyInTheSameRun)
{
    const auto uri = linkLv2BundleForJucesHosting (juce::File (ZORCH2_LV2_PATH), ZORCH2_LV2_URI);
    juce::LV2PluginFormat format;
    auto plugin = loadPlugin (format, uri, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    plugin->setPlayConfigDetails (2, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);

    auto* oversampling = findLv2Parameter (*plugin, "oversampling");
    ASSERT_NE (oversampling, nullptr);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin->processBlock (buffer, midi);
    ASSERT_EQ (plugin->getLatencySamples(), 2);

    for (const auto& c : latencyCases)
    {
        // Sent to the plug-in with the next run, which reports the latency it ran at.
        oversampling->setValue ((float) c.choice / (float) (numOversamplingChoices - 1));
        buffer.clear();
        plugin->processBlock (buffer, midi);

        EXPECT_EQ (plugin->getLatencySamples(), c.latency) << "choice " << c.choice;
    }

    plugin->releaseResources();
}
} // namespace

// Blocks longer than the maximum the host prepared the plug-in for, through each format's
// wrapper. VST3 forbids them and LV2 bounds them, but a host that sends one anyway must get
// what the plug-in gives for the same samples in blocks it was prepared for.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

using namespace vn::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maximumBlock = 64;

enum class Format
{
    vst3,
    lv2
};

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Format format)
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (format == Format::vst3)
    {
        juce::VST3PluginFormat vst3;
        plugin = loadPlugin (vst3, ZORCH2_VST3_PATH, sampleRate, maximumBlock);
    }
    else
    {
        // JUCE's LV2 hosting searches ~/.lv2, which is a temporary folder in the tests.
        const juce::File bundle { ZORCH2_LV2_PATH };
        const auto userBundles = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
        userBundles.createDirectory();
        bundle.createSymbolicLink (userBundles.getChildFile (bundle.getFileName()), true);
        ::unsetenv ("LV2_PATH");

        juce::LV2PluginFormat lv2;
        lv2.searchPathsForPlugins (lv2.getDefaultLocationsToSearch(), true);
        plugin = loadPlugin (lv2, ZORCH2_LV2_URI, sampleRate, maximumBlock);
    }

    if (plugin == nullptr)
        return {};

    // Every stage that keeps state from block to block: modulated drive, the x4 oversampler
    // with its latency, the compressor and the filter.
    const std::pair<const char*, float> settings[] = {
        { "Drive", 0.6f },           { "Drive Mod Depth", 0.5f }, { "Filter Freq Mod Depth", 0.4f },
        { "Comp On/Off", 1.0f },     { "Comp Amount", 0.5f },     { "Oversampling", 2.0f / 7.0f },
        { "LFO A Free Rate", 0.7f },
    };

    for (const auto& [name, value] : settings)
    {
        auto found = false;
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
            {
                parameter->setValue (value);
                found = true;
            }
        EXPECT_TRUE (found) << name;
    }

    plugin->setPlayConfigDetails (2, 2, sampleRate, maximumBlock);
    plugin->prepareToPlay (sampleRate, maximumBlock);
    return plugin;
}

juce::AudioBuffer<float> makeInput (int length)
{
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i,
                              0.5f * std::sin ((float) i * (0.02f + 0.01f * (float) channel))
                                  + 0.1f * (random.nextFloat() - 0.5f));

    return buffer;
}

/** Renders the buffer in place through the plug-in in blocks of the given lengths. */
void renderInBlocksOf (juce::AudioPluginInstance& plugin,
                       juce::AudioBuffer<float>& buffer,
                       const std::vector<int>& lengths)
{
    juce::MidiBuffer midi;
    auto start = 0;

    for (const auto length : lengths)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        plugin.processBlock (block, midi);
        start += length;
    }
}
} // namespace

class OversizedBlocks : public ::testing::TestWithParam<Format>
{};

TEST_P (OversizedBlocks, GiveWhatTheSameSamplesGiveInBlocksOfThePreparedSize)
{
    // 2, 4 and 16 times the prepared maximum, then one that leaves a shorter last piece. The
    // allowed blocks before each oversized one are whole multiples of the maximum, so the
    // reference's blocks of the maximum start where the wrapper's pieces do.
    const std::vector<int> lengths { maximumBlock, 2 * maximumBlock, 4 * maximumBlock, 16 * maximumBlock,
                                     maximumBlock + 36 };
    auto total = 0;
    for (const auto length : lengths)
        total += length;

    auto reference = loadPrepared (GetParam());
    auto oversized = loadPrepared (GetParam());
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (oversized, nullptr);

    auto expected = makeInput (total);
    auto heard = makeInput (total);
    renderInBlocks (*reference, expected, maximumBlock);
    renderInBlocksOf (*oversized, heard, lengths);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (heard.getSample (channel, i), expected.getSample (channel, i))
                << "channel " << channel << ", sample " << i;

    // Not the input passed through: the settings above change the sound.
    const auto input = makeInput (total);
    EXPECT_NE (expected.getSample (0, total - 1), input.getSample (0, total - 1));

    reference->releaseResources();
    oversized->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (EachWrapper,
                          OversizedBlocks,
                          ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return test.param == Format::vst3 ? "Vst3" : "Lv2"; });

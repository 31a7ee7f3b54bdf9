// A host that breaks its word and sends blocks longer than the maximum it prepared the plug-in
// for must get the same output as from blocks within that maximum, and no memory outside the
// plug-in's buffers may be touched (the sanitizer build shows that). Through the built VST3 and
// LV2, whose wrappers keep scratch buffers of the prepared size and process such a block in
// pieces of that size.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace vn::test;

namespace
{
constexpr int preparedMaximum = 256;
constexpr double hostSampleRate = 48000.0;

struct FormatCase
{
    const char* name;
    bool isVst3;
};

const FormatCase formats[] = { { "Vst3", true }, { "Lv2", false } };

class OversizedBlocks : public testing::TestWithParam<FormatCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto plugin = loadPlugin (*format, identifier, hostSampleRate, preparedMaximum);

        if (plugin != nullptr)
        {
            plugin->enableAllBuses();
            plugin->prepareToPlay (hostSampleRate, preparedMaximum);
            setUpStages (*plugin);
        }

        return plugin;
    }

    /** Every stage on, none of them random (no dither, no jitter), and the drive and the filter
        moved by a free-running LFO: state that carries from piece to piece.
    */
    void setUpStages (juce::AudioPluginInstance& plugin)
    {
        const std::pair<const char*, float> settings[] = {
            { "drive", 0.7f },
            { "driveModDepth", 0.5f },
            { "crush", 0.4f },
            { "crushDitherAmount", 0.0f },
            { "downsamp", 0.3f },
            { "downsampJitter", 0.0f },
            { "compEnabled", 1.0f },
            { "compAmount", 0.5f },
            { "filterEnabled", 1.0f },
            { "filterRes", 0.5f },
            { "filterFreqModDepth", 0.4f },
            { "lfo0FreeRate", 0.7f },
            { "oversampling", 2.0f / 7.0f },
        };

        for (const auto& [id, value] : settings)
        {
            auto* parameter =
                GetParam().isVst3 ? findVst3Parameter (plugin, id) : findLv2Parameter (plugin, id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValue (value);
        }
    }

    const juce::String identifier = GetParam().isVst3
                                        ? juce::String (ZORCH2_VST3_PATH)
                                        : linkLv2BundleForJucesHosting (juce::File (ZORCH2_LV2_PATH), ZORCH2_LV2_URI);
    std::unique_ptr<juce::AudioPluginFormat> format =
        GetParam().isVst3 ? std::unique_ptr<juce::AudioPluginFormat> (std::make_unique<juce::VST3PluginFormat>())
                          : std::make_unique<juce::LV2PluginFormat>();
};

/** Plays the input through the plug-in in blocks of the given lengths, in place. */
void play (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, const std::vector<int>& lengths)
{
    juce::MidiBuffer midi;
    auto start = 0;

    for (const auto length : lengths)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin.processBlock (block, midi);
        start += length;
    }
}
} // namespace

TEST_P (OversizedBlocks, GiveTheOutputOfAllowedBlocksWithoutTouchingOtherMemory)
{
    auto oversized = load();
    auto reference = load();
    ASSERT_NE (oversized, nullptr);
    ASSERT_NE (reference, nullptr);
    ASSERT_FALSE (HasFatalFailure());

    // Allowed blocks around blocks of 2, 4 and 16 times the prepared maximum, some starting off
    // the grid of whole maxima, and one oversized block whose last piece is shorter.
    const std::vector<int> lengths { preparedMaximum,     2 * preparedMaximum,  100, 4 * preparedMaximum,
                                     preparedMaximum,     16 * preparedMaximum, 37,  16 * preparedMaximum,
                                     preparedMaximum + 36 };
    std::vector<int> allowedLengths;

    for (const auto length : lengths)
    {
        for (auto left = length; left > 0; left -= preparedMaximum)
            allowedLengths.push_back (juce::jmin (left, preparedMaximum));
    }

    const auto total = std::accumulate (lengths.begin(), lengths.end(), 0);
    juce::AudioBuffer<float> input (2, total);
    juce::Random noise (3);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            input.setSample (channel, i,
                             0.5f * std::sin (0.003f * (float) i * (float) (channel + 1))
                                 + 0.1f * (noise.nextFloat() - 0.5f));

    auto output = input, expected = input;
    play (*oversized, output, lengths);
    play (*reference, expected, allowedLengths);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (output.getSample (channel, i), expected.getSample (channel, i))
                << "channel " << channel << ", sample " << i << " of " << total;

    // Not the input passed through: the settings change the sound.
    EXPECT_NE (expected.getSample (0, total - 1), input.getSample (0, total - 1));
}

INSTANTIATE_TEST_SUITE_P (Host, OversizedBlocks, testing::ValuesIn (formats), [] (const auto& testCase) {
    return std::string (testCase.param.name);
});

// The built VST3 driven by a careless host: odd block lengths and sample rates, preparation
// repeated without order, every parameter automated at every block (also through typed
// texts), input full of NaN, infinities and huge values, bypass switched on and off. The
// output must stay finite and inside [-4, 4] whatever happens.

#include "HostedPlugin.h"
#include "HostileInput.h"

#include <gtest/gtest.h>

using namespace vn::test;

namespace
{
class Vst3Stress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin (format, ZORCH2_VST3_PATH);
        ASSERT_NE (plugin, nullptr);

        for (auto* parameter : plugin->getParameters())
            if (parameter != plugin->getBypassParameter())
                automated.add (parameter);

        ASSERT_EQ (automated.size(), 44);
        ASSERT_NE (plugin->getBypassParameter(), nullptr);
    }

    /** Every parameter gets a new value, from a number or from a text. */
    void automateEverything()
    {
        for (auto* parameter : automated)
        {
            if (random.nextInt (4) == 0)
            {
                const auto text = randomText (random);
                const auto value = parameter->getValueForText (text);
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f)
                    << parameter->getName (64) << " parses \"" << text << "\" to " << value;
                parameter->setValue (value);
            }
            else
            {
                parameter->setValue (randomNormalised (random));
            }
        }
    }

    /** One round: prepared at a rate and a maximum block, then blocks of every length up to
        that maximum, some bypassed. Blocks longer than the maximum break the VST3 contract
        and JUCE's VST3 wrapper copies them into buffers of the prepared size, so the
        processor's own tests send those.
    */
    void runRound (double sampleRate, int maximumBlock, int numBlocks)
    {
        // Only prepareToPlay itself: JUCE's hosting skips the plug-in's set-up when the rate and
        // block size it already holds match.
        plugin->prepareToPlay (sampleRate, maximumBlock);

        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;
        auto* bypass = plugin->getBypassParameter();

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto length =
                random.nextInt (5) == 0 ? random.nextInt (2) * maximumBlock : random.nextInt (maximumBlock + 1);

            automateEverything();
            if (HasFatalFailure())
                return;

            if (random.nextInt (6) == 0)
                bypass->setValue (bypass->getValue() < 0.5f ? 1.0f : 0.0f);

            if (random.nextInt (40) == 0)
                plugin->reset();

            fillInput (buffer, length, random);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

            const auto hostBypasses = random.nextInt (5) == 0;
            const auto bypassed = hostBypasses || bypass->getValue() >= 0.5f;

            if (hostBypasses)
                plugin->processBlockBypassed (view, midi);
            else
                plugin->processBlock (view, midi);

            ASSERT_TRUE (outputIsSafe (view, length, bypassed))
                << "at " << sampleRate << " Hz, block " << block << " of " << length << " samples (maximum "
                << maximumBlock << ")";

            for (int i = 0; i < length; ++i)
                soundingSamples += std::abs (view.getSample (0, i)) > 1.0e-3f ? 1 : 0;
        }
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> automated;
    juce::Random random { 20240611 };
    int soundingSamples = 0; // proves that the plug-in was not just muted all along
};
} // namespace

TEST_F (Vst3Stress, OutputStaysFiniteAndBoundedWhateverTheHostDoes)
{
    const struct
    {
        double sampleRate;
        int maximumBlock;
        int numBlocks;
    } rounds[] = {
        { 44100.0, 512, 40 },  { 8000.0, 1, 300 },   { 384000.0, 4096, 12 }, { 11025.0, 17, 60 },
        { 96000.0, 64, 60 },   { 22050.0, 2, 120 },  { 352800.0, 1024, 20 }, { 48000.0, 4096, 12 },
        { 176400.0, 333, 30 }, { 31999.5, 128, 40 }, { 192000.0, 2048, 12 }, { 88200.0, 512, 30 },
    };

    for (const auto& round : rounds)
    {
        runRound (round.sampleRate, round.maximumBlock, round.numBlocks);
        if (HasFatalFailure())
            return;

        // Hosts release, or prepare again at once.
        if (random.nextBool())
            plugin->releaseResources();
    }

    EXPECT_GT (soundingSamples, 10000);
}

TEST_F (Vst3Stress, MonoInputSurvivesTheSameTreatment)
{
    ASSERT_TRUE (plugin->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));

    for (const auto& [sampleRate, maximumBlock] : { std::pair { 44100.0, 256 }, std::pair { 192000.0, 1024 } })
    {
        runRound (sampleRate, maximumBlock, 30);
        if (HasFatalFailure())
            return;

        plugin->releaseResources();
    }
}

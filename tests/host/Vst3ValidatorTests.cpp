// What a plug-in validator checks, through the built VST3: many instances opened and
// closed, state moved between instances (also while one of them renders on its own thread),
// every parameter's text read back, and processing on a thread of the host's own.

#include "HostedPlugin.h"
#include "MessageLoopTurn.h"

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vn::test;

namespace
{
bool isFiniteAndBounded (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (buffer.getSample (channel, i)) <= 4.0f))
                return false;

    return true;
}

void fillWithSine (juce::AudioBuffer<float>& buffer, float frequency)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.5f * std::sin ((float) i * frequency));
}

/** Sets every parameter but the bypass to a random value. */
void randomiseParameters (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            parameter->setValueNotifyingHost (random.nextFloat());
}

/** Each parameter's value as its text: what a user sees, whatever the parameter's steps. */
juce::StringArray parameterTexts (juce::AudioPluginInstance& plugin)
{
    juce::StringArray texts;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            texts.add (parameter->getName (64) + " = " + parameter->getCurrentValueAsText());
    return texts;
}

/** Half a step of the last digit a text shows: how far its number may be from the value. */
float resolutionOf (const juce::String& text)
{
    const auto number = text.initialSectionContainingOnly ("+-0123456789.");
    const auto decimals = number.containsChar ('.') ? number.fromFirstOccurrenceOf (".", false, false).length() : 0;
    const auto scale = text.trim().endsWithIgnoreCase ("k") ? 1000.0f : 1.0f;
    return 0.5f * std::pow (10.0f, (float) -decimals) * scale;
}

class Vst3Validator : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto plugin = loadPlugin (format, ZORCH2_VST3_PATH);
        EXPECT_NE (plugin, nullptr);
        return plugin;
    }

    juce::VST3PluginFormat format;
    juce::Random random { 7 };
};
} // namespace

TEST_F (Vst3Validator, OpensAndClosesManyInstancesAlsoSideBySide)
{
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> open;

        for (int i = 0; i < 6; ++i)
        {
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);

            plugin->prepareToPlay (44100.0 * (1 + i % 2), 256);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            fillWithSine (buffer, 0.01f);
            plugin->processBlock (buffer, midi);
            EXPECT_TRUE (isFiniteAndBounded (buffer));

            open.push_back (std::move (plugin));
        }

        // Closed in another order than opened, some without being released first.
        for (size_t i = 0; i < open.size(); i += 2)
        {
            open[i]->releaseResources();
            open[i].reset();
        }

        open.clear();
    }
}

TEST_F (Vst3Validator, StateMovesBetweenInstancesAlsoWhileTheTargetRenders)
{
    auto source = load();
    auto target = load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    target->prepareToPlay (48000.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<bool> outputSafe { true };
    std::atomic<int> blocks { 0 };

    // The host's audio thread keeps the target rendering while states arrive.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            fillWithSine (buffer, 0.02f);
            target->processBlock (buffer, midi);
            if (! isFiniteAndBounded (buffer))
                outputSafe = false;
            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        randomiseParameters (*source, random);

        juce::MemoryBlock state;
        source->getStateInformation (state);
        target->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_EQ (parameterTexts (*target), parameterTexts (*source)) << "round " << round;

        juce::MemoryBlock saved;
        target->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 0u);

        // Let the audio thread run through a few blocks between states.
        const auto goal = blocks.load() + 3;
        pollUntil ([&] { return blocks.load() >= goal; }, noDeadline);
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (outputSafe.load());

    // The target's own state, restored into a third instance, gives the same values.
    juce::MemoryBlock state;
    target->getStateInformation (state);
    auto third = load();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (parameterTexts (*third), parameterTexts (*target));
}

TEST_F (Vst3Validator, EveryParameterReadsBackItsOwnText)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The plain ranges come from the processor the binary was built from.
    vn::Zorch2::PluginAudioProcessor reference;
    const auto& local = reference.getParameters();
    ASSERT_EQ (plugin->getParameters().size(), local.size() + 1); // and the wrapper's bypass

    constexpr int numValues = 400;

    for (int index = 0; index < local.size(); ++index)
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*local[index]);
        auto& hosted = *plugin->getParameters()[index];
        const auto& range = ranged.getNormalisableRange();
        const auto discrete = ranged.isDiscrete() || ranged.isBoolean();

        for (int step = 0; step <= numValues; ++step)
        {
            const auto value = step == numValues ? 1.0f : ((float) step + random.nextFloat()) / (float) numValues;
            const auto text = hosted.getText (value, 1024);
            const auto parsed = hosted.getValueForText (text);

            ASSERT_TRUE (parsed >= 0.0f && parsed <= 1.0f) << ranged.getParameterID() << ": " << text;

            if (discrete)
            {
                EXPECT_EQ (hosted.getText (parsed, 1024), text) << ranged.getParameterID() << " at " << value;
                continue;
            }

            const auto plain = range.convertFrom0to1 (value);
            const auto parsedPlain = range.convertFrom0to1 (parsed);

            if (text == "-inf")
                EXPECT_EQ (parsedPlain, range.start) << ranged.getParameterID();
            else
                EXPECT_NEAR (parsedPlain, plain, resolutionOf (text) + 1.0e-5f * std::abs (plain))
                    << ranged.getParameterID() << " shows " << plain << " as \"" << text << "\"";
        }
    }
}

TEST_F (Vst3Validator, ProcessesOnThreadsOtherThanTheMessageThread)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (44100.0, 512);
    auto* drive = findVst3Parameter (*plugin, "drive");
    auto* oversampling = findVst3Parameter (*plugin, "oversampling");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (oversampling, nullptr);

    // Two audio threads one after the other, as hosts switch to an offline render thread,
    // while the message thread keeps editing parameters and running its timers.
    for (int thread = 0; thread < 2; ++thread)
    {
        std::atomic<bool> done { false };
        std::atomic<bool> outputSafe { true };

        std::thread audio ([&] {
            EXPECT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 200; ++block)
            {
                fillWithSine (buffer, 0.05f);
                plugin->processBlock (buffer, midi);
                if (! isFiniteAndBounded (buffer))
                    outputSafe = false;
            }

            done = true;
        });

        int edits = 0;
        pollUntil ([&] { return done.load(); }, noDeadline, [&] {
            drive->setValueNotifyingHost ((float) (edits % 11) / 10.0f);
            oversampling->setValueNotifyingHost ((float) (edits % 4) / 7.0f);
            ++edits;
            juce::dispatchNextMessageOnSystemQueue (true);
            juce::Thread::sleep (1);
        });

        audio.join();
        EXPECT_TRUE (outputSafe.load()) << "thread " << thread;
    }

    plugin->releaseResources();
}

/*
 * Gives the host tests their common steps: load a built plug-in through a JUCE format, render
 * audio through it and look up its parameters. Problems while loading or linking are recorded as
 * test failures without ending the test, so a caller checks the instance for null before using it.
 * For LV2, the identifier that comes back from linking the bundle is what the loader takes. The
 * parameter pointers handed out belong to the plug-in or processor and last no longer than it
 * does.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vn::test
{

std::unique_ptr<juce::AudioPluginInstance>
    loadPlugin (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, fileOrIdentifier);

    if (descriptions.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << fileOrIdentifier;
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
    // A fatal ASSERT_NE needs a function that returns void, so this records the failure and the
    // null instance goes back to the caller.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

void renderInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;

    // blockSize must be above zero, or start never advances. The last block may be shorter: 1000
    // samples in blocks of 512 run as 512 and 488.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // Refers to the buffer's own samples from start on, without copying, so what the plug-in
        // writes lands in the caller's buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        instance.processBlock (block, midi);
    }
}

juce::AudioBuffer<float> makeImpulse (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    // JUCE leaves a new buffer's samples uninitialised; without this the silence after the impulse
    // would be garbage.
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    return buffer;
}

int findPeak (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* samples = buffer.getReadPointer (channel);
    // Of equal peaks the first wins: 0.5, -1, 1 gives index 1. A buffer of no samples gives 0.
    return (int) std::distance (samples,
                                std::max_element (samples, samples + buffer.getNumSamples(),
                                                  [] (float a, float b) { return std::abs (a) < std::abs (b); }));
}

// The mask clears the hash's top bit, so a hash of -1 is looked up as "2147483647"; the comparison
// is between decimal texts.
juce::AudioProcessorParameter* findVst3Parameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    // JUCE's VST3 wrapper numbers each parameter by the hash of its string ID.
    const auto number = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == number)
                return parameter;

    return nullptr;
}

juce::String linkLv2BundleForJucesHosting (const juce::File& bundle, const juce::String& uri)
{
    const auto userBundles = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
    const auto link = userBundles.getChildFile (bundle.getFileName());

    if (! link.exists())
    {
        // The link cannot be made in a folder that does not exist, as in a fresh home.
        userBundles.createDirectory();
        EXPECT_TRUE (bundle.createSymbolicLink (link, true));
    }

    // Only this folder (a test may have pointed LV2_PATH elsewhere for a tool): the machine's
    // LV2 plug-ins are not what is tested, and lilv leaks what a second search loads again.
    ::setenv ("LV2_PATH", userBundles.getFullPathName().toRawUTF8(), 1);
    return uri;
}

juce::AudioProcessorParameter* findLv2Parameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    // JUCE's LV2 hosting names each parameter after its control port: "sym:<the port's symbol>",
    // which is the parameter's ID.
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == "sym:" + id)
                return parameter;

    return nullptr;
}

std::vector<juce::RangedAudioParameter*> parametersWithScalePoints (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> found;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->isDiscrete() && ranged->getNumSteps() >= 2 && ranged->getNumSteps() <= 100)
                found.push_back (ranged);

    return found;
}

} // namespace vn::test

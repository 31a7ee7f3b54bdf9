// The built LV2 given blocks up to four times longer than it was prepared for. LV2 hosts
// may do that within their announced maximum, and JUCE's LV2 wrapper passes such blocks on
// (its VST3 wrapper cannot: see the VST3 stress test), so here the plug-in itself meets them.

#include "HostedPlugin.h"
#include "HostileInput.h"

#include <gtest/gtest.h>

using namespace vn::test;

TEST (Lv2Stress, BlocksBeyondThePreparedMaximumStaySafe)
{
    const auto uri = linkLv2BundleForJucesHosting (juce::File (ZORCH2_LV2_PATH), ZORCH2_LV2_URI);
    juce::LV2PluginFormat format;

    constexpr int maximumBlock = 64;
    auto plugin = loadPlugin (format, uri, 48000.0, maximumBlock);
    ASSERT_NE (plugin, nullptr);

    plugin->setPlayConfigDetails (2, 2, 48000.0, maximumBlock);
    plugin->prepareToPlay (48000.0, maximumBlock);

    juce::Random random (99);
    juce::AudioBuffer<float> buffer (2, 4 * maximumBlock);
    juce::MidiBuffer midi;

    for (int block = 0; block < 120; ++block)
    {
        const auto length = random.nextInt ({ maximumBlock, 4 * maximumBlock + 1 });

        for (auto* parameter : plugin->getParameters())
            parameter->setValue (random.nextInt (4) == 0 ? parameter->getValueForText (randomText (random))
                                                         : random.nextFloat());

        fillInput (buffer, length, random);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
        plugin->processBlock (view, midi);

        const auto* bypass = plugin->getBypassParameter();
        const auto bypassed = bypass != nullptr && bypass->getValue() >= 0.5f;
        ASSERT_TRUE (outputIsSafe (view, length, bypassed)) << "block " << block << " of " << length << " samples";
    }

    plugin->releaseResources();
}

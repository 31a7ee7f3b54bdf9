// The two LFOs reaching their targets inside the whole chain.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vn::test::ProcessorHarness;

namespace
{
struct Target
{
    const char* setting; // the target's own setting, made audible
    float value;
    const char* depth; // its modulation depth
    const char* source; // its LFO A / LFO B switch
};

const Target targets[] = {
    { "drive", 80.0f, "driveModDepth", "driveModSource" },
    { "crush", 70.0f, "crushModDepth", "crushModSource" },
    { "downsamp", 60.0f, "downsampModDepth", "downsampModSource" },
    { "filterFreq", 2000.0f, "filterFreqModDepth", "filterFreqModSource" },
    { "filterRes", 80.0f, "filterResModDepth", "filterResModSource" },
};

/** One second of a rich test tone through the wet path only, LFO A running at 3 Hz and LFO B
    at the given rate, both at full depth.
*/
std::vector<float> render (const Target& target, float modulationDepth, bool fromLfoB, float lfoBRate = 3.0f)
{
    ProcessorHarness chain;
    chain.set ("dryEnabled", 0.0f);
    chain.set ("filterEnabled", 1.0f);
    chain.set ("filterType", 0.0f);
    chain.set ("filterFreq", 8000.0f);
    chain.set (target.setting, target.value);
    chain.set (target.depth, modulationDepth);
    chain.set (target.source, fromLfoB ? 1.0f : 0.0f);
    chain.set ("lfo0FreeRate", 3.0f);
    chain.set ("lfo0Depth", 100.0f);
    chain.set ("lfo1FreeRate", lfoBRate);
    chain.set ("lfo1Depth", 100.0f);
    chain.prepare (512, 48000.0);

    std::vector<float> left (48000), right (48000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.4f * std::sin (0.05f * (float) i) + 0.2f * std::sin (0.31f * (float) i);

    chain.process (left, right, 512);
    return left;
}

double difference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs (a[i] - b[i]);
    return sum / (double) a.size();
}
} // namespace

TEST (ChainModulation, EachTargetFollowsTheLfoItsSwitchChooses)
{
    for (const auto& target : targets)
    {
        const auto fromLfoA = render (target, 100.0f, false);

        // The LFO moves the target...
        EXPECT_GT (difference (fromLfoA, render (target, 0.0f, false)), 1.0e-3) << target.setting;

        // ...and the switch picks the LFO: B running like A gives the same sound, B running
        // at another rate another one.
        EXPECT_LT (difference (render (target, 100.0f, true), fromLfoA), 1.0e-7) << target.setting;
        EXPECT_GT (difference (render (target, 100.0f, true, 0.7f), fromLfoA), 1.0e-3) << target.setting;
    }
}

TEST (ChainModulation, LfoDepthChangesRampOverTenMilliseconds)
{
    ProcessorHarness chain;
    chain.set ("lfo0Waveform", 1.0f); // square: full scale half of the time
    chain.set ("lfo0FreeRate", 0.0f); // a frozen LFO holds one value
    chain.set ("lfo0Depth", 100.0f);
    chain.prepare (1024, 44100.0);

    juce::AudioBuffer<float> block (2, 1024);
    block.clear();
    chain.processBlock (block);

    const auto held = chain.processor.lfoABuffer.getSample (0, 1023);
    ASSERT_GT (held, 0.5f);

    chain.set ("lfo0Depth", 0.0f);
    block.clear();
    chain.processBlock (block);

    const auto& lfo = chain.processor.lfoABuffer;
    EXPECT_NEAR (lfo.getSample (0, 0), held * 440.0f / 441.0f, 1.0e-4f);
    EXPECT_NEAR (lfo.getSample (0, 220), held * 220.0f / 441.0f, 1.0e-3f);
    EXPECT_GT (lfo.getSample (0, 439), 0.0f);
    EXPECT_EQ (lfo.getSample (0, 440), 0.0f);
    EXPECT_EQ (lfo.getSample (1, 1023), 0.0f);
}

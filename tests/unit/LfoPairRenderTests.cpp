/*
 * Runs two copies of each LFO through the same sequence of steps, one copy rendered alone and the
 * other as half of a pair, and compares them after every step. The four rigs live through the
 * whole sequence, so state left by one step feeds the next and a divergence can surface later than
 * its cause. Both copies must therefore get identical settings and sample counts at each step.
 */
#include "LfoTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vn::Zorch2;
using vn::Zorch2::test::LfoRig;

namespace
{
// Compares representations, not values: 0.0f and -0.0f differ here although == calls them equal.
// The size test comes first so that memcmp cannot read past the shorter vector.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Takes the rig by reference because the test reads the rendered samples back from that same rig's
// buffer.
StereoComplexLFO::Target targetOf (LfoRig& rig) { return { rig.tempo, rig.buffer, rig.smoothing, rig.settings }; }
} // namespace

// Two LFOs rendered together give, bit for bit, what each gives rendered alone, and publish the
// same last raw values: across lengths that leave a remainder after groups of four, shape and
// rate changes, a stop of either LFO (which holds the last value of the run before) and a random
// shape (which renders one channel at a time).
TEST (LfoPairRender, MatchesTwoSeparateRenders)
{
    struct Step
    {
        int numSamples;
        int firstWaveform, secondWaveform;
        float firstRate, secondRate;
        float firstOffset, secondOffset;
    };

    // Order matters, since state carries over. For example, 7 samples are one group of four plus
    // 3, and 333 are 83 groups plus 1. The first LFO has rate 0 at indices 5 and 6, then resumes
    // at 9.
    const Step steps[] = {
        { 16, 0, 0, 2.0f, 3.0f, 0.0f, 25.0f },   { 7, 0, 2, 2.0f, 3.0f, 0.0f, 25.0f },
        { 1, 1, 2, 40.0f, 3.0f, 50.0f, 25.0f },  { 333, 4, 5, 40.0f, 0.5f, 50.0f, 0.0f },
        { 4, 4, 5, 40.0f, 0.5f, 50.0f, 0.0f },   { 19, 2, 0, 0.0f, 7.0f, 10.0f, 90.0f },
        { 64, 2, 0, 0.0f, 7.0f, 10.0f, 90.0f },  { 13, 2, 3, 9.0f, 7.0f, 10.0f, 90.0f },
        { 512, 0, 1, 9.0f, 7.0f, 0.0f, 100.0f }, { 21, 0, 1, 9.0f, 0.0f, 0.0f, 100.0f },
        { 16, 0, 1, 9.0f, 0.0f, 0.0f, 100.0f },  { 16, 0, 1, 9.0f, 5.0f, 0.0f, 100.0f },
    };

    LfoRig aloneFirst, aloneSecond, pairFirst, pairSecond;

    for (auto* rig : { &aloneFirst, &aloneSecond, &pairFirst, &pairSecond })
        setLfoSmoothingCoefficients (rig->smoothing, 48000.0);

    for (size_t index = 0; index < std::size (steps); ++index)
    {
        const auto& step = steps[index];

        for (auto* rig : { &aloneFirst, &pairFirst })
            rig->settings = { false, 19, step.firstWaveform, step.firstRate, step.firstOffset };

        for (auto* rig : { &aloneSecond, &pairSecond })
            rig->settings = { false, 19, step.secondWaveform, step.secondRate, step.secondOffset };

        const auto expectedFirst = aloneFirst.render (step.numSamples);
        const auto expectedSecond = aloneSecond.render (step.numSamples);

        StereoComplexLFO::renderPair (nullptr, pairFirst.positionInfo, step.numSamples, pairFirst.lfo,
                                      targetOf (pairFirst), pairSecond.lfo, targetOf (pairSecond));

        // Copies just the first numSamples samples of the channel, the part this step rendered.
        const auto channel = [&] (LfoRig& rig, int c) {
            const auto* p = rig.buffer.getReadPointer (c);
            return std::vector<float> (p, p + step.numSamples);
        };

        EXPECT_TRUE (sameBits (channel (pairFirst, 0), expectedFirst.left)) << index;
        EXPECT_TRUE (sameBits (channel (pairFirst, 1), expectedFirst.right)) << index;
        EXPECT_TRUE (sameBits (channel (pairSecond, 0), expectedSecond.left)) << index;
        EXPECT_TRUE (sameBits (channel (pairSecond, 1), expectedSecond.right)) << index;
        // These compare by value, so unlike sameBits they accept 0.0f against -0.0f.
        EXPECT_EQ (pairFirst.lfo.lastLeftValue.load(), aloneFirst.lfo.lastLeftValue.load()) << index;
        EXPECT_EQ (pairFirst.lfo.lastRightValue.load(), aloneFirst.lfo.lastRightValue.load()) << index;
        EXPECT_EQ (pairSecond.lfo.lastLeftValue.load(), aloneSecond.lfo.lastLeftValue.load()) << index;
        EXPECT_EQ (pairSecond.lfo.lastRightValue.load(), aloneSecond.lfo.lastRightValue.load()) << index;
    }
}

#include "engine/dsp/ThiranDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using vn::Zorch2::ThiranDelay;

// The alignment delay must give juce::dsp::DelayLine's Thiran output to the bit, whatever the
// block lengths, and go on from the same state when its delay changes mid-stream.
TEST (ThiranDelay, MatchesJuceDelayLineBitForBit)
{
    struct Case
    {
        float delay, laterDelay;
        int blockLength;
    };

    const Case cases[] = {
        { 1.5f, 1.5f, 1 },  { 1.5f, 1.5f, 16 }, { 1.5f, 1.5f, 333 },  { 0.3f, 1.2f, 7 },
        { 1.0f, 0.0f, 64 }, { 0.0f, 1.5f, 5 },  { 0.7f, 1.617f, 16 }, { 1.617f, 0.618f, 3 },
    };

    juce::Random random (3);
    std::vector<float> input (2000);
    for (auto& sample : input)
        sample = random.nextFloat() * 2.0f - 1.0f;
    std::fill (input.begin() + 800, input.begin() + 900, 0.0f);

    for (const auto& c : cases)
    {
        // The change lands at the start of the first block from sample 1000 on.
        const auto changeAt = (1000 + c.blockLength - 1) / c.blockLength * c.blockLength;

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> reference (16);
        reference.prepare ({ 48000.0, 512, 1 });
        reference.setDelay (c.delay);

        ThiranDelay delay;
        delay.setDelay (c.delay);
        delay.reset();

        auto output = input;

        for (int start = 0; start < (int) output.size(); start += c.blockLength)
        {
            if (start == changeAt)
                delay.setDelay (c.laterDelay);

            delay.process (output.data() + start, std::min (c.blockLength, (int) output.size() - start));
        }

        for (int i = 0; i < (int) input.size(); ++i)
        {
            if (i == changeAt)
                reference.setDelay (c.laterDelay);

            reference.pushSample (0, input[(size_t) i]);
            const auto expected = reference.popSample (0);

            ASSERT_EQ (std::memcmp (&output[(size_t) i], &expected, sizeof (float)), 0)
                << c.delay << " " << c.laterDelay << " " << c.blockLength << " at " << i << ": " << output[(size_t) i]
                << " against " << expected;
        }
    }
}

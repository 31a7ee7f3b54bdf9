#include "engine/dsp/CrossfadingDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

using vn::Zorch2::CrossfadingDelayLine;

namespace
{
constexpr int capacity = 4096;
constexpr int fadeLength = 1024;

/** Writes the step number plus one at every step, so that a read shows how far back it looked:
    the value d steps back at step n is n - d + 1, or 0 before anything was written there.
*/
struct CountingLine
{
    CrossfadingDelayLine line { 1, capacity, fadeLength };
    int step = 0;

    float next (float extraDelay = 0.0f)
    {
        const float value = line.readInterpolated (0, extraDelay);
        line.write (0, (float) (step + 1));
        ++step;
        return value;
    }

    float valueBack (int delay) const { return step - delay >= 0 ? (float) (step - delay + 1) : 0.0f; }
};
} // namespace

TEST (CrossfadingDelayLine, ADelayChangeCrossfadesBetweenTheTwoReadPositions)
{
    CountingLine counting;
    counting.line.setDelay (0, 100.0f);

    // The first crossfade starts from the initial read position, where nothing was written yet.
    for (int i = 0; i < fadeLength; ++i)
    {
        const float expected = (float) i / (float) fadeLength * counting.valueBack (100);
        ASSERT_FALSE (counting.line.isSettled (0));
        ASSERT_NEAR (counting.next(), expected, 1.0e-3f) << i;
    }

    EXPECT_TRUE (counting.line.isSettled (0));
    EXPECT_EQ (counting.line.getCommittedDelay (0), 100.0f);

    for (int i = 0; i < 500; ++i)
    {
        const float expected = counting.valueBack (100);
        ASSERT_EQ (counting.next(), expected);
    }

    counting.line.setDelay (0, 100.0f); // unchanged: nothing starts
    EXPECT_TRUE (counting.line.isSettled (0));

    counting.line.setDelay (0, 200.0f);

    for (int i = 0; i < fadeLength; ++i)
    {
        const float t = (float) i / (float) fadeLength;
        const float expected = (1.0f - t) * counting.valueBack (100) + t * counting.valueBack (200);
        ASSERT_NEAR (counting.next(), expected, 2.0e-3f) << i;
    }

    EXPECT_TRUE (counting.line.isSettled (0));

    // Far past the capacity, the positions keep wrapping in step with the writer.
    for (int i = 0; i < 3 * capacity; ++i)
    {
        const float expected = counting.valueBack (200);
        ASSERT_EQ (counting.next(), expected);
    }
}

TEST (CrossfadingDelayLine, ARequestDuringACrossfadeWaitsAndTheLatestWins)
{
    CountingLine counting;
    counting.line.setDelay (0, 100.0f);

    for (int i = 0; i < 2000; ++i)
        counting.next();

    counting.line.setDelay (0, 200.0f);

    for (int i = 0; i < 300; ++i)
        counting.next();

    counting.line.setDelay (0, 300.0f);
    counting.line.setDelay (0, 250.0f); // replaces the waiting request
    EXPECT_TRUE (counting.line.hasPendingDelay (0));
    EXPECT_EQ (counting.line.getPendingDelay (0), 250.0f);
    EXPECT_EQ (counting.line.getTargetDelay (0), 200.0f);

    for (int i = 300; i < fadeLength; ++i)
    {
        const float t = (float) i / (float) fadeLength;
        const float expected = (1.0f - t) * counting.valueBack (100) + t * counting.valueBack (200);
        ASSERT_NEAR (counting.next(), expected, 2.0e-3f) << i;
    }

    // The waiting request starts the moment the first crossfade ends, with a full crossfade.
    EXPECT_EQ (counting.line.getCommittedDelay (0), 200.0f);
    EXPECT_EQ (counting.line.getTargetDelay (0), 250.0f);
    EXPECT_FALSE (counting.line.hasPendingDelay (0));

    for (int i = 0; i < fadeLength; ++i)
    {
        const float t = (float) i / (float) fadeLength;
        const float expected = (1.0f - t) * counting.valueBack (200) + t * counting.valueBack (250);
        ASSERT_NEAR (counting.next(), expected, 2.0e-3f) << i;
    }

    EXPECT_TRUE (counting.line.isSettled (0));
    EXPECT_EQ (counting.line.getCommittedDelay (0), 250.0f);
}

TEST (CrossfadingDelayLine, ReadsInterpolateTowardsTheOlderSampleAndLimitTheDelay)
{
    CountingLine counting;
    counting.line.setDelay (0, 10.0f);

    for (int i = 0; i < 2000; ++i)
        counting.next();

    for (const float extra : { 0.0f, 0.25f, 0.5f, 0.9f })
    {
        const float expected = counting.valueBack (10) - extra;
        EXPECT_FLOAT_EQ (counting.next (extra), expected) << extra;
    }

    // A delay beyond the capacity is limited to it; NaN is ignored.
    counting.line.setDelay (0, 1.0e9f);
    EXPECT_EQ (counting.line.getTargetDelay (0), (float) capacity);
    counting.line.setDelay (0, std::nanf (""));
    EXPECT_EQ (counting.line.getTargetDelay (0), (float) capacity);
    counting.line.setDelay (0, -5.0f); // no read since the last request: it is replaced at once
    EXPECT_EQ (counting.line.getTargetDelay (0), 0.0f);
}

TEST (CrossfadingDelayLine, ClearSilencesTheMemoryAndKeepsThePositions)
{
    CountingLine counting;
    counting.line.setDelay (0, 10.0f);

    for (int i = 0; i < 1500; ++i)
        counting.next();

    counting.line.setDelay (0, 20.0f); // a crossfade is running while the memory is cleared
    counting.next();
    const int writeIndex = counting.line.getWriteIndex (0);
    counting.line.clear();

    EXPECT_EQ (counting.line.getWriteIndex (0), writeIndex);
    EXPECT_EQ (counting.line.getFadeCounter (0), 1);
    EXPECT_EQ (counting.next(), 0.0f);
}

TEST (CrossfadingDelayLine, ResizingWithTheMemoryClearedReadsWhatALargeFixedLineReads)
{
    // A comb at a new rate: the memory is cleared and resized, then a delay the new size holds
    // is asked for at every step. Resizes land on settled lines and inside crossfades, with a
    // request waiting, shrinking below the distance in effect and growing past it.
    struct Phase
    {
        int longestDelay;
        int steps;
    };

    const Phase phases[] { { 9600, 6000 }, { 2205, 5000 }, { 2205, 700 },  { 4800, 3000 },
                           { 9600, 2500 }, { 300, 1500 },  { 9600, 4000 }, { 2205, 1200 } };

    CrossfadingDelayLine reference { 1, 65536, fadeLength };
    CrossfadingDelayLine resized { 1, 1, fadeLength };
    juce::Random random (20);
    int step = 0;

    for (const auto& phase : phases)
    {
        reference.clear();
        resized.setCapacity (phase.longestDelay + 2 * fadeLength + 2);

        float delay = (float) (1 + random.nextInt (phase.longestDelay));
        float extra = 0.0f;

        for (int i = 0; i < phase.steps; ++i, ++step)
        {
            if (random.nextInt (400) == 0)
                delay = (float) (1 + random.nextInt (phase.longestDelay));

            if (random.nextInt (50) == 0)
                extra = random.nextFloat();

            reference.setDelay (0, delay);
            resized.setDelay (0, delay);

            const auto expected = reference.readInterpolated (0, extra);
            ASSERT_EQ (resized.readInterpolated (0, extra), expected) << "step " << step;

            const auto input = random.nextFloat() - 0.5f;
            reference.write (0, input);
            resized.write (0, input);
        }
    }
}

/*
 * Checks a delay of whole samples that keeps a ring and a write position for each channel. prepare
 * sets the ring's size, setDelay the delay, and process then moves blocks through a channel, in
 * place or from one buffer to another. takeRun and takeRuns are a second way in: they hand out
 * pointers into the ring, and the caller copies the samples itself. The tests compare the output
 * with the shifted input or with another delay fed the same samples.
 */
#include "engine/dsp/LatencyDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

using vn::Zorch2::LatencyDelay;

TEST (LatencyDelay, SetDelayGrowsOnlyWhenTheRingIsTooShort)
{
    LatencyDelay delay;
    delay.prepare (2048);

    std::vector<float> block (10, 1.0f);
    delay.process (0, block.data(), (int) block.size());

    delay.setDelay (5);
    EXPECT_EQ (delay.getDelay(), 5);
    EXPECT_EQ (delay.getCapacity(), 2048);
    EXPECT_EQ (delay.getWriteIndex (0), 10); // contents and position kept

    // A delay of 2048 needs 2049 slots, since the current sample is stored beside the 2048 before
    // it. The ring of 2048 is one short, so it is replaced and writing starts again at 0.
    delay.setDelay (2048);
    EXPECT_EQ (delay.getCapacity(), 2049);
    EXPECT_EQ (delay.getWriteIndex (0), 0);
    EXPECT_EQ (delay.getDelay(), 2048);

    // A negative delay is taken as 0, and the ring keeps its size when the delay shrinks.
    delay.setDelay (-1);
    EXPECT_EQ (delay.getDelay(), 0);
    EXPECT_EQ (delay.getCapacity(), 2049);
}

TEST (LatencyDelay, DelaysEachChannelByWholeSamples)
{
    for (const int length : { 0, 1, 3, 7 })
    {
        LatencyDelay delay;
        delay.prepare (16);
        delay.setDelay (length);

        // The channels get different signals, a ramp and an impulse, so that mixing them up would
        // show. With a delay of 3 the left gives 0, 0, 0, then 1 to 7, and the right has its 1 at
        // index 3.
        std::vector<float> left { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, right (10, 0.0f);
        right[0] = 1.0f;
        const auto input = left;

        delay.process (0, left.data(), 4); // split blocks keep the ring's continuity
        delay.process (0, left.data() + 4, 6);
        delay.process (1, right.data(), 10);

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (left[(size_t) i], i >= length ? input[(size_t) (i - length)] : 0.0f) << length << " " << i;
            EXPECT_EQ (right[(size_t) i], i == length ? 1.0f : 0.0f);
        }
    }
}

// Without prepare there is no ring to delay the samples in, so the block must come back unchanged.
TEST (LatencyDelay, UnpreparedDelayPassesThrough)
{
    LatencyDelay delay;
    std::vector<float> block { 1, 2, 3 };
    delay.process (0, block.data(), 3);
    EXPECT_EQ (block, (std::vector<float> { 1, 2, 3 }));
}

TEST (LatencyDelay, BlocksOfAnyLengthAroundTheRingMatchOneSampleAtATime)
{
    for (const int length : { 0, 5, 15 })
    {
        for (const int blockLength : { 1, 7, 16, 40 })
        {
            LatencyDelay delay;
            delay.prepare (16);
            delay.setDelay (length);
            // 15 is the longest delay that 16 slots hold. Had the ring grown, the blocks below
            // would not wrap where the test means them to.
            ASSERT_EQ (delay.getCapacity(), 16);

            // The values start at 1, so a real sample cannot be mistaken for the silence that
            // comes out first.
            std::vector<float> samples (203);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = (float) (i + 1);

            const auto input = samples;

            for (int start = 0; start < (int) samples.size(); start += blockLength)
                delay.process (0, samples.data() + start, std::min (blockLength, (int) samples.size() - start));

            for (int i = 0; i < (int) samples.size(); ++i)
                ASSERT_EQ (samples[(size_t) i], i >= length ? input[(size_t) (i - length)] : 0.0f)
                    << length << " " << blockLength << " " << i;

            // 203 samples are twelve turns of 16 and 11 more, so the position ends at 11 whatever
            // the block length.
            EXPECT_EQ (delay.getWriteIndex (0), (int) samples.size() % 16);
        }
    }
}

TEST (LatencyDelay, FromInputToOutputMatchesInPlace)
{
    // Blocks cross the ring's end, and one is longer than the ring less the delay.
    for (const int blockLength : { 3, 13, 40 })
    {
        LatencyDelay inPlace, outOfPlace;

        for (auto* delay : { &inPlace, &outOfPlace })
        {
            delay->prepare (16);
            delay->setDelay (5);
        }

        std::vector<float> samples (101);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) (i + 1);

        const auto input = samples;
        // Filled with -1, which the delay cannot produce from this input, so that an output sample
        // left unwritten is noticed.
        std::vector<float> output (samples.size(), -1.0f);

        for (int start = 0; start < (int) samples.size(); start += blockLength)
        {
            const auto length = std::min (blockLength, (int) samples.size() - start);
            inPlace.process (0, samples.data() + start, length);
            outOfPlace.process (0, input.data() + (size_t) start, output.data() + (size_t) start, length);
        }

        EXPECT_EQ (output, samples) << blockLength;
        EXPECT_EQ (outOfPlace.getWriteIndex (0), inPlace.getWriteIndex (0));
    }
}

TEST (LatencyDelay, TakenRunsMatchProcessAndLeaveTheEndsToIt)
{
    // A caller stores each block through takeRun where it can, else through process; the result
    // must be process's alone. Delays 0 (the run reads what it stored), short and long.
    for (const int delayLength : { 0, 2, 9 })
    {
        for (const int blockLength : { 1, 3, 7, 12 })
        {
            // `reference` and `secondReference` use process alone; `taken` and `pair` try the runs
            // first.
            LatencyDelay reference, taken, secondReference, pair;

            for (auto* delay : { &reference, &taken, &secondReference, &pair })
            {
                delay->prepare (16);
                delay->setDelay (delayLength);
            }

            std::vector<float> expected (90), actual (90);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = actual[i] = (float) (i + 1);

            // takeRuns moves both channels or neither. The pair's second channel runs a sample
            // ahead, so that at times one channel would fit and the other not.
            std::vector<float> lead { -1.0f }, leadCopy = lead;
            pair.process (1, lead.data(), 1);
            secondReference.process (0, leadCopy.data(), 1);
            auto expectedSecond = expected, actualFirst = expected, actualSecond = expected;

            auto runs = 0, fallbacks = 0, pairRuns = 0;

            for (int start = 0; start < (int) expected.size(); start += blockLength)
            {
                const auto length = std::min (blockLength, (int) expected.size() - start);
                reference.process (0, expected.data() + start, length);

                const auto writeIndex = taken.getWriteIndex (0);
                float* stored = nullptr;
                const float* delayed = nullptr;

                if (taken.takeRun (0, length, stored, delayed))
                {
                    // Storing comes before reading because the two stretches may overlap: with a
                    // delay of 2 and a block of 7, the third delayed sample is the first one just
                    // stored.
                    std::copy (actual.data() + start, actual.data() + start + length, stored);
                    std::copy (delayed, delayed + length, actual.data() + start);
                    ++runs;
                }
                else
                {
                    // A refused run must leave the position alone, or process would store the
                    // block in the wrong place.
                    EXPECT_EQ (taken.getWriteIndex (0), writeIndex);
                    taken.process (0, actual.data() + start, length);
                    ++fallbacks;
                }

                EXPECT_EQ (taken.getWriteIndex (0), reference.getWriteIndex (0));

                secondReference.process (0, expectedSecond.data() + start, length);
                const auto pairIndices = std::make_pair (pair.getWriteIndex (0), pair.getWriteIndex (1));
                const std::array<float*, 2> blocks { actualFirst.data() + start, actualSecond.data() + start };
                std::array<float*, 2> pairStored {};
                std::array<const float*, 2> pairDelayed {};

                if (pair.takeRuns (length, pairStored, pairDelayed))
                {
                    for (size_t channel = 0; channel < 2; ++channel)
                    {
                        std::copy (blocks[channel], blocks[channel] + length, pairStored[channel]);
                        std::copy (pairDelayed[channel], pairDelayed[channel] + length, blocks[channel]);
                    }

                    ++pairRuns;
                }
                else
                {
                    // Even where one channel alone would have fitted, neither may have moved;
                    // otherwise the fallback would store that channel's block too far on.
                    EXPECT_EQ (std::make_pair (pair.getWriteIndex (0), pair.getWriteIndex (1)), pairIndices);

                    for (size_t channel = 0; channel < 2; ++channel)
                        pair.process ((int) channel, blocks[channel], length);
                }

                EXPECT_EQ (pair.getWriteIndex (0), reference.getWriteIndex (0));
                EXPECT_EQ (pair.getWriteIndex (1), secondReference.getWriteIndex (0));
            }

            EXPECT_EQ (actual, expected) << delayLength << " " << blockLength;
            EXPECT_EQ (actualFirst, expected) << delayLength << " " << blockLength;
            EXPECT_EQ (actualSecond, expectedSecond) << delayLength << " " << blockLength;
            // A block longer than the ring less the delay would overwrite what it reads back.
            if (blockLength <= 16 - delayLength)
            {
                // With a delay of 9 the limit is 7, so blocks of 12 are excused there, while
                // delays of 0 and 2 leave room for them.
                EXPECT_GT (runs, 0);
                EXPECT_GT (pairRuns, 0);
            }

            // 90 samples pass the end of the 16 slots five times, and blocks of 3, 7 or 12 do not
            // land exactly on it each time, so some must be refused. A block of one sample cannot
            // straddle it.
            if (blockLength > 1)
            {
                EXPECT_GT (fallbacks, 0);
            }
        }
    }
}

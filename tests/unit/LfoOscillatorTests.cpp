/*
 * Checks the LFO oscillators at three levels: the contents of their lookup tables, single
 * oscillators stepped by hand, and the stereo pair rendered block by block. Most tests set values
 * on a rig, render one or more blocks and compare the samples with a formula for the same
 * position. Oscillator state carries over from one render to the next, so the order of blocks and
 * setting changes is part of what is tested. Random levels are checked by replaying generators
 * with the same seeds. Other cases cover zero rates, increments longer than a table, and agreement
 * between the single-step, run and grouped ways of producing samples.
 */
#include "LfoTestSupport.h"

#include "engine/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vn::Zorch2;
using vn::Zorch2::test::idealSine;
using vn::Zorch2::test::LfoRig;
using vn::Zorch2::test::makePosition;

namespace
{
// One cycle has 4096 points. The tables hold one more, at index 4096, which repeats the first.
constexpr int tableSize = LfoOscillator::tableSize;

// The upper limits are exclusive. Interpolation reads a point and its successor, so a phase of
// exactly 4096 would need index 4097, which lies past the repeated point.
void expectPhasesInsideTables (const StereoComplexLFO& lfo)
{
    for (const auto* oscillator : { lfo.leftOscillator.get(), lfo.rightOscillator.get() })
    {
        EXPECT_GE (oscillator->phase, 0.0);
        EXPECT_LT (oscillator->phase, (double) tableSize);
        EXPECT_GE (oscillator->randomPhase, 0.0f);
        EXPECT_LT (oscillator->randomPhase, 1.0f);
    }
}
} // namespace

TEST (LfoTables, ValueAndDeltaTables)
{
    // The tables can be read without a call to prepare, so they do not depend on the sample rate.
    const auto oscillator = std::make_unique<LfoOscillator>();

    for (int code = 0; code < LfoOscillator::numTableShapes; ++code)
    {
        const auto* t = oscillator->getValueTable (code);
        const auto* d = oscillator->getDeltaTable (code);

        // The repeated end point lets interpolation between 4095 and 4096 run into the start of
        // the next cycle without a special case for the wrap.
        EXPECT_EQ (t[tableSize], t[0]) << code;
        EXPECT_EQ (d[tableSize], d[0]) << code;

        for (int i = 0; i < tableSize; ++i)
        {
            // Compared exactly, not within a tolerance: a delta has to be the float difference of
            // the two stored values, so that value plus fraction times delta meets the next point.
            ASSERT_EQ (d[i], t[i + 1] - t[i]) << code << " " << i;
            ASSERT_GE (t[i], 0.0f);
            ASSERT_LE (t[i], 1.0f);
        }
    }

    const auto* sine = oscillator->getValueTable (LfoOscillator::sineShape);

    for (int i = 0; i < tableSize; ++i)
        ASSERT_NEAR (sine[i], idealSine (i), 1.0e-6) << i;

    // A quarter of a cycle in, the sine is at its top, and at three quarters it is at its bottom.
    // The output range is 0 to 1 with 0.5 as the centre, not -1 to 1.
    EXPECT_NEAR (sine[1024], 1.0f, 1.0e-7);
    EXPECT_NEAR (sine[3072], 0.0f, 1.0e-7);

    const auto* triangle = oscillator->getValueTable (LfoOscillator::triangleShape);
    // The triangle starts at the centre and rises first, like the sine. These quarter and eighth
    // points are exact binary fractions, so plain equality works.
    EXPECT_EQ (triangle[0], 0.5f);
    EXPECT_EQ (triangle[512], 0.75f);
    EXPECT_EQ (triangle[1024], 1.0f);
    EXPECT_EQ (triangle[2048], 0.5f);
    EXPECT_EQ (triangle[3072], 0.0f);
    EXPECT_EQ (triangle[4096], 0.5f);

    const auto* rising = oscillator->getValueTable (LfoOscillator::risingRampShape);
    EXPECT_EQ (rising[0], 0.0f);
    EXPECT_EQ (rising[4095], 1.0f); // the divisor is 4095: the last point reaches the top
    EXPECT_EQ (rising[4096], 0.0f);
    // The step from the last point back to the first is 0 - 1. A phase between 4095 and 4096
    // therefore slides down from the top instead of jumping.
    EXPECT_EQ (oscillator->getDeltaTable (LfoOscillator::risingRampShape)[4095], -1.0f);

    const auto* falling = oscillator->getValueTable (LfoOscillator::fallingRampShape);
    EXPECT_EQ (falling[0], 1.0f);
    EXPECT_EQ (falling[4095], 0.0f);

    const auto* square = oscillator->getValueTable (LfoOscillator::squareShape);
    const auto* squareDeltas = oscillator->getDeltaTable (LfoOscillator::squareShape);
    EXPECT_EQ (square[2047], 1.0f);
    EXPECT_EQ (square[2048], 0.0f);

    // A square changes only twice per cycle: down after point 2047 and up again after point 4095.
    // Index 4096 repeats the first delta, which is 0.
    for (int i = 0; i <= tableSize; ++i)
        EXPECT_EQ (squareDeltas[i], i == 2047 ? -1.0f : (i == 4095 ? 1.0f : 0.0f)) << i;
}

// Ties the order of the menu texts to the shape codes, which do not run in the same order: "rand"
// is choice 3 but code 5. Changing either list alone would make saved choices play another shape.
TEST (LfoTables, WaveformChoicesSelectShapes)
{
    const auto texts = ParameterChoices::waveforms();
    ASSERT_EQ (texts.size(), 8);

    // "ramp down" plays the rising table: its targets move their setting down as the value rises.
    const std::pair<const char*, int32_t> expected[] = {
        { "sine", 0 }, { "square", 1 }, { "tri", 2 }, { "rand", 5 }, { "ramp down", 3 }, { "ramp up", 4 },
    };

    for (int index = 0; index < 8; ++index)
    {
        const auto code = StereoComplexLFO::getShapeCode (index);

        if (index < 6)
        {
            EXPECT_EQ (texts[index], expected[index].first);
            EXPECT_EQ (code, expected[index].second) << index;
        }
        else
        {
            // The last two choices share the falling ramp with choice 5.
            EXPECT_EQ (code, LfoOscillator::fallingRampShape) << index;
        }
    }

    LfoRig rig;
    rig.settings.freeRateHz = 2.0f;

    for (const auto& [index, rises] : { std::pair { 4, true }, std::pair { 5, false } })
    {
        rig.settings.waveformIndex = index;
        // Preparing again starts this pass at the beginning of the table. If it carried on from
        // the first pass, near point 2048, the falling ramp would reach its wrap at the end of the
        // block, where the values climb again.
        rig.lfo.prepare (48000.0f);
        const auto block = rig.render (12000); // half a cycle from the start of the table

        EXPECT_EQ (rig.lfo.leftOscillator->table, rig.lfo.leftOscillator->getValueTable (rises ? 3 : 4));

        // For the rising ramp each sample has to be strictly above the one before; for the falling
        // one it must not be.
        for (size_t i = 1; i < block.left.size(); ++i)
            ASSERT_EQ (block.left[i] > block.left[i - 1], rises) << index << " " << i;
    }
}

// The random shape has no table, so choosing it leaves the table pointer and the table phase where
// they were. Going back to the earlier waveform then continues from the same point.
TEST (LfoTables, RandomShapeKeepsTheSelectedTable)
{
    LfoRig rig;
    rig.settings.freeRateHz = 2.0f;
    rig.settings.waveformIndex = 2;
    rig.render (1000);

    // After 1000 samples at 2 Hz this is about 1000 * 0.170667 = 170.67 points.
    const auto stoppedAt = rig.lfo.leftOscillator->phase;
    rig.settings.waveformIndex = 3;
    rig.render (500);

    EXPECT_EQ (rig.lfo.leftOscillator->shapeCode, LfoOscillator::randomShape);
    EXPECT_EQ (rig.lfo.leftOscillator->table, rig.lfo.leftOscillator->getValueTable (LfoOscillator::triangleShape));
    EXPECT_EQ (rig.lfo.leftOscillator->phase, stoppedAt); // the table part stands still

    rig.settings.waveformIndex = 2;
    const auto block = rig.render (1);
    const auto* triangle = rig.lfo.leftOscillator->getValueTable (LfoOscillator::triangleShape);
    const auto index = (int) stoppedAt;
    // The first sample after the return is read at the stored phase, before it advances. With
    // index 170 and a fraction of about 0.67 the triangle gives roughly 0.583.
    EXPECT_FLOAT_EQ (block.left[0],
                     triangle[index] + (float) (stoppedAt - index) * (triangle[index + 1] - triangle[index]));
}

TEST (LfoOscillator, DefaultsGiveAConstantPerShape)
{
    // Free at 0 Hz: each shape reads its table at phase 0, the random level sits in the middle.
    const float expected[] = { 0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f };

    for (int index = 0; index < 8; ++index)
    {
        LfoRig rig;
        rig.settings.waveformIndex = index;

        // The blocks follow each other on one rig, so the constant also has to hold across block
        // borders and for a block of a single sample.
        for (const int length : { 64, 1, 300 })
        {
            const auto block = rig.render (length);

            for (int i = 0; i < length; ++i)
            {
                ASSERT_NEAR (block.left[(size_t) i], expected[index], 1.0e-7) << index;
                ASSERT_NEAR (block.right[(size_t) i], expected[index], 1.0e-7) << index;
            }
        }
    }
}

// Builds the parts by hand because LfoRig already delivers values without a call to prepare in the
// test. Even the square, which reads 1 at phase 0, has to give 0 here.
TEST (LfoOscillator, UnpreparedGivesZero)
{
    for (const int index : { 0, 1, 3 })
    {
        StereoComplexLFO lfo;
        LfoTempoSync tempo;
        LfoSmoothing smoothing;
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        // A leftover value in the buffer shows that rendering overwrites the samples instead of
        // skipping them or adding to them.
        buffer.setSample (0, 0, 0.7f);

        StereoComplexLFO::BlockSettings settings;
        settings.waveformIndex = index;
        settings.freeRateHz = 3.0f;
        lfo.render (nullptr, {}, 16, tempo, buffer, smoothing, settings);

        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), 0.0f) << index;
            EXPECT_EQ (buffer.getSample (1, i), 0.0f) << index;
        }
    }
}

TEST (LfoOscillator, FreeRatesAdvanceTheTable)
{
    for (const float rate : { 0.0f, 0.5f, 2.0f, 20.0f })
    {
        LfoRig rig;
        rig.settings.freeRateHz = rate;

        // Computed in float and only then widened, because the samples are compared over thousands
        // of steps and a differently rounded increment would drift away from the oscillator.
        const auto increment = (double) (4096.0f / 48000.0f * rate);
        int position = 0;

        // The uneven lengths put block borders at arbitrary phases, while position keeps counting
        // across them. At 20 Hz the 5038 samples cover about 8600 points, so the table also wraps
        // twice.
        for (const int length : { 1000, 37, 1, 4000 })
        {
            const auto block = rig.render (length);

            for (int i = 0; i < length; ++i, ++position)
                ASSERT_NEAR (block.left[(size_t) i], idealSine (std::fmod (position * increment, 4096.0)), 2.0e-6)
                    << rate << " " << position;
        }

        // The published rate is the one that was set, on both channels, including 0.
        EXPECT_EQ (rig.lfo.leftOscillator->publishedFrequency.load(), rate);
        EXPECT_EQ (rig.lfo.rightOscillator->publishedFrequency.load(), rate);
    }

    // 2 Hz at 48000 Hz: about 0.170667 points per sample, one cycle in 24000 samples.
    LfoRig rig;
    rig.settings.freeRateHz = 2.0f;
    rig.render (24000);
    EXPECT_NEAR (rig.lfo.leftOscillator->phaseIncrement, 0.170667, 1.0e-6);
    // Rounding can leave the phase just below 4096 or just above 0 after a full cycle. Taking the
    // smaller distance accepts both sides.
    EXPECT_NEAR (std::min (rig.lfo.leftOscillator->phase, 4096.0 - rig.lfo.leftOscillator->phase), 0.0, 1.0e-3);
}

// Stopping freezes the last output, while the phase already points at the next sample to be
// played. Both facts matter for the values expected after the restart.
TEST (LfoOscillator, ZeroRateHoldsAndResumesFromTheStoppedPhase)
{
    LfoRig rig;
    rig.settings.freeRateHz = 2.0f;
    const auto running = rig.render (1000);
    const auto lastValue = running.left.back();
    const auto stoppedAt = rig.lfo.leftOscillator->phase;

    rig.settings.freeRateHz = 0.0f;
    auto held = rig.render (500);
    rig.settings.waveformIndex = 1; // a waveform change while stopped changes nothing
    const auto heldAfterChange = rig.render (500);
    held.left.insert (held.left.end(), heldAfterChange.left.begin(), heldAfterChange.left.end());

    // Exact equality: a held value is repeated, not computed again from the table.
    for (const auto v : held.left)
        ASSERT_EQ (v, lastValue);

    EXPECT_EQ (rig.lfo.leftOscillator->publishedFrequency.load(), 0.0f);
    EXPECT_EQ (rig.lfo.leftOscillator->phase, stoppedAt);

    rig.settings.waveformIndex = 0;
    rig.settings.freeRateHz = 2.0f;
    const auto resumed = rig.render (10);
    EXPECT_EQ (resumed.left[0], lastValue); // one more held sample

    const auto increment = (double) (4096.0f / 48000.0f * 2.0f);

    // Sample 0 repeats the held value, so the table continues one sample later: sample 1 reads the
    // stopped phase itself, about 170.67, and sample 2 the point one increment further.
    for (int i = 1; i < 10; ++i)
        EXPECT_NEAR (resumed.left[(size_t) i], idealSine (stoppedAt + (i - 1) * increment), 2.0e-6) << i;
}

// The offset is a share of a cycle added to the right channel only. At 25 percent it is 1024
// points, so the right sine starts at its top while the left starts at the centre.
TEST (LfoOscillator, RightChannelLeadsByThePhaseOffset)
{
    for (const float percent : { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
    {
        LfoRig rig;
        rig.settings.freeRateHz = 2.0f;
        rig.settings.phaseOffsetPercent = percent;

        const auto increment = (double) (4096.0f / 48000.0f * 2.0f);
        const auto block = rig.render (3000);

        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR (block.right[(size_t) i], idealSine (i * increment + percent * 0.01 * 4096.0), 2.0e-6)
                << percent << " " << i;

        if (percent == 100.0f)
        {
            // A full cycle of offset lands on the same table point, so both channels agree again.
            // For the random shape 100 percent means something else, as its own test shows.
            for (int i = 0; i < 3000; ++i)
                ASSERT_NEAR (block.right[(size_t) i], block.left[(size_t) i], 1.0e-6);
        }
    }
}

namespace
{
// The two lists run in parallel: entry k holds the sample index of a change and the value that
// starts there.
struct RandomLevels
{
    std::vector<int> changeAt;
    std::vector<float> levels;
};

// The first sample has no predecessor and is never reported, so the initial level is missing from
// the result. Fewer than two samples give empty lists, and a new level equal to the old one goes
// unnoticed.
RandomLevels findLevels (const std::vector<float>& samples)
{
    RandomLevels result;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        if (samples[i] != samples[i - 1])
        {
            result.changeAt.push_back ((int) i);
            result.levels.push_back (samples[i]);
        }
    }

    return result;
}

// Maps a level from -1..1 to 0..1, so 0 becomes 0.5. The clamp matters for mixed levels: at 50
// percent the sum can reach about 1.37, which would map to 1.18.
float levelToOutput (float level) { return juce::jlimit (0.0f, 1.0f, (level + 1.0f) * 0.5f); }
} // namespace

TEST (LfoRandom, SharedAndOwnGenerators)
{
    constexpr int cycleLength = 480; // 100 Hz at 48000 Hz
    // The extra 100 samples make the twentieth change, near sample 9600, fall inside the block.
    constexpr int numSamples = cycleLength * 20 + 100;

    for (const float percent : { 0.0f, 50.0f, 100.0f })
    {
        LfoRig rig;
        rig.settings.waveformIndex = 3;
        rig.settings.freeRateHz = 100.0f;
        rig.settings.phaseOffsetPercent = percent;
        // A known seed lets the test replay the right channel's own draws with a second generator
        // below.
        rig.lfo.rightOscillator->ownRandom.setSeed (42);

        const auto block = rig.render (numSamples);
        const auto left = findLevels (block.left);
        const auto right = findLevels (block.right);

        // The left channel takes a shared level at the start of every cycle, from a generator that
        // restarts at seed 0 in every instance.
        ASSERT_EQ (left.changeAt.size(), 20u) << percent;
        juce::Random shared (0);
        std::vector<float> sharedLevels;

        for (size_t k = 0; k < left.changeAt.size(); ++k)
        {
            EXPECT_NEAR (left.changeAt[k], (int) (k + 1) * cycleLength, 1);
            sharedLevels.push_back (2.0f * shared.nextFloat() - 1.0f);
            EXPECT_EQ (left.levels[k], levelToOutput (sharedLevels.back()));
        }

        if (percent == 0.0f)
        {
            // Without an offset the right channel adds nothing of its own and matches the left
            // sample for sample.
            EXPECT_EQ (block.right, block.left);
            continue;
        }

        // The right channel takes its level at the offset point of each cycle, mixing the shared
        // level with a draw of its own.
        juce::Random own (42);
        const auto p = percent * 0.01f;
        const auto commonWeight = 1.0f - p;
        // The squares of the two weights add up to 1, which keeps the spread of the mixed levels
        // the same at any offset. At 50 percent the weights are 0.5 and about 0.866; at 100
        // percent only the own draw is left.
        const auto ownWeight = std::sqrt (1.0f - (1.0f - p) * (1.0f - p));
        // At 50 percent the right channel changes 240 samples after the left. At 100 percent the
        // delay is a whole cycle, so the changes line up again.
        const auto lag = percent == 100.0f ? 0 : cycleLength / 2;
        const auto first = percent == 100.0f ? 0u : 1u; // before the first cycle the shared level is the initial one

        ASSERT_GE (right.changeAt.size(), 19u);

        for (size_t k = first; k < right.changeAt.size(); ++k)
        {
            const auto cycle = percent == 100.0f ? k : k - 1;
            EXPECT_NEAR (right.changeAt[k], (int) (cycle + 1) * cycleLength + lag, 1) << percent << " " << k;

            // At 50 percent the right channel already takes a level near sample 240, ahead of the
            // first shared draw. The test skips that change but must still use up its draw, or all
            // later ones would be off by one.
            if (k == first && first == 1u)
                own.nextFloat(); // the level taken in the first half cycle

            const auto expected = commonWeight * sharedLevels[cycle] + ownWeight * (2.0f * own.nextFloat() - 1.0f);
            EXPECT_NEAR (right.levels[k], levelToOutput (expected), 1.0e-6) << percent << " " << k;
        }

        if (percent == 100.0f)
        {
            // Only the moments of change agree at 100 percent; the levels come from different
            // generators.
            EXPECT_EQ (right.changeAt, left.changeAt);
        }
    }
}

// An increment can be longer than the table, so taking 4096 off once is not enough to bring the
// phase back. At a sample rate of 1 and a rate of 20 Hz it is 81920 points, exactly twenty tables.
TEST (LfoOscillator, HugeIncrementsStayInsideTheTables)
{
    struct Case
    {
        float sampleRate;
        float rateHz;
        float phaseOffsetPercent;
    };

    // Increments of many whole tables per sample.
    const Case cases[] = { { 1.0f, 20.0f, 0.0f },
                           { 3.0f, 20.0f, 75.0f },
                           { 7.0f, 19.3f, 30.0f },
                           { 150.0f, 20.0f, 99.0f } };

    for (const auto& c : cases)
    {
        for (const int waveform : { 0, 3, 4 })
        {
            LfoRig rig (c.sampleRate);
            rig.settings.freeRateHz = c.rateHz;
            rig.settings.phaseOffsetPercent = c.phaseOffsetPercent;
            rig.settings.waveformIndex = waveform;

            const auto increment = (double) (4096.0f / c.sampleRate * c.rateHz);
            int position = 0;

            for (int b = 0; b < 4; ++b)
            {
                const auto block = rig.render (50);
                expectPhasesInsideTables (rig.lfo);

                for (int i = 0; i < 50; ++i, ++position)
                {
                    const auto v = block.left[(size_t) i];
                    ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << c.sampleRate;

                    if (waveform == 0)
                    {
                        // The position reaches about 16 million points here (199 * 81920), and the
                        // tolerance is a thousand times wider than at ordinary rates.
                        ASSERT_NEAR (v, idealSine (std::fmod (position * increment, 4096.0)), 2.0e-3)
                            << c.sampleRate << " " << position;
                    }
                }
            }
        }
    }

    // A synced note at an absurd host tempo: hundreds of millions of hertz.
    for (const int waveform : { 0, 3 })
    {
        LfoRig rig (44100.0f);
        rig.settings.sync = true;
        rig.settings.noteIndex = 32; // "1/64T"
        rig.settings.waveformIndex = waveform;
        rig.settings.phaseOffsetPercent = 40.0f;
        // A 1/64 triplet lasts 1/24 of a quarter note, so a tempo of 1.0e9 gives 1.0e9 / 60 * 24 =
        // 4.0e8 cycles per second.
        rig.setHostPosition (makePosition (1.0e9, 4, 4));

        for (int b = 0; b < 3; ++b)
        {
            const auto block = rig.render (256);
            expectPhasesInsideTables (rig.lfo);

            for (const auto v : block.right)
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
        }

        // At 44100 Hz the increment should be near 3.7e7 points, so this shows that the extreme
        // rate really reached the oscillator and was not limited on the way.
        EXPECT_GT (rig.lfo.leftOscillator->phaseIncrement, 1.0e7);
    }
}

TEST (LfoOscillator, RunsGiveTheSamplesOfSingleSteps)
{
    // A grouped oscillator runs beside a free-running partner, which leaves the choice between
    // the side-by-side pass and one oscillator at a time to the tested one.
    auto single = std::make_unique<LfoOscillator>();
    // Three oscillators get identical settings and differ only in how their samples are fetched:
    // one by one, in runs, or as half of a group.
    auto runs = std::make_unique<LfoOscillator>();
    auto grouped = std::make_unique<LfoOscillator>();
    auto partner = std::make_unique<LfoOscillator>();

    for (auto* oscillator : { single.get(), runs.get(), grouped.get(), partner.get() })
    {
        oscillator->commonRandom.setSeed (1);
        // Equal seeds are needed for the random steps; otherwise the three would draw different
        // levels and could not be compared.
        oscillator->ownRandom.setSeed (2);
        oscillator->prepare (48000.0f);
        oscillator->selectShape (LfoOscillator::triangleShape);
        oscillator->setPhaseOffset (0.3f);
    }

    partner->setFrequency (5.0f);

    struct Step
    {
        float rate;
        int32_t shape;
    };

    // Running, stopped, resumed at another rate, random and back: each step and each run start
    // alike.
    const Step steps[] = {
        { 3.0f, LfoOscillator::triangleShape },     { 0.0f, LfoOscillator::triangleShape },
        { 0.0f, LfoOscillator::triangleShape },     { 17.0f, LfoOscillator::triangleShape },
        { 17.0f, LfoOscillator::randomShape },      { 17.0f, LfoOscillator::sineShape },
        { 0.0f, LfoOscillator::randomShape },       { 0.0f, LfoOscillator::fallingRampShape },
        { 40.0f, LfoOscillator::fallingRampShape },
    };

    // State is carried from one step to the next, so each step also tests the change from the one
    // before, such as leaving a stop or returning from the random shape.
    for (const auto& step : steps)
    {
        for (auto* oscillator : { single.get(), runs.get(), grouped.get() })
        {
            oscillator->selectShape (step.shape);
            oscillator->setFrequency (step.rate);
        }

        std::vector<float> expected (700), actual (700), actualGrouped (700), partnerValues (700);
        for (auto& value : expected)
            value = single->getNextValue();

        runs->getNextValues (actual.data(), 1);
        // Splitting off the first sample puts a run border right after the change, where a held
        // sample or a new shape takes effect.
        runs->getNextValues (actual.data() + 1, 699);

        // The spans 1, 16 and 683 add up to the same 700 samples, with borders at other places
        // than in the plain runs.
        for (const auto& [start, length] : { std::pair { 0, 1 }, std::pair { 1, 16 }, std::pair { 17, 683 } })
            LfoOscillator::getNextValueGroup<2> ({ grouped.get(), partner.get() },
                                                 { actualGrouped.data() + start, partnerValues.data() + start },
                                                 length);

        EXPECT_EQ (actual, expected) << step.rate << ", shape " << step.shape;
        EXPECT_EQ (actualGrouped, expected) << step.rate << ", shape " << step.shape;

        for (auto* oscillator : { runs.get(), grouped.get() })
        {
            // Equal samples alone could hide a difference that only shows later, so the phase and
            // the value kept for holding are compared as well.
            EXPECT_EQ (oscillator->phase, single->phase);
            EXPECT_EQ (oscillator->lastTableValue, single->lastTableValue);
        }
    }
}

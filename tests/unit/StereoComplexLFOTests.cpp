/*
 * Renders blocks through a rig around a stereo LFO and compares the samples with values worked out
 * independently from tempo, note length and host position. The alignment tests put settings and
 * host position in place before each render, because a block takes its starting phase from them.
 * The rig keeps its state, so later blocks carry on from earlier ones and their order matters. The
 * other tests take the smoothing filters and the depth ramp by themselves, and count allocations
 * during rendering.
 */
#include "AllocationCounter.h"
#include "LfoTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace vn::Zorch2;
using vn::Zorch2::test::idealSine;
using vn::Zorch2::test::LfoRig;
using vn::Zorch2::test::makePlayingPosition;
using vn::Zorch2::test::makePosition;

namespace
{
/** The place of a host position within the note period, in [0, 1). */
double cyclesAt (double ppq, double beatsPerNote)
{
    // floor, unlike a cast to an integer, keeps positions before the song start in range: -0.75
    // with a period of 1 gives -0.75 - (-1) = 0.25.
    const auto x = ppq / beatsPerNote;
    return x - std::floor (x);
}
} // namespace

TEST (LfoHostAlignment, FirstValueOfEachBlockFollowsTheHost)
{
    // One tempo and metre with the note length under test; laterBpm takes over at block 15 without
    // moving the position, so the phase has to carry on.
    struct Case
    {
        double sampleRate;
        int sigNumerator, sigDenominator;
        int noteIndex;
        double beatsPerNote; // quarter notes per note period, the beat being the denominator note
        double bpm, laterBpm;
    };

    const Case cases[] = {
        { 48000.0, 4, 4, 19, 1.0, 120.0, 93.5 }, // "1/4" in 4/4
        { 44100.0, 6, 8, 22, 1.0, 140.0, 175.0 }, // "1/8" in 6/8 spans a quarter note
        { 96000.0, 3, 4, 13, 4.0, 240.0, 60.0 }, // "1/1" in 3/4
        { 48000.0, 4, 4, 23, 1.0 / 3.0, 300.0, 301.0 }, // "1/8T"
    };

    // Taken in turn over the 40 blocks, so that block starts fall at uneven places in the period.
    const int blockSizes[] = { 512, 37, 1, 129, 1024, 64, 300, 2048, 5 };

    for (const auto& c : cases)
    {
        LfoRig rig ((float) c.sampleRate);
        rig.settings.sync = true;
        rig.settings.noteIndex = c.noteIndex;
        rig.settings.phaseOffsetPercent = 25.0f;

        // Handed to the jump detection on every block and made anew for each case, which is why
        // exactly one jump per case is expected below.
        std::atomic<int32_t> jumps { 0 };
        int64_t lastSyncedTime = 0;
        int lastSyncedLength = 0;

        double ppq = 7.3;
        int64_t time = 0;
        auto bpm = c.bpm;
        std::vector<float> stream;
        std::vector<size_t> relocations;

        for (int b = 0; b < 40; ++b)
        {
            const auto n = blockSizes[(size_t) b % std::size (blockSizes)];

            if (b == 15)
                bpm = c.laterBpm;

            if (b == 30) // the host loops back
            {
                // Both clocks go back together: time falls from 12910, the sum of the first 30
                // blocks, to 1000.
                ppq = 2.0;
                time = 1000;
                // Index of the first sample after the wrap; its step from the sample before may be
                // large.
                relocations.push_back (stream.size());
            }

            // The processor's order: capture the position, test for a jump, render.
            rig.host.position = makePlayingPosition (bpm, c.sigNumerator, c.sigDenominator, ppq, time);
            rig.hasPlayHead = true;
            ASSERT_TRUE (captureHostPosition (&rig.host, rig.positionInfo));
            detectTransportJump (rig.positionInfo, true, n, lastSyncedTime, lastSyncedLength, jumps);
            const auto block = rig.render (n);

            // A period is 4096 table positions, so the 25 % offset puts the right channel 1024
            // ahead. Block 0 of the first case has ppq 7.3, hence cycles 0.3 and position 1228.8.
            const auto cycles = cyclesAt (ppq, c.beatsPerNote);
            EXPECT_NEAR (block.left[0], idealSine (cycles * 4096.0), 1.0e-5) << c.noteIndex << " block " << b;
            EXPECT_NEAR (block.right[0], idealSine (cycles * 4096.0 + 1024.0), 1.0e-5) << c.noteIndex << " block " << b;

            stream.insert (stream.end(), block.left.begin(), block.left.end());
            // 512 samples at 120 bpm and 48 kHz are 512 * 2 / 48000, about 0.0213 quarter notes.
            ppq += n * bpm / 60.0 / c.sampleRate;
            time += n;
        }

        // Continuous across blocks, tempo change included: no step larger than the sine's slope.
        const auto fastestStep =
            juce::MathConstants<double>::pi * std::max (c.bpm, c.laterBpm) / 60.0 / c.beatsPerNote / c.sampleRate;

        // The sine spans 0 to 1, so its steepest step is pi times the cycles per sample: pi * 2 /
        // 48000, about 0.00013, in the first case. The 1 % and 1.0e-6 leave room for rounding.
        for (size_t i = 1; i < stream.size(); ++i)
        {
            if (std::find (relocations.begin(), relocations.end(), i) != relocations.end())
                continue;

            ASSERT_LE (std::abs (stream[i] - stream[i - 1]), fastestStep * 1.01 + 1.0e-6) << c.noteIndex << " " << i;
        }

        EXPECT_EQ (jumps.load(), 1) << c.noteIndex; // the loop wrap
    }
}

TEST (LfoHostAlignment, PositionsWithinTheNotePeriod)
{
    // Expected values follow from the fraction of the period: 3.25 and -0.75 both lie at 0.25, the
    // sine's peak, with the right channel at 0.5, back in the middle. 1.0e9 + 0.5 must still give
    // 0.5, which needs double precision, as neighbouring floats are 64 apart there.
    struct Case
    {
        double ppq;
        int waveformIndex;
        float expectedLeft, expectedRight;
    };

    // "1/4" in 4/4, right channel 25 % ahead.
    const Case cases[] = {
        { 3.25, 0, 1.0f, 0.5f },
        { -0.75, 0, 1.0f, 0.5f },
        { 0.0, 0, 0.5f, 1.0f },
        { 1.0e9 + 0.5, 0, 0.5f, 0.0f },
        { 2.5, 4, 2048.0f / 4095.0f, 3072.0f / 4095.0f }, // "ramp down" plays the rising table
    };

    for (const auto& c : cases)
    {
        LfoRig rig;
        rig.settings.sync = true;
        rig.settings.noteIndex = 19;
        rig.settings.phaseOffsetPercent = 25.0f;
        rig.settings.waveformIndex = c.waveformIndex;
        rig.setHostPosition (makePlayingPosition (120.0, 4, 4, c.ppq, 0));

        const auto block = rig.render (8);
        EXPECT_NEAR (block.left[0], c.expectedLeft, 1.0e-4) << c.ppq;
        EXPECT_NEAR (block.right[0], c.expectedRight, 1.0e-4) << c.ppq;
    }

    // The random part is placed too: it takes its next shared level at the next period start.
    LfoRig rig;
    rig.settings.sync = true;
    rig.settings.waveformIndex = 3;
    // A quarter note lasts 24000 samples at 120 bpm and 48 kHz, so the 0.25 left until 6.0 takes
    // 6000. Sample 5999 is the last of the old period and 6000 the first of the new one.
    rig.setHostPosition (makePlayingPosition (120.0, 4, 4, 5.75, 0));
    const auto block = rig.render (6001);
    EXPECT_FLOAT_EQ (block.left[5999], 0.5f);
    EXPECT_NE (block.left[6000], 0.5f);
}

TEST (LfoHostAlignment, WithoutAUsableHostPositionTheLfoRunsOn)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        bool sync, playing;
        double ppq;
    };

    // Every block reports the same ppq. Were 3.0, a period start, used for "stopped" or "free",
    // the phase would return to 0 at each block. For the non-finite ones x - floor (x) is NaN, so
    // they have no place in the period.
    const Case cases[] = {
        { "stopped", true, false, 3.0 }, { "free", false, true, 3.0 },      { "NaN", true, true, nan },
        { "infinite", true, true, inf }, { "-infinite", true, true, -inf },
    };

    // Table positions per sample at 2 Hz, about 0.1707. A quarter note at 120 bpm also lasts half
    // a second, so one figure serves the synced and the free cases.
    const auto increment = (double) (4096.0f / 48000.0f * 2.0f);

    for (const auto& c : cases)
    {
        LfoRig rig;
        rig.settings.sync = c.sync;
        rig.settings.freeRateHz = 2.0f;
        rig.settings.noteIndex = 19;

        // Counts on through all three blocks, so a phase restarted at a block edge fails the
        // comparison.
        int position = 0;

        for (const int n : { 100, 333, 7 })
        {
            rig.setHostPosition (makePlayingPosition (120.0, 4, 4, c.ppq, 0));
            rig.positionInfo.setIsPlaying (c.playing);

            const auto block = rig.render (n);

            for (int i = 0; i < n; ++i, ++position)
                ASSERT_NEAR (block.left[(size_t) i], idealSine (position * increment), 2.0e-6) << c.name;

            // A NaN in a phase would survive every later addition, so the state is checked as well
            // as the samples.
            for (const auto* oscillator : { rig.lfo.leftOscillator.get(), rig.lfo.rightOscillator.get() })
                ASSERT_TRUE (std::isfinite (oscillator->phase) && std::isfinite (oscillator->randomPhase)) << c.name;
        }
    }
}

TEST (StereoComplexLFO, PublishesRawValuesShapeAndFrequency)
{
    for (int index = 0; index < 8; ++index)
    {
        // Given the same settings and block sizes, the two run in step; the one without
        // coefficients supplies the unsmoothed reference.
        LfoRig raw, smoothed;

        for (auto* rig : { &raw, &smoothed })
        {
            rig->settings.sync = true;
            rig->settings.noteIndex = 19;
            rig->settings.waveformIndex = index;
            rig->settings.phaseOffsetPercent = 30.0f;
            rig->setHostPosition (makePosition (120.0, 4, 4));
        }

        setLfoSmoothingCoefficients (smoothed.smoothing, 48000.0);

        for (const int n : { 700, 1, 64 })
        {
            const auto expected = raw.render (n);
            const auto rendered = smoothed.render (n);

            // The editor sees the last raw values, before smoothing.
            EXPECT_EQ (smoothed.lfo.lastLeftValue.load(), expected.left.back()) << index;
            EXPECT_EQ (smoothed.lfo.lastRightValue.load(), expected.right.back()) << index;

            // The square (1) and the random waveform (3) hold a level for long stretches, so their
            // smoothed value can reach the raw one exactly.
            if (index != 1 && index != 3)
            {
                EXPECT_NE (rendered.left.back(), expected.left.back()) << index;
            }
        }

        EXPECT_EQ (smoothed.lfo.shape.load(), StereoComplexLFO::getShapeCode (index));
        EXPECT_FLOAT_EQ (smoothed.lfo.leftOscillator->publishedFrequency.load(), 2.0f);
    }
}

TEST (LfoSmoothing, FirstOrderLowPassAt1000Hz)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        LfoSmoothing smoothing;
        setLfoSmoothingCoefficients (smoothing, rate);

        for (auto& filter : smoothing)
        {
            // Gain 1 at 0 Hz preserves a steady level; sqrt (0.5), about 0.707, marks the cutoff.
            EXPECT_NEAR (filter.getCoefficients().getMagnitudeForFrequency (0.0, rate), 1.0, 1.0e-5);
            EXPECT_NEAR (filter.getCoefficients().getMagnitudeForFrequency (1000.0, rate), std::sqrt (0.5), 1.0e-4)
                << rate;
            EXPECT_NEAR (filter.getCoefficients().getMagnitudeForFrequency (rate * 0.5, rate), 0.0, 1.0e-4);
        }
    }

    // Where 1000 Hz is not below half the rate, the filter must stay stable.
    for (const double rate : { 1.0, 1500.0, 1999.0, 2000.0, 2100.0 })
    {
        LfoSmoothing smoothing;
        setLfoSmoothingCoefficients (smoothing, rate);
        auto& filter = smoothing[0];

        float y = 0.0f;

        // 1, 0, 1, 0 swings at half the sample rate; over 10000 samples an unstable filter would
        // grow past the bound of 2.
        for (int i = 0; i < 10000; ++i)
            y = filter.processSample (i % 2 == 0 ? 1.0f : 0.0f);

        EXPECT_TRUE (std::isfinite (y)) << rate;
        EXPECT_LE (std::abs (y), 2.0f) << rate;
    }
}

TEST (LfoSmoothing, BufferRisesFromClearedStateAndIsClipped)
{
    LfoRig rig;
    setLfoSmoothingCoefficients (rig.smoothing, 48000.0);

    // Defaults: the oscillators give 0.5; the smoothed buffer starts at 0 and rises to it.
    auto block = rig.render (1000);
    // The first output is only about 0.03. The filter's time constant is about 8 samples at 48
    // kHz, so 1000 samples are ample for settling.
    EXPECT_GT (block.left[0], 0.0f);
    EXPECT_LT (block.left[0], 0.1f);
    EXPECT_NEAR (block.left.back(), 0.5f, 1.0e-6);

    for (size_t i = 1; i < block.left.size(); ++i)
        ASSERT_GE (block.left[i], block.left[i - 1]);

    // Without this the filters would still hold the settled 0.5 and the next block would start
    // there.
    resetLfoSmoothing (rig.smoothing);
    block = rig.render (4);
    EXPECT_LT (block.left[0], 0.1f);

    // A square's steps overshoot nothing, and every value lies in [0, 1].
    rig.settings.waveformIndex = 1;
    rig.settings.freeRateHz = 20.0f;

    // 9970 samples at 20 Hz cover about four periods of 2400, so rising and falling edges both
    // pass several times.
    for (int b = 0; b < 10; ++b)
    {
        block = rig.render (997);

        for (const auto v : block.left)
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
    }
}

TEST (LfoSmoothing, DepthRampsOver10Milliseconds)
{
    juce::SmoothedValue<float> depth;
    prepareLfoDepth (depth, 50.0f, 44100.0);
    EXPECT_EQ (depth.getCurrentValue(), 0.5f);
    EXPECT_FALSE (depth.isSmoothing());

    juce::AudioBuffer<float> buffer (2, 500);

    // With every sample at 1, the buffer afterwards shows the applied gain itself.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 500);

    applyLfoDepth (depth, 100.0f, buffer, 500);

    for (int c = 0; c < 2; ++c)
    {
        // 10 ms at 44.1 kHz are 441 steps from 0.5 to 1, and sample k has taken k + 1 of them, so
        // sample 440 is the first at the target. Both channels must show the same ramp: the depth
        // advances once per sample, not once per channel.
        EXPECT_NEAR (buffer.getSample (c, 0), 0.5f + 0.5f / 441.0f, 1.0e-6);
        EXPECT_NEAR (buffer.getSample (c, 439), 0.5f + 0.5f * 440.0f / 441.0f, 1.0e-5);
        EXPECT_EQ (buffer.getSample (c, 440), 1.0f);
        EXPECT_EQ (buffer.getSample (c, 499), 1.0f);
    }

    // The same depth again starts no ramp.
    applyLfoDepth (depth, 100.0f, buffer, 10);
    EXPECT_FALSE (depth.isSmoothing());
}

TEST (StereoComplexLFO, RenderingAllocatesNothing)
{
    auto rig = std::make_unique<LfoRig>();
    setLfoSmoothingCoefficients (rig->smoothing, 48000.0);
    // Sized beforehand for the largest possible n, 2048, so that no block needs a bigger buffer.
    rig->buffer.setSize (2, 2048);

    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    long failures = 0;

    for (int b = 0; b < 40; ++b)
    {
        StereoComplexLFO::BlockSettings settings;
        settings.sync = b % 3 != 0;
        settings.waveformIndex = b % 8;
        settings.noteIndex = b;
        settings.freeRateHz = (float) (b % 5) * 4.0f;
        settings.phaseOffsetPercent = (float) b * 2.5f;
        rig->host.position = makePlayingPosition (100.0 + b, 4, 4, b * 0.37, b * 1000);
        const auto n = 1 + (b * 97) % 2048;

        // Starts once settings and position are in place, so that only the capture and the render
        // are counted.
        const vn::test::ScopedAllocationCounter counter;
        captureHostPosition (&rig->host, rig->positionInfo);
        rig->lfo.render (&rig->host, rig->positionInfo, n, rig->tempo, rig->buffer, rig->smoothing, settings);
        failures += counter.getCount();
    }

    EXPECT_EQ (failures, 0);
}

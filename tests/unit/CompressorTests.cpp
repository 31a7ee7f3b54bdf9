#include "engine/dsp/Compressor.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using vn::Zorch2::Compressor;

namespace
{
// Kept for the whole file so that each compressor reuses the saturator tables.
const auto keepTablesAlive = vn::Zorch2::TanhSaturator::getSharedTables();

constexpr double pi = juce::MathConstants<double>::pi;

struct State
{
    bool enabled;
    bool phat;
    float amount;
};

/** Prepared the way the processor prepares it, both stages settled in the given state. */
std::unique_ptr<Compressor> makeSettled (State state, double rate = 44100.0, int blockSize = 512)
{
    auto compressor = std::make_unique<Compressor>();
    compressor->updateSettings (state.enabled, state.phat, state.amount, true);
    compressor->prepare (rate, blockSize, 2);
    compressor->updateSettings (state.enabled, state.phat, state.amount, true);
    return compressor;
}

/** Runs one mono signal, copied to both channels, through per-block settings updates. */
std::vector<float> run (Compressor& compressor, State state, const std::vector<float>& input, int blockSize = 512)
{
    std::vector<float> output;
    output.reserve (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto numSamples = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, numSamples, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            std::copy (input.begin() + (long) start, input.begin() + (long) start + numSamples,
                       buffer.getWritePointer (channel));

        compressor.updateSettings (state.enabled, state.phat, state.amount, false);
        compressor.process (buffer);

        for (int i = 0; i < numSamples; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
            output.push_back (buffer.getSample (0, i));
        }
    }

    return output;
}

std::vector<float> noise (int numSamples, float level, int seed)
{
    juce::Random random (seed);
    std::vector<float> signal ((size_t) numSamples);
    for (auto& sample : signal)
        sample = level * (2.0f * random.nextFloat() - 1.0f);
    return signal;
}

float toDb (float gain) { return 20.0f * std::log10 (gain); }
} // namespace

TEST (Compressor, SettingsFollowTheAmount)
{
    struct Row
    {
        float amount;
        bool phat;
        float threshold, ratio, makeupDb, attackMs, releaseMs, inputGain;
    };

    // Without Phat the saturator drive is left where preparation put it (amount 0).
    const Row rows[] = {
        { 0.0f, true, -7.0f, 1.8f, 1.8067f, 22.0f, 230.0f, 1.0f },
        { 0.0f, false, -7.0f, 1.8f, 1.3067f, 22.0f, 230.0f, 1.0f },
        { 0.5f, true, -15.935f, 5.286f, 6.126f, 12.5f, 147.5f, 3.0f },
        { 0.5f, false, -15.935f, 5.286f, 5.626f, 12.5f, 147.5f, 1.0f },
        { 0.86f, true, -25.083f, 9.249f, 9.5f, 4.0135f, 73.80f, 6.9168f },
        { 1.0f, true, -29.0f, 14.5f, 9.5f, 3.0f, 65.0f, 9.0f },
        { 1.0f, false, -29.0f, 14.5f, 9.5f, 3.0f, 65.0f, 1.0f },
    };

    for (const auto& row : rows)
    {
        auto compressor = makeSettled ({ true, row.phat, 0.0f });
        const State state { true, row.phat, row.amount };
        run (*compressor, state, noise (4096, 0.01f, 1));
        compressor->updateSettings (true, row.phat, row.amount, false);

        SCOPED_TRACE (testing::Message() << "amount " << row.amount << (row.phat ? " with Phat" : " without Phat"));
        EXPECT_NEAR (compressor->getThreshold(), row.threshold, 2.0e-3f);
        EXPECT_NEAR (compressor->getRatio(), row.ratio, 2.0e-3f);
        EXPECT_NEAR (toDb (compressor->getMakeupGain()), row.makeupDb, 2.0e-3f);
        EXPECT_NEAR (compressor->getAttackTime() * 1000.0f, row.attackMs, 2.0e-3f);
        EXPECT_NEAR (compressor->getReleaseTime() * 1000.0f, row.releaseMs, 2.0e-2f);
        EXPECT_NEAR (compressor->getInputGain(), row.inputGain, 2.0e-3f);
        EXPECT_NEAR (compressor->getCleanBlend(), 0.05f * row.amount, 1.0e-6f);
    }
}

TEST (Compressor, RampsAndHoldFollowThePreparedRate)
{
    EXPECT_EQ (makeSettled ({ true, true, 0.0f }, 44100.0)->getHoldLength(), 882);
    EXPECT_EQ (makeSettled ({ true, true, 0.0f }, 48000.0)->getHoldLength(), 960);
    EXPECT_EQ (makeSettled ({ true, true, 0.0f }, 44100.0)->getCompressorFader().getRampLength(), 440);
    EXPECT_EQ (makeSettled ({ true, true, 0.0f }, 48000.0)->getPhatFader().getRampLength(), 479);
}

TEST (Compressor, SwitchedOffItPassesTheInputDelayedByExactlyTwoSamples)
{
    for (const bool phat : { false, true })
    {
        auto compressor = makeSettled ({ false, phat, 0.7f });
        const auto input = noise (3000, 2.0f, 7);
        const auto output = run (*compressor, { false, phat, 0.7f }, input, 333);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (output[i], i < 2 ? 0.0f : input[i - 2]) << i;
    }
}

// Quiet impulses stay below the threshold, so the compressor's gain is 1 and every path
// shows as a single tap: its delay must be 2 samples whatever the stage states are.
TEST (Compressor, EveryPathDelaysByTwoSamples)
{
    struct Case
    {
        const char* name;
        State prepared, played;
    };

    const Case cases[] = {
        { "off", { false, true, 0.5f }, { false, true, 0.5f } },
        { "on without Phat", { true, false, 0.5f }, { true, false, 0.5f } },
        { "on with Phat at amount 0", { true, true, 0.0f }, { true, true, 0.0f } },
        { "fading on", { false, false, 0.5f }, { true, false, 0.5f } },
        { "fading off", { true, false, 0.5f }, { false, false, 0.5f } },
        { "Phat fading out at amount 0", { true, true, 0.0f }, { true, false, 0.0f } },
    };

    constexpr float height = 0.001f;

    for (const auto& test : cases)
    {
        auto compressor = makeSettled (test.prepared);
        std::vector<float> input (1024, 0.0f);
        for (size_t i = 5; i < input.size(); i += 37)
            input[i] = height;

        const auto output = run (*compressor, test.played, input, 64);

        for (size_t i = 0; i + 2 < input.size(); ++i)
        {
            if (input[i] != 0.0f)
                EXPECT_GT (output[i + 2], 0.5f * height) << test.name << " " << i;
            else
                EXPECT_LT (std::abs (output[i + 2]), 1.0e-6f * height) << test.name << " " << i;
        }
    }
}

TEST (Compressor, SwitchingFadesOverTenMilliseconds)
{
    // Quiet DC: the compressed path is the input times makeup plus the clean share.
    constexpr float level = 0.001f;
    auto compressor = makeSettled ({ false, false, 1.0f });
    run (*compressor, { false, false, 1.0f }, std::vector<float> (64, level));

    const auto output = run (*compressor, { true, false, 1.0f }, std::vector<float> (512, level));
    const auto onGain = compressor->getMakeupGain() + 0.05f;

    for (int i = 0; i < 512; ++i)
    {
        const auto t = std::min (1.0f, (float) (i + 1) / 440.0f);
        EXPECT_NEAR (output[(size_t) i] / level, (1.0f - t) + t * onGain, 1.0e-4f) << i;
    }
}

TEST (Compressor, PhatMakeupOffsetDropsOnlyOnceItsFadeHasFinished)
{
    auto compressor = makeSettled ({ true, true, 0.5f });
    const auto withPhat = toDb (compressor->getMakeupGain());

    run (*compressor, { true, false, 0.5f }, std::vector<float> (256, 0.0f), 256);
    EXPECT_NEAR (toDb (compressor->getMakeupGain()), withPhat, 1.0e-4f); // still fading

    run (*compressor, { true, false, 0.5f }, std::vector<float> (256, 0.0f), 256);
    EXPECT_TRUE (compressor->getPhatFader().isSettledBypassed());

    run (*compressor, { true, false, 0.5f }, std::vector<float> (256, 0.0f), 256);
    EXPECT_NEAR (toDb (compressor->getMakeupGain()), withPhat - 0.5f, 1.0e-3f);
}

TEST (Compressor, SuddenRiseSetsTheRatioToFourAtMostOncePerTwentyMilliseconds)
{
    const State state { true, false, 1.0f }; // threshold -29 dB, ratio 14.5
    auto compressor = makeSettled (state);

    struct Segment
    {
        float lowestRatio = 100.0f;
        int firstTransient = -1; // sample of the segment at which the ratio fell to about 4
    };

    auto play = [&] (float level, int numSamples, int blockSize) {
        Segment segment;

        for (int i = 0; i < numSamples; i += blockSize)
        {
            run (*compressor, state, std::vector<float> ((size_t) blockSize, level), blockSize);
            const auto ratio = compressor->getEffectiveRatio();
            segment.lowestRatio = std::min (segment.lowestRatio, ratio);

            if (segment.firstTransient < 0 && ratio < 4.2f)
                segment.firstTransient = i;
        }

        return segment;
    };

    play (0.1f, 22050, 441); // steady 9 dB over the threshold
    EXPECT_NEAR (compressor->getEffectiveRatio(), 14.5f, 0.01f);

    // Each step rises by 20 dB once the detector has caught up with the previous one.
    const auto first = play (1.0f, 441, 1);
    EXPECT_GE (first.firstTransient, 0);
    EXPECT_LE (first.firstTransient, 8);

    const auto second = play (10.0f, 600, 1); // 10 ms after the detection: held off
    EXPECT_LT (second.firstTransient, 0);
    EXPECT_GT (second.lowestRatio, 10.0f);

    const auto third = play (100.0f, 441, 1); // 23 ms after it: counted again
    EXPECT_GE (third.firstTransient, 0);
    EXPECT_LE (third.firstTransient, 8);
}

namespace
{
std::complex<double> response (const std::array<double, 6>& c, double omega)
{
    const auto z = std::polar (1.0, -omega);
    return (c[0] + c[1] * z + c[2] * z * z) / (c[3] + c[4] * z + c[5] * z * z);
}

/** Amplitude of the component at omega, by a least-squares fit of a sine and a cosine. */
double amplitudeAt (const std::vector<float>& signal, size_t start, double omega)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;

    for (size_t n = start; n < signal.size(); ++n)
    {
        const auto s = std::sin (omega * (double) n), c = std::cos (omega * (double) n);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += signal[n] * s;
        yc += signal[n] * c;
    }

    const auto determinant = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / determinant, b = (yc * ss - ys * sc) / determinant;
    return std::hypot (a, b);
}
} // namespace

// Small sines keep the saturator linear and the compressor below its threshold, so the
// section is a linear filter: makeup times the shelves times a blend of the driven path
// (the saturator's half-sample mean and the 1.5-sample all-pass) with the clean path
// delayed 2 samples, plus the clean share. Any misalignment of the two paths shows as a
// wrong gain at high frequencies.
TEST (Compressor, PhatBlendAndShelvesOnSmallSignals)
{
    constexpr double rate = 44100.0;

    for (const float amount : { 0.5f, 1.0f })
    {
        const State state { true, true, amount };
        auto compressor = makeSettled (state);
        const auto makeup = (double) compressor->getMakeupGain();
        const auto drive = 1.0 + 8.0 * amount * amount;
        const auto blend = 0.3 * amount;

        const auto lowShelf = juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (
            rate, 150.0, 0.707, std::pow (10.0, 0.7 * amount / 20.0));
        const auto highShelf = juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (
            rate, 6000.0, 0.707, std::pow (10.0, 0.4 * amount / 20.0));

        // The reference shelves: half their boost at the corner, all of it far past it.
        const auto gainDb = [] (const std::array<double, 6>& c, double hz) {
            return 20.0 * std::log10 (std::abs (response (c, 2.0 * pi * hz / rate)));
        };
        ASSERT_NEAR (gainDb (lowShelf, 150.0), 0.35 * amount, 1.0e-3);
        ASSERT_NEAR (gainDb (lowShelf, 10.0), 0.7 * amount, 1.0e-2);
        ASSERT_NEAR (gainDb (highShelf, 6000.0), 0.2 * amount, 1.0e-3);
        ASSERT_NEAR (gainDb (highShelf, 22000.0), 0.4 * amount, 1.0e-2);

        for (const double frequency : { 40.0, 150.0, 1000.0, 6000.0, 15000.0 })
        {
            const auto omega = 2.0 * pi * frequency / rate;
            const auto z = std::polar (1.0, -omega);
            const auto cleanPath = z * z;
            const auto allPass = (-0.2 + z) / (1.0 - 0.2 * z);
            const auto drivenPath = drive * 0.5 * (1.0 + z) * allPass;
            const auto expected = std::abs (makeup * response (lowShelf, omega) * response (highShelf, omega)
                                                * (blend * drivenPath + (1.0 - blend) * cleanPath)
                                            + 0.05 * amount * cleanPath);

            const auto level = 0.004f;
            std::vector<float> input (16384);
            for (size_t n = 0; n < input.size(); ++n)
                input[n] = level * (float) std::sin (omega * (double) n);

            compressor->reset();
            const auto output = run (*compressor, state, input);
            const auto measured = amplitudeAt (output, 8192, omega) / level;

            EXPECT_NEAR (20.0 * std::log10 (measured), 20.0 * std::log10 (expected), 0.02)
                << "amount " << amount << " at " << frequency << " Hz";
        }
    }
}

// A stereo block with both stages on and settled takes a path of its own; a single channel
// always takes the general one. Fed the same signal through changes that start and end fades
// and ramps, the two must agree to the bit: the settled path has to take up and hand back every
// state (delays, saturators, shelves, detector) and follow every target the general path follows.
TEST (Compressor, SettledStereoPathMatchesTheGeneralPathThroughEveryChange)
{
    struct Step
    {
        State state;
        int numSamples, blockSize;
        double rate = 44100.0; // another rate prepares both again
    };

    const Step steps[] = {
        { { true, true, 0.5f }, 2048, 16 }, // settled from the start
        { { true, true, 0.8f }, 4096, 64 }, // the amount ramps, then settles
        { { true, false, 0.8f }, 1024, 16 }, // Phat fades out
        { { true, true, 0.8f }, 2048, 333 }, // and back in
        { { true, true, 0.0f }, 4096, 512 }, // amount 0: no drive, no clean share
        { { false, true, 0.0f }, 1024, 16 }, // the compressor fades out
        { { false, true, 0.3f }, 512, 16 }, // the amount changes while it is off
        { { true, true, 0.3f }, 4096, 1 }, // on again, a sample at a time
        { { true, true, 1.0f }, 4096, 16 },
        { { true, true, 1.0f }, 2048, 16, 96000.0 }, // times and shelves for the new rate
        { { true, true, 0.6f }, 2048, 64, 96000.0 },
    };

    auto stereo = makeSettled (steps[0].state);
    auto mono = makeSettled (steps[0].state);
    const auto input = noise (32768, 0.7f, 11);
    size_t position = 0;
    auto rate = steps[0].rate;

    for (const auto& step : steps)
    {
        if (step.rate != rate)
        {
            rate = step.rate;
            stereo->prepare (rate, 512, 2);
            mono->prepare (rate, 512, 2);
        }

        for (int done = 0; done < step.numSamples; done += step.blockSize)
        {
            const auto numSamples = std::min (step.blockSize, step.numSamples - done);
            juce::AudioBuffer<float> both (2, numSamples), single (1, numSamples);

            for (int channel = 0; channel < 2; ++channel)
                both.copyFrom (channel, 0, input.data() + position, numSamples);
            single.copyFrom (0, 0, input.data() + position, numSamples);

            stereo->updateSettings (step.state.enabled, step.state.phat, step.state.amount, false);
            stereo->process (both);
            mono->updateSettings (step.state.enabled, step.state.phat, step.state.amount, false);
            mono->process (single);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto expected = single.getSample (0, i);
                ASSERT_EQ (std::memcmp (both.getReadPointer (0) + i, &expected, sizeof (float)), 0)
                    << "sample " << position + (size_t) i << ": " << both.getSample (0, i) << " against " << expected;
                ASSERT_EQ (std::memcmp (both.getReadPointer (1) + i, &expected, sizeof (float)), 0);
            }

            position += (size_t) numSamples;
        }
    }
}

TEST (Compressor, SteadyStateProcessingDoesNotAllocate)
{
    auto compressor = makeSettled ({ true, true, 0.3f }, 44100.0, 512);
    juce::AudioBuffer<float> buffer;
    buffer.setSize (2, 512, false, false, true); // sized as later resizes measure it
    const auto input = noise (512, 0.8f, 3);

    struct Step
    {
        State state;
        int numSamples;
    };

    const Step steps[] = {
        { { true, true, 0.3f }, 512 }, // the first Phat block after preparation
        { { true, true, 0.9f }, 256 }, // amount ramps
        { { true, false, 0.9f }, 512 }, // Phat fading out
        { { true, false, 0.9f }, 512 }, // Phat off
        { { true, true, 0.2f }, 100 }, // Phat fading in
        { { false, true, 0.2f }, 512 }, // compressor fading out
        { { false, true, 0.2f }, 512 }, // off
        { { true, true, 1.0f }, 1 }, // fading in, tiny block
        { { true, true, 1.0f }, 0 }, // empty block
        { { true, true, 1.0f }, 512 },
    };

    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    vn::test::ScopedAllocationCounter counter;

    for (const auto& step : steps)
    {
        buffer.setSize (2, step.numSamples, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (channel), input.data(), step.numSamples);

        compressor->updateSettings (step.state.enabled, step.state.phat, step.state.amount, false);
        compressor->process (buffer);
    }

    compressor->reset();
    EXPECT_EQ (counter.getCount(), 0);
}

TEST (Compressor, OddRatesAndLongBlocksStayFinite)
{
    for (const double rate : { 1.0, 8000.0, 11025.0, 12000.0, 192000.0 })
    {
        auto compressor = makeSettled ({ true, true, 1.0f }, rate, 64);
        const auto output = run (*compressor, { true, true, 1.0f }, noise (4096, 1.0f, 5), 1024);

        for (const auto sample : output)
            ASSERT_TRUE (std::isfinite (sample)) << rate;
    }
}

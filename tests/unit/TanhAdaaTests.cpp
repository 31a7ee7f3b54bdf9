/*
 * Checks antialiased tanh shapers whose output is the change of the antiderivative between two
 * successive inputs divided by the input step, that is, the mean of tanh over the step. An exact
 * shaper and a table-based one run through a common base class and are compared with log (cosh
 * (x)) and with each other. Both remember the previous input, so results depend on call order. The
 * tests share one table shaper and clear it wherever the first step matters.
 */
#include "engine/dsp/TanhADAA.h"
#include "engine/dsp/TanhADAA1LUT.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using vn::Zorch2::AdaaBase;
using vn::Zorch2::TanhADAA;
using vn::Zorch2::TanhSaturator;

namespace
{
// The antiderivative of tanh that is 0 at 0; it is even, and close to |x| - log (2) for large x.
double logCosh (double x) { return std::log (std::cosh (x)); }

// Feeds the inputs in order without a reset, so the first output also depends on what the shaper
// processed before.
std::vector<double> run (AdaaBase& shaper, const std::vector<double>& input)
{
    std::vector<double> output;
    output.reserve (input.size());

    for (auto x : input)
        output.push_back (shaper.processSample (x));

    return output;
}

// One lookup object for the whole file: the tables take a moment to fill.
TanhSaturator& sharedLut()
{
    // Built on the first call and kept until the program ends, so its previous input passes from
    // one test to the next.
    static TanhSaturator lut;
    return lut;
}

struct Example
{
    const char* name;
    std::vector<double> input;
    // Only the last output is compared; the inputs before it set up the state.
    double expectedLast;
    double tolerance;
};
} // namespace

TEST (TanhAdaa, WorkedExamplesMatchForExactAndTableShapers)
{
    // From reset the previous input is 0, so { 1.0 } gives (F (1) - F (0)) / 1, about 0.4338,
    // where tanh (1) is 0.7616. An error in F is divided by the step, so 1.0e-10 over a step of
    // 1.0e-6 already makes 1.0e-4; hence the wider tolerance there. tanh (16) is only about
    // 2.5e-14 below 1, so 1.0e-13 accepts both the clamped table and the exact tanh (20).
    const std::vector<Example> examples {
        { "step 0 to 1 gives the mean of tanh, not tanh (1)", { 1.0 }, logCosh (1.0), 1.0e-8 },
        { "0.5 then 0.6", { 0.5, 0.6 }, (logCosh (0.6) - logCosh (0.5)) / 0.1, 1.0e-7 },
        { "constant input gives tanh", { 0.7, 0.7, 0.7 }, std::tanh (0.7), 1.0e-9 },
        { "first step from reset is F (x) / x", { -0.25 }, logCosh (-0.25) / -0.25, 1.0e-7 },
        { "near-equal inputs take the midpoint", { 0.3, 0.3 + 1.0e-8 }, std::tanh (0.3 + 0.5e-8), 1.0e-9 },
        { "1e-6 apart take the quotient", { 0.3, 0.3 + 1.0e-6 }, std::tanh (0.3 + 0.5e-6), 1.0e-4 },
        { "constant beyond the tanh table", { 20.0, 20.0 }, std::tanh (16.0), 1.0e-13 },
        { "ramp 20 to 21", { 20.0, 20.1, 20.2, 20.3 }, 1.0, 1.0e-9 },
    };

    TanhADAA exact;
    auto& lut = sharedLut();
    // Fixed decimals check logCosh itself, on which the other expectations rest.
    EXPECT_NEAR (examples[0].expectedLast, 0.4338, 1.0e-4);
    EXPECT_NEAR (examples[1].expectedLast, 0.50021, 1.0e-5);

    for (const auto& example : examples)
    {
        for (AdaaBase* shaper : { static_cast<AdaaBase*> (&exact), static_cast<AdaaBase*> (&lut) })
        {
            shaper->reset();
            const auto output = run (*shaper, example.input);
            EXPECT_NEAR (output.back(), example.expectedLast, example.tolerance)
                << example.name << (shaper == &exact ? " (exact)" : " (table)");
        }
    }
}

TEST (TanhAdaa, PrepareClearsLikeReset)
{
    auto& lut = sharedLut();
    // Leaves 5.0 as the previous input. Were it kept, 1.0 would give (F (5) - F (1)) / 4, about
    // 0.97, instead of 0.4338.
    run (lut, { 0.3, -2.0, 5.0 });
    lut.prepare (512);
    EXPECT_NEAR (lut.processSample (1.0), logCosh (1.0), 1.0e-8);

    run (lut, { 0.3, -2.0, 5.0 });
    lut.prepare (0);
    EXPECT_NEAR (lut.processSample (1.0), logCosh (1.0), 1.0e-8);
}

TEST (TanhAdaa, TableFollowsTheExactShaper)
{
    TanhADAA exact;
    auto& lut = sharedLut();
    lut.reset();

    // The fixed seed repeats the same inputs on every run. Both shapers get each x in the same
    // order, so their previous inputs agree.
    juce::Random random (42);
    double worst = 0.0;

    for (int i = 0; i < 20000; ++i)
    {
        const auto x = (random.nextDouble() * 2.0 - 1.0) * 12.0;
        worst = std::max (worst, std::abs (exact.processSample (x) - lut.processSample (x)));
    }

    EXPECT_LT (worst, 1.0e-4);
}

TEST (TanhAdaa, BlockFormsMatchTheSingleValues)
{
    TanhADAA exact;
    const auto& lut = sharedLut();
    const std::vector<double> source { -40.0, -3.0, -0.5, 0.0, 0.25, 2.0, 31.0, 33.0 };
    std::vector<double> destination (source.size());

    // The block forms treat each value by itself, without a step from the one before, so no reset
    // is needed here.
    for (const AdaaBase* shaper : { static_cast<const AdaaBase*> (&exact), static_cast<const AdaaBase*> (&lut) })
    {
        shaper->computeFunction (destination.data(), source.data(), (int) source.size());
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_NEAR (destination[i], std::tanh (source[i]), 1.0e-8) << source[i];

        shaper->computeAntiderivative (destination.data(), source.data(), (int) source.size());
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_NEAR (destination[i], logCosh (source[i]), 1.0e-8) << source[i];

        // A count of 0 must write nothing, which the 7.0 reveals.
        destination.assign (source.size(), 7.0);
        shaper->computeFunction (destination.data(), source.data(), 0);
        EXPECT_EQ (destination.front(), 7.0);
    }
}

// Drive gains up to 9 on band-passed peaks of 25 reach far beyond the table: the
// antiderivative must keep rising there, or the quotient collapses towards 0.
TEST (TanhAdaa, LoudInputSaturatesToPlusMinusOne)
{
    auto& lut = sharedLut();

    EXPECT_NEAR (lut.computeAntiderivative (40.0), logCosh (40.0), 1.0e-12);
    EXPECT_NEAR (lut.computeAntiderivative (-250.0), 250.0 - std::log (2.0), 1.0e-12);
    EXPECT_NEAR (lut.computeAntiderivative (32.0), logCosh (32.0), 1.0e-9);

    lut.reset();
    // These runs follow one another without a reset, as the last value depends only on that run's
    // own two inputs. From 35 to 40 the antiderivative rises by 5, so the quotient is 1.
    EXPECT_NEAR (run (lut, { 35.0, 40.0 }).back(), 1.0, 1.0e-12);
    EXPECT_NEAR (run (lut, { -38.0, -40.0 }).back(), -1.0, 1.0e-12);
    EXPECT_NEAR (run (lut, { 40.0, 40.0 }).back(), 1.0, 1.0e-12);

    TanhADAA exact;
    lut.reset();
    double worst = 0.0;

    for (int i = 0; i < 4410; ++i)
    {
        const auto x = 40.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / 44100.0);
        const auto y = lut.processSample (x);
        worst = std::max (worst, std::abs (y - exact.processSample (x)));

        // Successive inputs differ by at most 40 * 2 pi * 100 / 44100, about 0.57. Beyond 5 the
        // whole step thus lies beyond 4.4, where tanh is within about 3.0e-4 of its limit.
        if (std::abs (x) > 5.0)
        {
            EXPECT_NEAR (y, x > 0.0 ? 1.0 : -1.0, 1.0e-3) << i;
        }
    }

    EXPECT_LT (worst, 1.0e-4);
}

TEST (TanhAdaa, NaNReadsAsZeroAndTheStateRecovers)
{
    auto& lut = sharedLut();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ (lut.computeFunction (nan), 0.0);
    EXPECT_EQ (lut.computeAntiderivative (nan), 0.0);

    lut.reset();
    // The last step runs from 0.5 to 0.6 and must owe nothing to the NaN two samples earlier.
    const auto output = run (lut, { 0.3, nan, 0.4, 0.5, 0.6 });
    EXPECT_NEAR (output.back(), (logCosh (0.6) - logCosh (0.5)) / 0.1, 1.0e-7);
}

namespace
{
// Power of everything but the fundamental and the harmonics that stay below Nyquist: the
// aliased harmonics, folded back into the band.
double aliasPower (const std::vector<double>& signal, int fundamentalBin)
{
    constexpr int order = 13;
    constexpr int size = 1 << order;

    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);

    // Takes the last 8192 samples, so the signal must hold at least that many.
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = (float) signal[signal.size() - size + (size_t) i];

    fft.performFrequencyOnlyForwardTransform (data.data());

    double total = 0.0;

    // Bin 0, the constant part, is left out. For fundamental bin 1300 the skipped bins are 1300,
    // 2600 and 3900; the fifth harmonic, 6500, folds back to 8192 - 6500 = 1692 and is counted.
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const bool inBandHarmonic = bin % fundamentalBin == 0;
        if (! inBandHarmonic)
            total += (double) data[(size_t) bin] * data[(size_t) bin];
    }

    return total;
}
} // namespace

TEST (TanhAdaa, RejectsAliasingOfALoudHighSine)
{
    constexpr int size = 1 << 13;
    constexpr int fundamentalBin = 1300; // about 7 kHz at 44.1 kHz

    auto& lut = sharedLut();
    lut.reset();

    std::vector<double> plain, antiAliased;

    // 1300 whole cycles fit into 8192 samples, so harmonics fall on single bins without a window.
    // Only the second half is analysed, clear of the first step from reset.
    for (int i = 0; i < 2 * size; ++i)
    {
        const auto x = 10.0 * std::sin (2.0 * juce::MathConstants<double>::pi * fundamentalBin * i / size);
        plain.push_back (std::tanh (x));
        antiAliased.push_back (lut.processSample (x));
    }

    const auto improvementDb =
        10.0 * std::log10 (aliasPower (plain, fundamentalBin) / aliasPower (antiAliased, fundamentalBin));
    EXPECT_GT (improvementDb, 10.0);
}

TEST (TanhAdaa, TablesAreSharedBetweenObjects)
{
    // Fetched before the counter starts, so the tables already exist and only the second object's
    // own memory is measured.
    auto& first = sharedLut();
    std::unique_ptr<TanhSaturator> second;

    {
        vn::test::ScopedAllocationCounter counter;
        second = std::make_unique<TanhSaturator>();
        EXPECT_LT (counter.getBytes(), (size_t) 1024);
    }

    EXPECT_EQ (&first.getTables(), &second->getTables());
    EXPECT_LT (sizeof (TanhSaturator), (size_t) 64);
}

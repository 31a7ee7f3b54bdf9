/*
 * Checks the ladder, band-pass and comb filters and the saturation curve they are measured with.
 * Most tests send in one small impulse, record the response and read gains from its transform,
 * which are then held against a formula for the linear design. The comb is judged by the place and
 * size of its echoes instead. Other tests cover limits, values that are not finite, reset, delay
 * crossfades and the handover between stereo and single-sample processing. A response is
 * meaningful only from a filter whose state is silent, so the helpers rely on fresh or settled
 * filters.
 */
#include "engine/dsp/LadderFilter.h"
#include "engine/dsp/Saturation.h"
#include "engine/dsp/ZorchProBandPassFilter.h"
#include "engine/dsp/ZorchProCombFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace vn::Zorch2;

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
// Even the highest cutoff lies below half of the lowest rate, 22050 Hz, so the cutoff limit plays
// no part in the response tests.
constexpr float cutoffs[] = { 200.0f, 1000.0f, 5000.0f, 15000.0f };
constexpr double pi = juce::MathConstants<double>::pi;

// Small enough for the saturators to stay in their linear region.
constexpr float impulseAmplitude = 1.0e-3f;

// A quarter of a second, rounded up to a power of two because peakFrequency needs an FFT size:
// 44100 Hz gives 11025 and so 16384 samples.
int responseLength (double rate) { return juce::nextPowerOfTwo ((int) (rate * 0.25)); }

// Dividing by the amplitude again makes a filter that passes its input give 1 at sample 0. The
// filter keeps its state afterwards, and whatever it held before would leak into the response.
template <typename Filter>
std::vector<float> impulseResponse (Filter& filter, int length)
{
    std::vector<float> response ((size_t) length);

    for (int i = 0; i < length; ++i)
        response[(size_t) i] = filter.processSample (i == 0 ? impulseAmplitude : 0.0f) / impulseAmplitude;

    return response;
}

/** The response's transform at one frequency. */
std::complex<double> transformAt (const std::vector<float>& response, double frequency, double rate)
{
    // The phasor turns by this fixed step per sample, which saves a sine and cosine for each one.
    // Any frequency can be asked for, not just the centre of an FFT bin.
    const auto rotation = std::polar (1.0, -2.0 * pi * frequency / rate);
    std::complex<double> phasor (1.0), sum;

    for (const float h : response)
    {
        sum += (double) h * phasor;
        phasor *= rotation;
    }

    return sum;
}

// The floor of -400 replaces JUCE's default of -100 dB, which would flatten very small gains.
double gainDb (const std::vector<float>& response, double frequency, double rate)
{
    return juce::Decibels::gainToDecibels (std::abs (transformAt (response, frequency, rate)), -400.0);
}

/** Frequency of the largest magnitude of the response's FFT. */
double peakFrequency (const std::vector<float>& response, double rate)
{
    // The size must be a power of two: 16384 samples give order 14.
    const int order = juce::roundToInt (std::log2 ((double) response.size()));
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs room for twice the FFT size.
    std::vector<float> data (2 * response.size(), 0.0f);
    std::copy (response.begin(), response.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto bins = response.size() / 2;
    // Bin 0 is skipped, so a constant offset cannot win, and the search ends below half the rate.
    // A bin is rate / size wide, about 2.7 Hz for 16384 samples at 44100 Hz.
    const auto peak = std::max_element (data.begin() + 1, data.begin() + (long) bins) - data.begin();
    return (double) peak * rate / (double) response.size();
}

/** The four-pole ladder as the linear design: four bilinear one-poles with global feedback k,
    input gain 1 / (1 + k) and output gain (1 + k)^2.
*/
std::complex<double> ladderResponse (bool highPass, double cutoff, double resonance, double frequency, double rate)
{
    // The tangent warps the cutoff so that the bilinear one-pole has its -3 dB point exactly
    // there. With this t and c a low-pass stage has gain 1 at DC and a high-pass stage gain 1 at
    // Nyquist.
    const double t = std::tan (pi * cutoff / rate);
    const auto zInverse = std::polar (1.0, -2.0 * pi * frequency / rate);
    const double c = (t - 1.0) / (t + 1.0);
    const auto onePole = highPass ? (1.0 - zInverse) / ((1.0 + t) * (1.0 + c * zInverse))
                                  : t / (1.0 + t) * (1.0 + zInverse) / (1.0 + c * zInverse);
    // At the cutoff each stage has gain 1 / sqrt (2) and turns the phase by 45 degrees, so four
    // give -1/4. A k of 4 would make the denominator below zero there, hence the value just under
    // it.
    const double k = 3.99999 * resonance;
    const auto stages = onePole * onePole * onePole * onePole;
    // Input gain times output gain leaves 1 + k, which cancels the loss from feedback in the pass
    // band: there stages is 1 and the result is (1 + k) / (1 + k) = 1.
    return (1.0 + k) * stages / (1.0 + k * stages);
}

// A new filter per call starts silent. The settings are made before prepare, so this also relies
// on prepare keeping them.
template <typename Filter>
std::vector<float> ladderImpulseResponse (double rate, float cutoff, float resonance)
{
    Filter filter;
    filter.setFrequency (cutoff, false);
    filter.setResonance (resonance);
    filter.prepare ((float) rate, 512);
    return impulseResponse (filter, responseLength (rate));
}
} // namespace

TEST (FilterSaturation, RationalTanhFollowsItsCurveAndStaysBounded)
{
    // Gains for the positive and the negative side. They differ slightly, which makes the curve a
    // little asymmetric.
    const float pg = 1.99998f, ng = -2.00002f;

    EXPECT_EQ (rationalTanh (0.0f, pg, ng), 0.0f);
    // With u = 1.99998 the cubic u * (u * (u + 3) + 6) is 31.9994, and the curve is that over
    // itself plus 12.
    EXPECT_NEAR (rationalTanh (1.0f, pg, ng), 31.9994f / 43.9994f, 1.0e-6f);
    EXPECT_NEAR (rationalTanh (-1.0f, pg, ng), -0.72728f, 1.0e-5f);
    EXPECT_GT (-rationalTanh (-1.0f, pg, ng), rationalTanh (1.0f, pg, ng)); // the negative side is a little stronger

    // u is 10 times the positive gain. The result is about 0.9987, so even a large input stays
    // below 1.
    const float u = 19.9998f, p = u * (u * (u + 3.0f) + 6.0f);
    EXPECT_FLOAT_EQ (rationalTanh (10.0f, pg, ng), p / (p + 12.0f));
    EXPECT_LT (rationalTanh (10.0f, pg, ng), 1.0f);

    // Small-signal gain is about one; the curve rises monotonically.
    EXPECT_NEAR (rationalTanh (1.0e-4f, pg, ng) / 1.0e-4f, 0.99999f, 1.0e-5f);

    // -1 is the lower bound of the curve, so the first comparison holds for any valid value.
    float previous = -1.0f;

    for (float x = -8.0f; x <= 8.0f; x += 0.01f)
    {
        const float y = rationalTanh (x, pg, ng);
        EXPECT_GE (y, previous) << x;
        EXPECT_LE (std::abs (y), 1.0f);
        previous = y;
    }

    // Huge and infinite inputs saturate instead of turning into NaN (inf / inf).
    for (const float x : { 1.0e13f, 3.0e38f, std::numeric_limits<float>::infinity() })
    {
        // The cube of about 2e13 is beyond the float range, so already 1e13 makes the cubic
        // infinite.
        EXPECT_EQ (rationalTanh (x, pg, ng), 1.0f) << x;
        EXPECT_EQ (rationalTanh (-x, pg, ng), -1.0f) << x;
    }

    // A NaN comes out as NaN, so the curve does not stop one from reaching a filter's state.
    EXPECT_TRUE (std::isnan (rationalTanh (std::numeric_limits<float>::quiet_NaN(), pg, ng)));
}

namespace
{
/** Rows: rate, cutoff, resonance. Columns: the pass-band and stop-band gains at DC and
    Nyquist, the gain at the cutoff (-12 dB at zero resonance, (1 + k) / (4 - k) in general)
    and points across the band against the linear design.
*/
void expectLadderMatchesItsDesign (bool highPass)
{
    for (const double rate : sampleRates)
        for (const float cutoff : cutoffs)
            for (const float resonance : { 0.0f, 0.25f, 0.5f, 0.75f })
            {
                const auto response = highPass ? ladderImpulseResponse<ZorchProHiPassFilter> (rate, cutoff, resonance)
                                               : ladderImpulseResponse<ZorchProLowPassFilter> (rate, cutoff, resonance);
                const auto where = ::testing::Message() << (highPass ? "high-pass " : "low-pass ") << rate
                                                        << " Hz, cutoff " << cutoff << ", resonance " << resonance;

                // The two ends swap for the high-pass: it passes at Nyquist and blocks at DC.
                const double passBand = gainDb (response, highPass ? rate * 0.5 : 0.0, rate);
                const double stopBand = gainDb (response, highPass ? 0.0 : rate * 0.5, rate);
                EXPECT_NEAR (passBand, 0.0, 0.15) << where;
                EXPECT_LT (stopBand, -60.0) << where;

                const double k = 3.99999 * resonance;
                const double atCutoff = gainDb (response, cutoff, rate);
                // At resonance 0.75 k is about 3, so the gain is 4 / 1 or 12 dB. At 0.5 it is 3 /
                // 2 or 3.5 dB.
                EXPECT_NEAR (atCutoff, juce::Decibels::gainToDecibels ((1.0 + k) / (4.0 - k)), 0.2) << where;

                if (resonance == 0.0f)
                {
                    EXPECT_NEAR (atCutoff, -12.04, 0.2) << where;
                }

                for (const double ratio : { 0.25, 0.5, 0.8, 1.25, 2.0, 4.0 })
                {
                    const double f = cutoff * ratio;

                    // Points at or above Nyquist have no meaning: 15000 Hz times 2 is skipped at
                    // 44100 Hz, but kept at 88200 Hz.
                    if (f >= rate * 0.5)
                        continue;

                    const double expected = juce::Decibels::gainToDecibels (
                        std::abs (ladderResponse (highPass, cutoff, resonance, f, rate)), -400.0);

                    // Deep in the stop band the saturators' slightly-below-one small-signal
                    // gain shows as a few tenths of a dB.
                    if (expected > -60.0)
                    {
                        // The tolerance is 0.2 dB down to -24 dB and 0.6 dB from there to -60 dB.
                        EXPECT_NEAR (gainDb (response, f, rate), expected, expected > -24.0 ? 0.2 : 0.6)
                            << where << ", at " << f << " Hz";
                    }
                }
            }
}
} // namespace

TEST (FilterResponse, LadderLowPassMatchesItsDesignOverFrequencyResonanceAndRate)
{
    expectLadderMatchesItsDesign (false);
}

TEST (FilterResponse, LadderHighPassMatchesItsDesignOverFrequencyResonanceAndRate)
{
    expectLadderMatchesItsDesign (true);
}

TEST (FilterResponse, LadderResonancePeakGrowsNearTheCutoff)
{
    for (const bool highPass : { false, true })
        for (const double rate : { 44100.0, 192000.0 })
        {
            const float cutoff = 2000.0f;
            // Starts again for each filter and rate, so peaks are compared only along rising
            // resonance.
            double previousPeak = -100.0;

            for (const float resonance : { 0.7f, 0.8f, 0.9f, 0.97f })
            {
                const auto response = highPass ? ladderImpulseResponse<ZorchProHiPassFilter> (rate, cutoff, resonance)
                                               : ladderImpulseResponse<ZorchProLowPassFilter> (rate, cutoff, resonance);
                const double peakAt = peakFrequency (response, rate);
                const double peak = gainDb (response, peakAt, rate);

                // The peak of the ladder is not exactly at the cutoff at moderate resonance, so 12
                // percent either way is allowed.
                EXPECT_NEAR (peakAt / cutoff, 1.0, 0.12) << rate << " " << resonance;
                // By (1 + k) / (4 - k) the gain at the cutoff is about 10, 14, 21 and 32 dB for
                // these four resonances, which leaves room above the required step of 2 dB.
                EXPECT_GT (peak, previousPeak + 2.0) << rate << " " << resonance;
                previousPeak = peak;
            }
        }
}

TEST (FilterResponse, LadderCutoffIsLimitedJustBelowNyquistAndFollowsTheRate)
{
    ZorchProLowPassFilter lowPass;
    ZorchProHiPassFilter highPass;

    for (auto* filter : std::initializer_list<FreqResControlledFilter*> { &lowPass, &highPass })
        filter->setFrequency (30000.0f, false);

    lowPass.prepare (44100.0f, 512);
    highPass.prepare (44100.0f, 512);
    // The largest float below half the rate, about 22049.998. At half the rate itself the tangent
    // of the bilinear design has its pole.
    const float belowNyquist = std::nextafter (22050.0f, 0.0f);

    // The request is kept apart from the limited value, so a later prepare at a higher rate can
    // bring back the full 30000 Hz.
    EXPECT_EQ (lowPass.getRequestedFrequency(), 30000.0f);
    EXPECT_EQ (lowPass.getFrequency(), belowNyquist);
    EXPECT_EQ (highPass.getFrequency(), belowNyquist);

    lowPass.prepare (96000.0f, 512);
    highPass.prepare (96000.0f, 512);
    EXPECT_EQ (lowPass.getFrequency(), 30000.0f);
    EXPECT_EQ (highPass.getFrequency(), 30000.0f);

    // At the limit the one-poles stay finite and so does a loud signal through them.
    lowPass.prepare (44100.0f, 512);
    lowPass.setResonance (1.0f);

    // Alternating 1 and -1 is a full-scale signal at Nyquist, right beside the limited cutoff and
    // with full resonance.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE (std::isfinite (lowPass.processSample (i % 2 == 0 ? 1.0f : -1.0f)));
}

TEST (FilterResponse, SettersIgnoreValuesThatAreNotFinite)
{
    ZorchProLowPassFilter lowPass;
    ZorchProHiPassFilter highPass;
    ZorchProBandPassFilter bandPass;
    ZorchProCombFilter comb;

    // The same four objects seen through two base classes, one for the settings and one for the
    // processing. Both lists must keep the same order, as one index is used for both.
    std::vector<FreqResControlledFilter*> controls { &lowPass, &highPass, &bandPass, &comb };
    std::vector<FilterBase*> filters { &lowPass, &highPass, &bandPass, &comb };

    for (size_t i = 0; i < controls.size(); ++i)
    {
        // These good values must still be in force at the end of the test.
        controls[i]->setFrequency (1000.0f, false);
        controls[i]->setResonance (0.5f);
        filters[i]->prepare (48000.0f, 256);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf })
        for (size_t i = 0; i < controls.size(); ++i)
        {
            // A NaN that got into a coefficient would enter the feedback state and stay there, so
            // a refused value must leave the old setting in place. The impulse below would show
            // the damage.
            controls[i]->setFrequency (bad, true);
            controls[i]->setResonance (bad);

            for (int n = 0; n < 64; ++n)
                ASSERT_TRUE (std::isfinite (filters[i]->processSample (n == 0 ? 0.5f : 0.0f))) << i << " " << bad;
        }

    EXPECT_EQ (lowPass.getFrequency(), 1000.0f);
    EXPECT_EQ (lowPass.getResonance(), 0.5f);
    EXPECT_EQ (highPass.getFrequency(), 1000.0f);
    EXPECT_EQ (bandPass.getFrequency(), 1000.0f);
    // Resonance maps linearly to Q from 0.4 to 25, so 0.5 gives 12.7.
    EXPECT_FLOAT_EQ (bandPass.getQ(), 0.4f + 24.6f * 0.5f);
    EXPECT_EQ (comb.getFrequency(), 1000.0f);
    EXPECT_EQ (comb.getResonance(), 0.5f);
}

TEST (FilterResponse, LadderResetSilencesAndHighPassWaitsForPrepare)
{
    ZorchProLowPassFilter lowPass;
    lowPass.setFrequency (500.0f, false);
    lowPass.setResonance (0.9f);
    lowPass.prepare (44100.0f, 64);

    // A loud square wave of 40 samples per period fills the state, so that the reset has something
    // to clear.
    for (int i = 0; i < 500; ++i)
        lowPass.processSample (i % 40 < 20 ? 0.9f : -0.9f);

    lowPass.reset();
    // With zero going in, only leftover state could give another value. The settings survive the
    // reset.
    EXPECT_EQ (lowPass.processSample (0.0f), 0.0f);
    EXPECT_EQ (lowPass.getFrequency(), 500.0f);

    ZorchProHiPassFilter highPass;
    std::vector<float> block { 0.5f, -0.25f, 1.0f };
    // Before prepare there are no usable coefficients, and the block must come back untouched.
    highPass.process (block.data(), 3);
    EXPECT_EQ (block, (std::vector<float> { 0.5f, -0.25f, 1.0f }));

    highPass.prepare (0.0f, 64); // not a usable rate: still unprepared
    highPass.process (block.data(), 3);
    EXPECT_EQ (block, (std::vector<float> { 0.5f, -0.25f, 1.0f }));

    highPass.setFrequency (1000.0f, false);
    highPass.prepare (44100.0f, 64);
    highPass.process (block.data(), 3);
    EXPECT_NE (block, (std::vector<float> { 0.5f, -0.25f, 1.0f }));
}

TEST (FilterResponse, BandPassPeaksAtItsCentreWithGainQ)
{
    for (const double rate : sampleRates)
        for (const float cutoff : cutoffs)
            for (const float resonance : { 0.0f, 0.5f, 1.0f })
            {
                ZorchProBandPassFilter bandPass;
                bandPass.prepare ((float) rate, 512);
                // Here the settings follow prepare, unlike in the ladder tests. They take effect
                // with the first sample of the impulse.
                bandPass.setFrequency (cutoff, false);
                bandPass.setResonance (resonance);
                const auto response = impulseResponse (bandPass, responseLength (rate));
                const auto where = ::testing::Message()
                                   << rate << " Hz, cutoff " << cutoff << ", resonance " << resonance;

                // Gives 0.4, 12.7 and 25 for the three resonances. The gain at the centre must
                // equal this Q.
                const double q = 0.4 + 24.6 * resonance;
                const double atCentre = std::abs (transformAt (response, cutoff, rate));
                EXPECT_NEAR (atCentre / q, 1.0, 0.005) << where;
                // Both neighbours, 5 percent away, must be lower, which places the peak even where
                // it is broad.
                EXPECT_GT (atCentre, std::abs (transformAt (response, cutoff * 1.05, rate))) << where;
                EXPECT_GT (atCentre, std::abs (transformAt (response, cutoff / 1.05, rate))) << where;
                EXPECT_LT (gainDb (response, 0.0, rate), -60.0) << where;

                // At resonance 0 the Q is 0.4 and the top so flat that its largest bin says little
                // about the centre.
                if (resonance > 0.0f)
                {
                    // Two FFT bins of tolerance, about 5.4 Hz at 44100 Hz.
                    EXPECT_NEAR (peakFrequency (response, rate), cutoff, 2.0 * rate / (double) response.size())
                        << where;
                }
            }
}

TEST (FilterResponse, BandPassAppliesSettingsOnTheNextSampleAndSaturatesItsInput)
{
    ZorchProBandPassFilter bandPass;
    bandPass.prepare (44100.0f, 64);
    bandPass.setFrequency (3000.0f, false);
    // The setter only stores the new value: the filter still runs at 1000 Hz until a sample is
    // processed.
    EXPECT_EQ (bandPass.getAppliedFrequency(), 1000.0f);
    bandPass.processSample (0.0f);
    EXPECT_EQ (bandPass.getAppliedFrequency(), 3000.0f);

    // A constant 10 enters the state-variable filter as a value just below 1.
    ZorchProBandPassFilter loud;
    loud.prepare (44100.0f, 64);
    loud.setFrequency (1000.0f, false);
    loud.setResonance (1.0f);

    // The reference is JUCE's own filter, given the input after saturation and the Q that
    // resonance 1 maps to, 25.
    juce::dsp::StateVariableTPTFilter<float> plain;
    plain.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    plain.prepare ({ 44100.0, 64, 1 });
    plain.setCutoffFrequency (1000.0f);
    plain.setResonance (25.0f);

    const float entering = rationalTanh (10.0f, 1.99998f, -2.00002f);
    EXPECT_LT (entering, 1.0f);
    EXPECT_GT (entering, 0.998f);

    // Compared exactly: both filters start silent and must do the same arithmetic on the same
    // value.
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ (loud.processSample (10.0f), plain.processSample (0, entering)) << i;

    std::vector<float> none { 0.25f };
    // A block of zero samples must not touch the data.
    loud.process (none.data(), 0);
    EXPECT_EQ (none[0], 0.25f);
}

TEST (FilterResponse, CombEchoesEveryRateOverCutoffSamples)
{
    for (const double rate : sampleRates)
        for (const float cutoff : { 100.0f, 441.0f, 1000.0f, 3000.0f })
        {
            ZorchProCombFilter comb;
            comb.setFrequency (cutoff, false);
            comb.setResonance (1.0f);
            comb.prepare ((float) rate, 512);

            // Let the first read-head crossfade finish on silence.
            for (int i = 0; i < ZorchProCombFilter::delayFadeLength + 8; ++i)
                comb.processSample (0.0f);

            // The delay is usually not whole: 44100 / 1000 is 44.1 samples, while 44100 / 441 is
            // 100.
            const double period = rate / cutoff;
            const int echoes = 4;
            const auto response = impulseResponse (comb, (int) (period * (echoes + 1)) + 4);
            const auto where = ::testing::Message() << rate << " Hz, cutoff " << cutoff;

            // The input itself passes at once and at full level; the echoes come on top of it.
            EXPECT_FLOAT_EQ (response[0], 1.0f) << where;
            double previousArea = 1.0;

            for (int k = 1; k <= echoes; ++k)
            {
                double area = 0.0, moment = 0.0;

                // Interpolation spreads an echo over one more sample on each trip round the loop,
                // so the window grows with k. For a period of 44.1 the second echo is sought from
                // 85 to 91.
                for (int n = (int) (k * period) - k - 1; n <= (int) (k * period) + k + 1; ++n)
                {
                    area += response[(size_t) n];
                    moment += n * (double) response[(size_t) n];
                }

                // The centre of gravity of the spread samples gives the echo's time to a fraction
                // of a sample.
                EXPECT_NEAR (moment / area, k * period, 0.01) << where << ", echo " << k;
                // Areas are compared because the spreading lowers the single samples but keeps
                // their sum.
                EXPECT_NEAR (area / previousArea, -0.999, 0.001) << where << ", echo " << k; // alternating, shrinking
                previousArea = area;
            }
        }
}

TEST (FilterResponse, CombWithoutResonancePassesItsInputAndStaysBounded)
{
    ZorchProCombFilter comb;
    comb.setFrequency (1000.0f, false);
    comb.setResonance (0.0f);
    comb.prepare (44100.0f, 64);

    // A fixed seed gives the same noise on every run.
    juce::Random random (7);

    for (int i = 0; i < 4000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        // Without resonance nothing of the delayed signal may be added, so the output equals the
        // input exactly.
        EXPECT_EQ (comb.processSample (x), x);
    }

    comb.setResonance (1.0f);

    for (int i = 0; i < 20000; ++i)
    {
        const float x = random.nextFloat() * 8.0f - 4.0f;
        // The echo added to the input must stay below 0.999 even with inputs up to 4, so the loop
        // cannot build up.
        EXPECT_LT (std::abs (comb.processSample (x)), std::abs (x) + 0.999f);
    }
}

TEST (FilterResponse, CombAtHalfTheRateReadsWholeSamples)
{
    ZorchProCombFilter comb;
    comb.setFrequency (22050.0f, false);
    comb.setResonance (1.0f);
    comb.prepare (44100.0f, 64);

    for (int i = 0; i < ZorchProCombFilter::delayFadeLength + 8; ++i)
        comb.processSample (0.0f);

    const auto response = impulseResponse (comb, 12);
    // 44100 / 22050 is exactly 2, so no interpolation is needed and the odd samples below must be
    // exactly zero.
    EXPECT_EQ (comb.getDelayLine().getTargetDelay (0), 2.0f);

    for (int n = 1; n < 12; n += 2)
        EXPECT_EQ (response[(size_t) n], 0.0f) << n;

    for (int n = 2; n < 12; n += 2)
        EXPECT_NEAR (response[(size_t) n] / response[(size_t) n - 2], -0.999, 0.001) << n;
}

TEST (FilterResponse, CombCrossfadesADelayChangeOver1024SamplesAndQueuesTheNext)
{
    ZorchProCombFilter comb;
    comb.setFrequency (1000.0f, false);
    comb.setResonance (1.0f);
    comb.prepare (44100.0f, 64);
    const auto& line = comb.getDelayLine();

    // Longer than a crossfade of 1024 samples, so the one started by prepare is over.
    for (int i = 0; i < 2000; ++i)
        comb.processSample (0.0f);

    ASSERT_TRUE (line.isSettled (0));
    EXPECT_EQ (line.getTargetDelay (0), 44.0f); // 44.1 samples: 44 whole, 0.1 interpolated

    comb.setFrequency (500.0f, false); // 88.2 samples
    comb.processSample (0.0f);
    // During a crossfade the committed delay is the old one and the target the one being faded in.
    EXPECT_EQ (line.getCommittedDelay (0), 44.0f);
    EXPECT_EQ (line.getTargetDelay (0), 88.0f);

    // With the sample above this makes 100 samples of the first crossfade.
    for (int i = 1; i < 100; ++i)
        comb.processSample (0.0f);

    comb.setFrequency (250.0f, false); // 176.4 samples: waits for the running crossfade
    comb.processSample (0.0f);
    EXPECT_TRUE (line.hasPendingDelay (0));
    EXPECT_EQ (line.getPendingDelay (0), 176.0f);
    EXPECT_EQ (line.getTargetDelay (0), 88.0f);

    // Sample 100 was processed just above, so 101 to 1023 complete the 1024. The line must be
    // unsettled before every one of them.
    for (int i = 101; i < 1024; ++i)
    {
        EXPECT_FALSE (line.isSettled (0)) << i;
        comb.processSample (0.0f);
    }

    // The first crossfade ended after 1024 samples and the waiting one began.
    EXPECT_EQ (line.getCommittedDelay (0), 88.0f);
    EXPECT_EQ (line.getTargetDelay (0), 176.0f);
    EXPECT_FALSE (line.hasPendingDelay (0));

    // The queued crossfade takes its own full 1024 samples, counted from the end of the first.
    for (int i = 0; i < 1024; ++i)
        comb.processSample (0.0f);

    EXPECT_TRUE (line.isSettled (0));
    EXPECT_EQ (line.getCommittedDelay (0), 176.0f);

    // The queued delay is realised at its own length: echoes every 44100 / 250 samples.
    const auto response = impulseResponse (comb, 200);
    // The echo falls on samples 176 and 177 with weights of about 0.6 and 0.4, and their centre
    // gives back 176.4.
    EXPECT_NEAR ((176.0 * response[176] + 177.0 * response[177]) / (response[176] + response[177]), 176.4, 0.01);
}

namespace
{
/** Both channels at once against one channel at a time with processSample, sample for sample. */
template <typename Filter>
void expectStereoPassMatchesSingleSamples()
{
    constexpr int length = 2000;
    std::array<Filter, 2> stereo, single;

    // Both pairs start alike. The gain ramps from 0 to 1 over 240 samples, so the mix of filtered
    // and dry signal is covered while it moves.
    for (auto* filters : { &stereo, &single })
        for (auto& filter : *filters)
        {
            filter.prepare (48000.0f, 512);
            filter.gain.reset (240);
            filter.gain.setCurrentAndTargetValue (0.0f);
            filter.gain.setTargetValue (1.0f);
        }

    juce::Random random (5);
    std::vector<float> samples[2], expected[2], cutoffValues[2], resonances[2];

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
        {
            samples[channel].push_back (random.nextFloat() * 2.0f - 1.0f);
            // Steady stretches, then a sweep past both limits, and a value that is not a number.
            const auto sweep = i < 700 ? 1000.0f + 200.0f * (float) channel : 30000.0f * std::sin (0.003f * (float) i);
            // The sweep runs above 23999 and below zero, so both limits are met. The NaN at 1500
            // is the first sample of the last stereo block.
            cutoffValues[channel].push_back (i == 1500 ? std::numeric_limits<float>::quiet_NaN() : sweep);
            resonances[channel].push_back (i < 1000 ? 0.9f : 0.5f + 0.5f * std::sin (0.01f * (float) (i + channel)));
        }

    // Processing is in place, so the single-sample run needs its own copy of the input.
    expected[0] = samples[0];
    expected[1] = samples[1];

    // Does for one sample what the stereo pass must do for two. The cutoff is limited first, but a
    // NaN is handed on as it is for the setter to refuse, which leaves the previous cutoff in
    // force.
    const auto stepSingle = [&] (Filter& filter, int channel, int i, float& x) {
        const auto cutoff = juce::jlimit (20.0f, 23999.0f, cutoffValues[channel][(size_t) i]);
        filter.setFrequency (
            std::isnan (cutoffValues[channel][(size_t) i]) ? cutoffValues[channel][(size_t) i] : cutoff, false);
        filter.setResonance (resonances[channel][(size_t) i]);

        // The ramp must advance exactly once per sample, or the two runs drift apart. At a gain of
        // 0 the output is the dry input.
        const auto g = filter.gain.getNextValue();
        x = g * filter.processSample (x) + (1.0f - g) * x;
    };

    // The stereo pass hands over to one channel at a time and back: each sees the other's state.
    for (int start = 0; start < length; start += 500)
    {
        // Blocks 0, 500 and 1500 use the stereo pass and only this one single samples, which gives
        // one handover in each direction.
        if (start == 1000)
        {
            for (int i = start; i < start + 500; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    stepSingle (stereo[(size_t) channel], channel, i, samples[channel][(size_t) i]);

            continue;
        }

        // All pointers move on by the same start, so the cutoffs and resonances stay in step with
        // the samples.
        float* channels[] = { samples[0].data() + start, samples[1].data() + start };
        const float* cutoffPointers[] = { cutoffValues[0].data() + start, cutoffValues[1].data() + start };
        const float* resonancePointers[] = { resonances[0].data() + start, resonances[1].data() + start };
        Filter::processStereo (stereo, channels, cutoffPointers, resonancePointers, 20.0f, 23999.0f, 500);
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        // The second pair runs through all 2000 samples without a change of method.
        for (int i = 0; i < length; ++i)
            stepSingle (single[(size_t) channel], channel, i, expected[channel][(size_t) i]);

        // Compared exactly, and stopping at the first difference, since the recursive state would
        // carry it into the samples after it.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (samples[channel][(size_t) i], expected[channel][(size_t) i]) << channel << ", " << i;
    }
}
} // namespace

TEST (FilterResponse, LaddersTakeBothChannelsAtOnceExactlyAsOneAtATime)
{
    expectStereoPassMatchesSingleSamples<ZorchProLowPassFilter>();
    expectStereoPassMatchesSingleSamples<ZorchProHiPassFilter>();
}

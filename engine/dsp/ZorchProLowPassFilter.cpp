/*
 * Runs a four-stage ladder low-pass, sample by sample or with two channels side by side in lanes.
 * Cutoff and resonance changes become cached coefficients, which the sample loops only read.
 * Cutoff and resonance each refresh the loop normaliser from the other's stored result, so they
 * may be set in either order. A sample rate has to be prepared first: until then the cutoff is
 * held just below zero and the stages pass nothing.
 */
#include "engine/dsp/ZorchProLowPassFilter.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

void ZorchProLowPassFilter::reset() { stageState.fill (0.0f); }

void ZorchProLowPassFilter::prepare (float newSampleRate, int)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (! (newSampleRate > 0.0f))
        return;

    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        nyquist = 0.5f * newSampleRate;
        belowNyquist = std::nextafter (nyquist, -std::numeric_limits<float>::infinity());
        inverseSampleRate = 1.0f / newSampleRate;
        // Forced, because the coefficients depend on the rate even when the cutoff in Hz is
        // unchanged. Starting from the requested cutoff lets one that a low rate had limited rise
        // again at a higher rate.
        setFrequency (requestedFrequency, true);
    }

    reset();
}

void ZorchProLowPassFilter::applyFrequency (float hz)
{
    requestedFrequency = hz;
    // At exactly half the sample rate the tangent below would be taken at its pole, pi / 2.
    frequency = std::min (hz, belowNyquist);

    // At a quarter of the sample rate t is 1, so stageGain is 0.5 and stagePole 0: each stage then
    // averages its current and previous input.
    const float t = std::tan (frequency * inverseSampleRate * 3.1415927f);
    stageGain = 2.0f * t / (2.0f * t + 2.0f);
    stagePole = (2.0f * t - 2.0f) / (2.0f * t + 2.0f);

    const float g2 = stageGain * stageGain;
    stageGain4 = g2 * g2;
    // Solving y = g^4 * (x - k * y) + state terms for y gives this divisor. With g = 0.5 and k
    // near 4 it is 1 + 0.0625 * 4, so the normaliser is about 0.8.
    loopNormaliser = 1.0f / (1.0f + stageGain4 * feedback);
}

// The normaliser also depends on the feedback, so this is valid only after hasSameFrequencyMapping
// has compared it.
void ZorchProLowPassFilter::takeFrequencyFrom (const ZorchProLowPassFilter& other) noexcept
{
    requestedFrequency = other.requestedFrequency;
    frequency = other.frequency;
    stageGain = other.stageGain;
    stagePole = other.stagePole;
    stageGain4 = other.stageGain4;
    loopNormaliser = other.loopNormaliser;
}

void ZorchProLowPassFilter::applyResonance (float amount)
{
    resonance = amount;
    feedback = amount * 3.99999f;
    inputGain = 1.0f / (1.0f + feedback);
    // An amount of 0.5 gives a feedback of about 2: input gain 1/3, ladder gain at DC 1/3, output
    // gain 9, together 1.
    outputGain = compensateGain ? (1.0f + feedback) * (1.0f + feedback) : 1.0f + feedback;
    loopNormaliser = 1.0f / (1.0f + stageGain4 * feedback);
}

void ZorchProLowPassFilter::process (float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

void ZorchProLowPassFilter::processStereo (std::array<ZorchProLowPassFilter, 2>& filters,
                                           float* const* samples,
                                           const float* const* cutoffs,
                                           const float* const* resonances,
                                           float minimumCutoff,
                                           float maximumCutoff,
                                           int numSamples) noexcept
{
    // Channel 0 in lane 0, channel 1 in lane 1; the other two lanes idle on zeros.
    auto& first = filters[0];
    auto& second = filters[1];
    // The lanes below saturate both channels with the first filter's limits.
    jassert (first.saturationGainPositive == second.saturationGainPositive
             && first.saturationGainNegative == second.saturationGainNegative);

    const auto pair = [] (float a, float b) { return FloatLanes::of (a, b, 0.0f, 0.0f); };
    const auto one = FloatLanes::all (1.0f);

    // The states live in these locals during the loop; stageState is out of date until they are
    // written back at the end.
    auto z0 = pair (first.stageState[0], second.stageState[0]);
    auto z1 = pair (first.stageState[1], second.stageState[1]);
    auto z2 = pair (first.stageState[2], second.stageState[2]);
    auto z3 = pair (first.stageState[3], second.stageState[3]);

    FloatLanes g, c, normaliser, feedback, inputGain, outputGain;

    const auto loadCoefficients = [&] {
        g = pair (first.stageGain, second.stageGain);
        c = pair (first.stagePole, second.stagePole);
        normaliser = FloatLanes::of (first.loopNormaliser, second.loopNormaliser, 0.0f, 0.0f);
        feedback = pair (first.feedback, second.feedback);
        inputGain = pair (first.inputGain, second.inputGain);
        outputGain = pair (first.outputGain, second.outputGain);
    };

    loadCoefficients();

    for (int i = 0; i < numSamples; ++i)
    {
        auto changed = false;

        float cutoff[2];

        for (size_t channel = 0; channel < 2; ++channel)
        {
            cutoff[channel] = cutoffs[channel][i];

            // A NaN fails both comparisons and passes through, to be dropped by the isfinite test
            // below, which leaves the old cutoff in place. An infinity becomes one of the limits.
            if (cutoff[channel] < minimumCutoff)
                cutoff[channel] = minimumCutoff;

            if (cutoff[channel] > maximumCutoff)
                cutoff[channel] = maximumCutoff;
        }

        const auto firstMoves = std::isfinite (cutoff[0]) && ! approxEqual (cutoff[0], first.frequency);
        const auto secondMoves = std::isfinite (cutoff[1]) && ! approxEqual (cutoff[1], second.frequency);

        if (firstMoves)
            first.applyFrequency (cutoff[0]);

        if (secondMoves)
        {
            // Both channels modulated alike ask for the same cutoff from the same settings:
            // the coefficients just worked out for the first are the second's too.
            if (firstMoves && cutoff[1] == cutoff[0] && second.hasSameFrequencyMapping (first))
                second.takeFrequencyFrom (first);
            else
                second.applyFrequency (cutoff[1]);
        }

        changed = firstMoves || secondMoves;

        // Resonance comes after cutoff: the second filter may just have taken the first's
        // normaliser, and a new amount recomputes it for its own feedback.
        for (size_t channel = 0; channel < 2; ++channel)
        {
            auto& filter = filters[channel];
            const auto amount = resonances[channel][i];

            if (std::isfinite (amount) && ! approxEqual (amount, filter.resonance))
            {
                filter.applyResonance (amount);
                changed = true;
            }
        }

        // The lanes hold copies, so a changed coefficient in either filter has no effect until
        // they are loaded again.
        if (changed)
            loadCoefficients();

        const auto fade = pair (first.gain.getNextValue(), second.gain.getNextValue());
        const auto in = pair (samples[0][i], samples[1][i]);

        {
            // The ladder of processSample, in lanes.
            const auto x = inputGain * in;
            // Uses the four states left by the previous sample, so it has to come before any of
            // them is updated.
            const auto y = normaliser * ((((g * x + z0) * g + z1) * g + z2) * g + z3);
            const auto u = x - feedback * y;

            // Each stage's output is taken from its old state, before the next line overwrites
            // that state.
            const auto y1 = z0 + g * u;
            z0 = rationalTanh (g * u - c * y1, first.saturationGainPositive, first.saturationGainNegative);

            const auto y2 = z1 + g * y1;
            z1 = g * y1 - c * y2;

            const auto y3 = z2 + g * y2;
            z2 = rationalTanh (g * y2 - c * y3, first.saturationGainPositive, first.saturationGainNegative);

            // With u formed from y, the fourth stage's output z3 + g * y3 equals y, so it is not
            // computed again.
            z3 = g * y3 - c * y;

            const auto mixed = fade * (outputGain * y) + (one - fade) * in;
            samples[0][i] = mixed.first();
            samples[1][i] = mixed.second();
        }
    }

    first.stageState = { z0.first(), z1.first(), z2.first(), z3.first() };
    second.stageState = { z0.second(), z1.second(), z2.second(), z3.second() };
}

} // namespace vn::Zorch2

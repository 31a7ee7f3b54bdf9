/*
 * Turns a cutoff and a resonance into ladder coefficients and runs the four-stage loop over one
 * channel or over two side by side. A positive sample rate has to arrive through prepare before
 * the cutoff can be mapped; one set earlier is remembered and mapped then. Cutoff and resonance
 * both feed the low-pass's loop normaliser, so a change to either refreshes it. The stereo path
 * holds states and coefficients in lanes during a block and writes the states back at its end.
 */
#include "engine/dsp/LadderFilter.h"

#include <algorithm>

namespace vn::Zorch2
{

template <LadderResponse response>
void LadderFilter<response>::prepare (float newSampleRate, int)
{
    // The negated comparison turns away NaN too, since every ordered comparison with NaN is false.
    if (! (newSampleRate > 0.0f))
        return;

    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        nyquist = 0.5f * newSampleRate;
        belowNyquist = std::nextafter (nyquist, -std::numeric_limits<float>::infinity());
        inverseSampleRate = 1.0f / newSampleRate;
        prepared = true;
        // Forced, because the cutoff in Hz may be unchanged while its coefficients depend on the
        // new rate. It starts from the request, not the limited value: 30000 Hz is held just below
        // 22050 at a rate of 44100 and comes back in full at 96000.
        setFrequency (requestedFrequency, true);
    }

    reset();
}

template <LadderResponse response>
void LadderFilter<response>::applyFrequency (float hz)
{
    requestedFrequency = hz;
    frequency = std::min (hz, belowNyquist);

    // With t the tangent, the gain reduces to t / (1 + t) and the pole to (t - 1) / (t + 1). At
    // 12000 Hz and a rate of 48000 the angle is a quarter of pi, so t is 1, the gain 0.5 and the
    // pole 0.
    const float t = std::tan (frequency * inverseSampleRate * 3.1415927f);
    coefficients.stageGain = 2.0f * t / (2.0f * t + 2.0f);
    coefficients.stagePole = (2.0f * t - 2.0f) / (2.0f * t + 2.0f);
    updateLoopNormaliser();
}

// Saves the tangent by copying. The normaliser also depends on the feedback, which is not copied,
// so the caller first checks with hasSameFrequencyMapping that both feedbacks agree.
template <LadderResponse response>
void LadderFilter<response>::takeFrequencyFrom (const LadderFilter& other) noexcept
{
    requestedFrequency = other.requestedFrequency;
    frequency = other.frequency;
    coefficients.stageGain = other.coefficients.stageGain;
    coefficients.stagePole = other.coefficients.stagePole;
    coefficients.loopNormaliser = other.coefficients.loopNormaliser;
}

template <LadderResponse response>
void LadderFilter<response>::applyResonance (float amount)
{
    resonance = amount;
    auto& k = coefficients;
    k.feedback = amount * 3.99999f;
    k.inputGain = 1.0f / (1.0f + k.feedback);
    // At amount 0.5 the feedback is about 2, the input gain 1/3 and the compensated output gain 9.
    // The loop itself passes 1/3 in the pass band, and 1/3 * 1/3 * 9 is 1; without compensation
    // the pass band drops to 1/3.
    k.outputGain = compensateGain ? (1.0f + k.feedback) * (1.0f + k.feedback) : 1.0f + k.feedback;
    updateLoopNormaliser();
}

template <LadderResponse response>
void LadderFilter<response>::updateLoopNormaliser() noexcept
{
    // Only the low-pass's linear loop solution has a divisor independent of the input.
    if constexpr (response == LadderResponse::lowPass)
    {
        const float g2 = coefficients.stageGain * coefficients.stageGain;
        const float g4 = g2 * g2;
        coefficients.loopNormaliser = 1.0f / (1.0f + g4 * coefficients.feedback);
    }
}

template <LadderResponse response>
void LadderFilter<response>::process (float* samples, int numSamples)
{
    if (! prepared)
        return;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

template <LadderResponse response>
void LadderFilter<response>::processStereo (std::array<LadderFilter, 2>& filters,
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
    jassert (first.saturationGainPositive == second.saturationGainPositive
             && first.saturationGainNegative == second.saturationGainNegative);

    const auto pair = [] (float a, float b) { return FloatLanes::of (a, b, 0.0f, 0.0f); };
    // The ones fill the idle lanes as well, which makes the high-pass's divisor 1 there rather
    // than 0.
    const auto one = FloatLanes::all (1.0f);
    const auto zero = FloatLanes::all (0.0f);

    // Rows {a0..a3} and {b0..b3} interleave to {a0, b0, a1, b1}: each half is one value's pair.
    const auto firstState = FloatLanes::loadAligned (first.stageState.data());
    const auto secondState = FloatLanes::loadAligned (second.stageState.data());
    const auto lowState = FloatLanes::interleaveLow (firstState, secondState);
    const auto highState = FloatLanes::interleaveHigh (firstState, secondState);
    auto z0 = FloatLanes::lowHalves (lowState, zero);
    auto z1 = FloatLanes::highHalves (lowState, zero);
    auto z2 = FloatLanes::lowHalves (highState, zero);
    auto z3 = FloatLanes::highHalves (highState, zero);

    FloatLanes g, c, normaliser, feedback, inputGain, outputGain;

    // Row 0 holds stage gain, stage pole, normaliser and feedback, row 1 the input and output
    // gains; reordering the fields of Coefficients would break this unpacking.
    const auto loadCoefficients = [&] {
        const auto row = [] (const LadderFilter& filter, int index) {
            return FloatLanes::loadAligned (filter.coefficients.row (index));
        };
        const auto gainsAndPoles = FloatLanes::interleaveLow (row (first, 0), row (second, 0));
        const auto normalisersAndFeedbacks = FloatLanes::interleaveHigh (row (first, 0), row (second, 0));
        const auto inputAndOutputGains = FloatLanes::interleaveLow (row (first, 1), row (second, 1));
        g = FloatLanes::lowHalves (gainsAndPoles, zero);
        c = FloatLanes::highHalves (gainsAndPoles, zero);
        normaliser = FloatLanes::lowHalves (normalisersAndFeedbacks, zero);
        feedback = FloatLanes::highHalves (normalisersAndFeedbacks, zero);
        inputGain = FloatLanes::lowHalves (inputAndOutputGains, zero);
        outputGain = FloatLanes::highHalves (inputAndOutputGains, zero);
    };

    loadCoefficients();

    for (int i = 0; i < numSamples; ++i)
    {
        float cutoff[2];

        for (size_t channel = 0; channel < 2; ++channel)
        {
            cutoff[channel] = cutoffs[channel][i];

            // NaN fails both comparisons and gets through here; the isfinite test below then
            // leaves the filter's cutoff as it was.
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

        auto changed = firstMoves || secondMoves;

        // Resonance comes after the cutoff: the shortcut above compares the feedbacks still in
        // force, and applyResonance then renews the normaliser from the new stage gain.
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

        if (changed)
            loadCoefficients();

        const auto fade = pair (first.gain.getNextValue(), second.gain.getNextValue());
        const auto in = pair (samples[0][i], samples[1][i]);
        const auto y = step (inputGain * in, z0, z1, z2, z3, g, c, feedback, normaliser, one,
                             first.saturationGainPositive, first.saturationGainNegative);

        // A fade of 0 gives the dry input and 1 the filtered sample. The ladder has run either
        // way, so its states stay current while it is faded out.
        const auto mixed = fade * (outputGain * y) + (one - fade) * in;
        samples[0][i] = mixed.first();
        samples[1][i] = mixed.second();
    }

    // {a0, a1, b0, b1} and {a2, a3, b2, b3}: one row of each channel's four states.
    const auto lowStates = FloatLanes::interleaveLow (z0, z1);
    const auto highStates = FloatLanes::interleaveLow (z2, z3);
    // Until here the new states exist only in the local lanes; without these stores the next block
    // would start from old ones.
    FloatLanes::lowHalves (lowStates, highStates).storeAligned (first.stageState.data());
    FloatLanes::highHalves (lowStates, highStates).storeAligned (second.stageState.data());
}

template class LadderFilter<LadderResponse::lowPass>;
template class LadderFilter<LadderResponse::highPass>;

} // namespace vn::Zorch2

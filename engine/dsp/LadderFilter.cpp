#include "engine/dsp/LadderFilter.h"

#include <algorithm>

namespace vn::Zorch2
{

template <LadderResponse response>
void LadderFilter<response>::prepare (float newSampleRate, int)
{
    if (! (newSampleRate > 0.0f))
        return;

    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        nyquist = 0.5f * newSampleRate;
        belowNyquist = std::nextafter (nyquist, -std::numeric_limits<float>::infinity());
        inverseSampleRate = 1.0f / newSampleRate;
        prepared = true;
        setFrequency (requestedFrequency, true);
    }

    reset();
}

template <LadderResponse response>
void LadderFilter<response>::applyFrequency (float hz)
{
    requestedFrequency = hz;
    frequency = std::min (hz, belowNyquist);

    const float t = std::tan (frequency * inverseSampleRate * 3.1415927f);
    stageGain = 2.0f * t / (2.0f * t + 2.0f);
    stagePole = (2.0f * t - 2.0f) / (2.0f * t + 2.0f);
    updateLoopNormaliser();
}

template <LadderResponse response>
void LadderFilter<response>::takeFrequencyFrom (const LadderFilter& other) noexcept
{
    requestedFrequency = other.requestedFrequency;
    frequency = other.frequency;
    stageGain = other.stageGain;
    stagePole = other.stagePole;
    loopNormaliser = other.loopNormaliser;
}

template <LadderResponse response>
void LadderFilter<response>::applyResonance (float amount)
{
    resonance = amount;
    feedback = amount * 3.99999f;
    inputGain = 1.0f / (1.0f + feedback);
    outputGain = compensateGain ? (1.0f + feedback) * (1.0f + feedback) : 1.0f + feedback;
    updateLoopNormaliser();
}

template <LadderResponse response>
void LadderFilter<response>::updateLoopNormaliser() noexcept
{
    // Only the low-pass's linear loop solution has a divisor independent of the input.
    if constexpr (response == LadderResponse::lowPass)
    {
        const float g2 = stageGain * stageGain;
        const float g4 = g2 * g2;
        loopNormaliser = 1.0f / (1.0f + g4 * feedback);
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
    const auto one = FloatLanes::all (1.0f);

    auto z0 = pair (first.stageState[0], second.stageState[0]);
    auto z1 = pair (first.stageState[1], second.stageState[1]);
    auto z2 = pair (first.stageState[2], second.stageState[2]);
    auto z3 = pair (first.stageState[3], second.stageState[3]);

    FloatLanes g, c, normaliser, feedback, inputGain, outputGain;

    const auto loadCoefficients = [&] {
        g = pair (first.stageGain, second.stageGain);
        c = pair (first.stagePole, second.stagePole);
        normaliser = pair (first.loopNormaliser, second.loopNormaliser);
        feedback = pair (first.feedback, second.feedback);
        inputGain = pair (first.inputGain, second.inputGain);
        outputGain = pair (first.outputGain, second.outputGain);
    };

    loadCoefficients();

    for (int i = 0; i < numSamples; ++i)
    {
        float cutoff[2];

        for (size_t channel = 0; channel < 2; ++channel)
        {
            cutoff[channel] = cutoffs[channel][i];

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

        const auto mixed = fade * (outputGain * y) + (one - fade) * in;
        samples[0][i] = mixed.first();
        samples[1][i] = mixed.second();
    }

    first.stageState = { z0.first(), z1.first(), z2.first(), z3.first() };
    second.stageState = { z0.second(), z1.second(), z2.second(), z3.second() };
}

template class LadderFilter<LadderResponse::lowPass>;
template class LadderFilter<LadderResponse::highPass>;

} // namespace vn::Zorch2

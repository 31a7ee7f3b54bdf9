#include "engine/dsp/LfoSmoothing.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/FloatLanes.h"
#include "engine/dsp/SettledGain.h"

#include <cmath>

namespace vn::Zorch2
{

void setLfoSmoothingCoefficients (LfoSmoothing& smoothing, double sampleRate)
{
    // tan (pi * 1000 / rate); past a quarter turn the pole would leave the unit circle.
    constexpr auto largestAngle = 0.49f * juce::MathConstants<float>::pi;
    auto angle = 3141.5928f / (float) sampleRate;

    if (! (angle >= 0.0f && angle < largestAngle))
        angle = largestAngle;

    const auto k = std::tan (angle);

    for (auto& filter : smoothing)
        *filter.coefficients = std::array<float, 4> { k, k, k + 1.0f, k - 1.0f };
}

namespace
{
    /** JUCE's clip to [0, 1] without its per-call set-up: groups of four as its vector loop
        takes them, the rest as its scalar loop.
    */
    void clipToUnitRange (float* samples, int numSamples) noexcept
    {
        const auto low = FloatLanes::all (0.0f), high = FloatLanes::all (1.0f);
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
            FloatLanes::maximum (FloatLanes::minimum (FloatLanes::loadUnaligned (samples + i), high), low)
                .storeUnaligned (samples + i);

        for (; i < numSamples; ++i)
            samples[i] = juce::jmax (juce::jmin (samples[i], 1.0f), 0.0f);
    }
} // namespace

void LfoSmoothingFilter::processAndClip (float* samples, int numSamples) noexcept
{
    const auto* c = coefficients->getRawCoefficients();
    const auto b0 = c[0], b1 = c[1], a1 = c[2];
    auto lv1 = state;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i];
        const auto output = input * b0 + lv1;
        samples[i] = output;
        lv1 = (input * b1) - (output * a1);
    }

    juce::dsp::util::snapToZero (lv1);
    state = lv1;

    clipToUnitRange (samples, numSamples);
}

template <size_t N>
void LfoSmoothingFilter::processAndClipGroup (const std::array<LfoSmoothingFilter*, N>& filters,
                                              const std::array<float*, N>& samples,
                                              int numSamples) noexcept
{
    std::array<float, N> b0, b1, a1, lv1;

    for (size_t k = 0; k < N; ++k)
    {
        const auto* c = filters[k]->coefficients->getRawCoefficients();
        b0[k] = c[0];
        b1[k] = c[1];
        a1[k] = c[2];
        lv1[k] = filters[k]->state;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t k = 0; k < N; ++k)
        {
            const auto input = samples[k][i];
            const auto output = input * b0[k] + lv1[k];
            samples[k][i] = output;
            lv1[k] = (input * b1[k]) - (output * a1[k]);
        }
    }

    for (size_t k = 0; k < N; ++k)
    {
        juce::dsp::util::snapToZero (lv1[k]);
        filters[k]->state = lv1[k];
        clipToUnitRange (samples[k], numSamples);
    }
}

template void LfoSmoothingFilter::processAndClipGroup<2> (const std::array<LfoSmoothingFilter*, 2>&,
                                                          const std::array<float*, 2>&,
                                                          int) noexcept;

/** Four filters, one per lane: every lane runs the scalar recurrence above, and the clip takes
    the same groups of four.
*/
template <>
void LfoSmoothingFilter::processAndClipGroup<4> (const std::array<LfoSmoothingFilter*, 4>& filters,
                                                 const std::array<float*, 4>& samples,
                                                 int numSamples) noexcept
{
    const auto coefficient = [&filters] (size_t index) {
        const auto at = [&] (size_t k) { return filters[k]->coefficients->getRawCoefficients()[index]; };
        return FloatLanes::of (at (0), at (1), at (2), at (3));
    };

    const auto b0 = coefficient (0), b1 = coefficient (1), a1 = coefficient (2);
    const auto low = FloatLanes::all (0.0f), high = FloatLanes::all (1.0f);
    auto lv1 = FloatLanes::of (filters[0]->state, filters[1]->state, filters[2]->state, filters[3]->state);
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        // Rows are filters on the way in; after the transpose each row is one instant.
        std::array<FloatLanes, 4> rows;

        for (size_t k = 0; k < 4; ++k)
            rows[k] = FloatLanes::loadUnaligned (samples[k] + i);

        FloatLanes::transpose (rows[0], rows[1], rows[2], rows[3]);

        for (auto& row : rows)
        {
            const auto input = row;
            row = input * b0 + lv1;
            lv1 = (input * b1) - (row * a1);
        }

        FloatLanes::transpose (rows[0], rows[1], rows[2], rows[3]);

        for (size_t k = 0; k < 4; ++k)
            FloatLanes::maximum (FloatLanes::minimum (rows[k], high), low).storeUnaligned (samples[k] + i);
    }

    const std::array<float, 4> states { lv1.first(), lv1.second(), lv1.third(), lv1.fourth() };

    for (size_t k = 0; k < 4; ++k)
    {
        const auto* c = filters[k]->coefficients->getRawCoefficients();
        auto state = states[k];

        for (int j = i; j < numSamples; ++j)
        {
            const auto input = samples[k][j];
            const auto output = input * c[0] + state;
            samples[k][j] = juce::jmax (juce::jmin (output, 1.0f), 0.0f);
            state = (input * c[1]) - (output * c[2]);
        }

        juce::dsp::util::snapToZero (state);
        filters[k]->state = state;
    }
}

void resetLfoSmoothing (LfoSmoothing& smoothing) noexcept
{
    for (auto& filter : smoothing)
        filter.reset();
}

void prepareLfoDepth (juce::SmoothedValue<float>& depth, float depthPercent, double sampleRate) noexcept
{
    depth.setTargetValue (depthPercent * 0.01f);
    depth.reset (sampleRate, 0.01);
}

void applyLfoDepthRamp (juce::SmoothedValue<float>& depth,
                        float target,
                        juce::AudioBuffer<float>& buffer,
                        int numSamples) noexcept
{
    setTargetIfChanged (depth, target);

    if (! depth.isSmoothing() && depth.getTargetValue() == 1.0f)
        return;

    applyGain (depth, buffer, numSamples);
}

} // namespace vn::Zorch2

/*
 * Smooths the LFO's two channels with a first-order low-pass and scales them by a ramped depth.
 * The block functions run one filter, two interleaved or four in SIMD lanes, all with the same
 * recurrence, and then clip to [0, 1]. Each filter carries its state from block to block in
 * values[state]; coefficients stay fixed during a run. Until coefficients are set, a filter passes
 * its input through unchanged, apart from the clip.
 */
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
    // At 48000 Hz this is about 0.0654; at 2000 Hz it is pi / 2, beyond the limit, and gets
    // replaced.
    auto angle = 3141.5928f / (float) sampleRate;

    // The negated test also catches NaN and negative angles, and a rate of 0, which gives
    // infinity.
    if (! (angle >= 0.0f && angle < largestAngle))
        angle = largestAngle;

    const auto k = std::tan (angle);

    // Divided by k + 1, these give b0 = b1 = about 0.0615 and a1 = about -0.877 at 48000 Hz. The
    // gain for a constant input is 2k / 2k = 1, so a steady LFO level comes through unchanged.
    for (auto& filter : smoothing)
        filter.setCoefficients ({ k, k, k + 1.0f, k - 1.0f });
}

void LfoSmoothingFilter::setCoefficients (const std::array<float, 4>& newValues)
{
    *coefficients = newValues;

    // The raw set has no a0, because JUCE has divided the others by it; index 2 is therefore a1.
    // The state is left as it is, so new coefficients do not restart the filter.
    const auto* raw = coefficients->getRawCoefficients();
    values[b0] = raw[0];
    values[b1] = raw[1];
    values[a1] = raw[2];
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

        // jmin and jmax return their first argument when a comparison with NaN fails, so a NaN
        // stays NaN here. Swapping the arguments would change that.
        for (; i < numSamples; ++i)
            samples[i] = juce::jmax (juce::jmin (samples[i], 1.0f), 0.0f);
    }
} // namespace

void LfoSmoothingFilter::processAndClip (float* samples, int numSamples) noexcept
{
    const auto coefficientB0 = values[b0], coefficientB1 = values[b1], coefficientA1 = values[a1];
    auto lv1 = values[state];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i];
        const auto output = input * coefficientB0 + lv1;
        samples[i] = output;
        // The feedback uses the unclipped output. The clip therefore waits until the whole block
        // is filtered; clipping inside the loop would alter later samples.
        lv1 = (input * coefficientB1) - (output * coefficientA1);
    }

    // Keeps a decaying state from lingering at tiny values, which can be slow to compute with.
    juce::dsp::util::snapToZero (lv1);
    values[state] = lv1;

    clipToUnitRange (samples, numSamples);
}

template <size_t N>
void LfoSmoothingFilter::processAndClipGroup (const std::array<LfoSmoothingFilter*, N>& filters,
                                              const std::array<float*, N>& samples,
                                              int numSamples) noexcept
{
    // Copies, which the sample stores cannot alias.
    std::array<std::array<float, 4>, N> v;

    for (size_t k = 0; k < N; ++k)
        v[k] = filters[k]->values;

    for (int i = 0; i < numSamples; ++i)
    {
        // A filter's next sample needs its previous state, so the work is interleaved across
        // filters, not across time. The filters must be distinct, since each works on its own copy
        // of the state.
        for (size_t k = 0; k < N; ++k)
        {
            const auto input = samples[k][i];
            const auto output = input * v[k][b0] + v[k][state];
            samples[k][i] = output;
            v[k][state] = (input * v[k][b1]) - (output * v[k][a1]);
        }
    }

    for (size_t k = 0; k < N; ++k)
    {
        juce::dsp::util::snapToZero (v[k][state]);
        filters[k]->values[state] = v[k][state];
        clipToUnitRange (samples[k], numSamples);
    }
}

// Only size 2 is instantiated from the general body; size 4 has the specialisation below, which
// the header declares so that callers do not instantiate the general one.
template void LfoSmoothingFilter::processAndClipGroup<2> (const std::array<LfoSmoothingFilter*, 2>&,
                                                          const std::array<float*, 2>&,
                                                          int) noexcept;

/** Four filters, one per lane: every lane runs the scalar recurrence above, the clip takes the
    same groups of four, and the samples after the last group are clipped as the scalar loop
    clips them.
*/
template <>
void LfoSmoothingFilter::processAndClipGroup<4> (const std::array<LfoSmoothingFilter*, 4>& filters,
                                                 const std::array<float*, 4>& samples,
                                                 int numSamples) noexcept
{
    Lanes lanes (filters);
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        // Rows are filters on the way in; after the transpose each row is one instant.
        std::array<FloatLanes, 4> rows;

        for (size_t k = 0; k < 4; ++k)
            rows[k] = FloatLanes::loadUnaligned (samples[k] + i);

        FloatLanes::transpose (rows[0], rows[1], rows[2], rows[3]);

        // The rows must go through in time order, as each call updates the state that the next one
        // reads.
        for (auto& row : rows)
            row = lanes.process (row);

        // Back to one row per filter, so that each row can be stored as four consecutive samples
        // of its channel.
        FloatLanes::transpose (rows[0], rows[1], rows[2], rows[3]);

        for (size_t k = 0; k < 4; ++k)
            Lanes::clipGroup (rows[k]).storeUnaligned (samples[k] + i);
    }

    // Handles the zero to three instants left over: with 10 samples, the loop above covers 0 to 7
    // and this one 8 and 9.
    for (; i < numSamples; ++i)
    {
        const auto clipped = Lanes::clipSingles (
            lanes.process (FloatLanes::of (samples[0][i], samples[1][i], samples[2][i], samples[3][i])));
        samples[0][i] = clipped.first();
        samples[1][i] = clipped.second();
        samples[2][i] = clipped.third();
        samples[3][i] = clipped.fourth();
    }

    // Done once, after both loops, so the state snaps to zero per block and not per group.
    lanes.storeIn (filters);
}

void resetLfoSmoothing (LfoSmoothing& smoothing) noexcept
{
    for (auto& filter : smoothing)
        filter.reset();
}

void prepareLfoDepth (juce::SmoothedValue<float>& depth, float depthPercent, double sampleRate) noexcept
{
    // The target must be set first, because reset jumps to the current target. 50 percent gives
    // 0.5, and at 48000 Hz later changes ramp over 480 samples.
    depth.setTargetValue (depthPercent * 0.01f);
    depth.reset (sampleRate, 0.01);
}

void applyLfoDepthRamp (juce::SmoothedValue<float>& depth,
                        float target,
                        juce::AudioBuffer<float>& buffer,
                        int numSamples) noexcept
{
    setTargetIfChanged (depth, target);

    // Comes after the target is set, so it judges the new one. A settled gain of exactly 1 would
    // leave the samples unchanged; a settled depth below 1 still has to scale each block.
    if (! depth.isSmoothing() && depth.getTargetValue() == 1.0f)
        return;

    applyGain (depth, buffer, numSamples);
}

} // namespace vn::Zorch2

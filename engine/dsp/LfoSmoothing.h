#pragma once

#include "engine/dsp/FloatLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vn::Zorch2
{

/** A first-order low-pass with the arithmetic of juce::dsp::IIR::Filter at order 1, sample for
    sample and block for block (the state snaps to zero at the end of a block as JUCE's does),
    without its per-call checks: an LFO renders every block, and at 16 samples those checks
    cost more than the filtering.
*/
class LfoSmoothingFilter
{
public:
    /** Takes b0, b1, a0, a1, normalised by a0 as JUCE's coefficients normalise them; the new set
        takes effect on the next sample.
    */
    void setCoefficients (const std::array<float, 4>& values);

    /** The coefficients as JUCE's filter would hold them (b0, b1, a1 with a0 = 1). */
    const juce::dsp::IIR::Coefficients<float>& getCoefficients() const noexcept { return *coefficients; }

    float processSample (float sample) noexcept
    {
        const auto output = (values[b0] * sample) + values[state];
        values[state] = (values[b1] * sample) - (values[a1] * output);
        return output;
    }

    /** Filters samples in place, then clips them to [0, 1]. */
    void processAndClip (float* samples, int numSamples) noexcept;

    /** processAndClip of N filters (2 or 4) on their own runs, side by side in one pass: their
        serial chains overlap, and a short block sets up one loop instead of N.
    */
    template <size_t N>
    static void processAndClipGroup (const std::array<LfoSmoothingFilter*, N>& filters,
                                     const std::array<float*, N>& samples,
                                     int numSamples) noexcept;

    void reset() noexcept { values[state] = 0.0f; }

    /** Four filters in SIMD lanes, lane k being filter k, for one run of samples: each instant
        goes through every lane's recurrence as processSample does it.
    */
    class Lanes
    {
    public:
        explicit Lanes (const std::array<LfoSmoothingFilter*, 4>& filters) noexcept
        {
            // Filter k's values load as row k; after the transpose, lane k of each is filter k's.
            std::array<FloatLanes, 4> rows;

            for (size_t k = 0; k < 4; ++k)
                rows[k] = FloatLanes::loadAligned (filters[k]->values.data());

            FloatLanes::transpose (rows[0], rows[1], rows[2], rows[3]);
            coefficientB0 = rows[b0];
            coefficientB1 = rows[b1];
            coefficientA1 = rows[a1];
            lv1 = rows[state];
        }

        FloatLanes process (FloatLanes input) noexcept
        {
            const auto output = input * coefficientB0 + lv1;
            lv1 = (input * coefficientB1) - (output * coefficientA1);
            return output;
        }

        /** Ends the run: each filter's state, snapped to zero as at the end of a block (kept
            where its magnitude is above 1e-8, else +0, NaN included).
        */
        void storeIn (const std::array<LfoSmoothingFilter*, 4>& filters) const noexcept
        {
            const auto above = FloatLanes::whereBelow (FloatLanes::all (1.0e-8f), FloatLanes::absolute (lv1));
            const auto snapped = FloatLanes::select (above, lv1, FloatLanes::all (0.0f));

            filters[0]->values[state] = snapped.first();
            filters[1]->values[state] = snapped.second();
            filters[2]->values[state] = snapped.third();
            filters[3]->values[state] = snapped.fourth();
        }

        /** The clip to [0, 1] of four samples of one channel taken together, as the clip of a
            whole block takes them.
        */
        static FloatLanes clipGroup (FloatLanes samples) noexcept
        {
            return FloatLanes::maximum (FloatLanes::minimum (samples, FloatLanes::all (1.0f)), FloatLanes::all (0.0f));
        }

        /** The clip to [0, 1] of one instant, each lane as a block's samples after its last
            group of four: jmax (jmin (x, 1), 0), whose limits come first so that a NaN stays NaN.
        */
        static FloatLanes clipSingles (FloatLanes samples) noexcept
        {
            return FloatLanes::maximum (FloatLanes::all (0.0f), FloatLanes::minimum (FloatLanes::all (1.0f), samples));
        }

    private:
        FloatLanes coefficientB0, coefficientB1, coefficientA1, lv1;
    };

private:
    enum ValueIndex : size_t
    {
        b0,
        b1,
        a1,
        state
    };

    juce::dsp::IIR::Coefficients<float>::Ptr coefficients { new juce::dsp::IIR::Coefficients<float> (1, 0, 1, 0) };

    /** The coefficients' raw values and the state in one row: four filters' rows load as one
        4 x 4 block, which a transpose turns into lanes of b0, b1, a1 and state.
    */
    alignas (16) std::array<float, 4> values { 1.0f, 0.0f, 0.0f, 0.0f };
};

/** Four filters run in SIMD lanes. */
template <>
void LfoSmoothingFilter::processAndClipGroup<4> (const std::array<LfoSmoothingFilter*, 4>& filters,
                                                 const std::array<float*, 4>& samples,
                                                 int numSamples) noexcept;

/** The output smoothing of one LFO: a first-order low-pass per channel (left, right). */
using LfoSmoothing = std::array<LfoSmoothingFilter, 2>;

/** Gives both filters the 1000 Hz first-order low-pass for this sample rate. Where 1000 Hz is not
    below half the rate the corner stays just below it, which keeps the filter stable.
*/
void setLfoSmoothingCoefficients (LfoSmoothing& smoothing, double sampleRate);

/** Clears both filters' state. */
void resetLfoSmoothing (LfoSmoothing& smoothing) noexcept;

/** Preparation of an LFO depth ramp: jumps to depthPercent / 100 with a 10 ms ramp. */
void prepareLfoDepth (juce::SmoothedValue<float>& depth, float depthPercent, double sampleRate) noexcept;

/** applyLfoDepth past its common case: sets the target, then scales unless settled at full depth. */
void applyLfoDepthRamp (juce::SmoothedValue<float>& depth,
                        float target,
                        juce::AudioBuffer<float>& buffer,
                        int numSamples) noexcept;

/** Ramps the depth towards depthPercent / 100 and scales the first numSamples samples of every
    channel of the LFO's buffer by it.
*/
inline void applyLfoDepth (juce::SmoothedValue<float>& depth,
                           float depthPercent,
                           juce::AudioBuffer<float>& buffer,
                           int numSamples) noexcept
{
    const auto target = depthPercent * 0.01f;

    // Full depth, settled and asked again (the default): the values stay as they are.
    if (target == 1.0f && depth.getTargetValue() == 1.0f && ! depth.isSmoothing())
        return;

    applyLfoDepthRamp (depth, target, buffer, numSamples);
}

} // namespace vn::Zorch2

#pragma once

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

#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vn::Zorch2
{

/** A second-order IIR section with the arithmetic of juce::dsp::IIR::Filter at order 2, block
    for block: coefficients normalised as JUCE normalises them, transposed direct form II, the
    state snapped to zero at the end of each block. Without JUCE's per-call checks, which
    outweigh the filtering of a short block.
*/
class SecondOrderSection
{
public:
    /** b0, b1, b2, a0, a1, a2, as juce::dsp::IIR::ArrayCoefficients gives them. */
    void setCoefficients (const std::array<float, 6>& values) noexcept
    {
        const auto a0 = values[3];
        const auto a0Inverse = a0 != 0.0f ? 1.0f / values[3] : 0.0f;
        b0 = values[0] * a0Inverse;
        b1 = values[1] * a0Inverse;
        b2 = values[2] * a0Inverse;
        a1 = values[4] * a0Inverse;
        a2 = values[5] * a0Inverse;
    }

    void process (float* samples, int numSamples) noexcept
    {
        auto lv1 = state1, lv2 = state2;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto input = samples[i];
            const auto output = (input * b0) + lv1;
            samples[i] = output;

            lv1 = (input * b1) - (output * a1) + lv2;
            lv2 = (input * b2) - (output * a2);
        }

        juce::dsp::util::snapToZero (lv1);
        juce::dsp::util::snapToZero (lv2);
        state1 = lv1;
        state2 = lv2;
    }

    void reset() noexcept { state1 = state2 = 0.0f; }

    /** One sample, for a loop that runs this section beside other stages; such a loop ends
        its block with snapState, as process does.
    */
    float processSample (float input) noexcept
    {
        const auto output = (input * b0) + state1;
        state1 = (input * b1) - (output * a1) + state2;
        state2 = (input * b2) - (output * a2);
        return output;
    }

    /** The same with the coefficients of a section known to have this one's: the channels of
        one filter can then share one set in registers.
    */
    float processSample (float input, const SecondOrderSection& sameCoefficients) noexcept
    {
        const auto& c = sameCoefficients;
        const auto output = (input * c.b0) + state1;
        state1 = (input * c.b1) - (output * c.a1) + state2;
        state2 = (input * c.b2) - (output * c.a2);
        return output;
    }

    void snapState() noexcept
    {
        juce::dsp::util::snapToZero (state1);
        juce::dsp::util::snapToZero (state2);
    }

private:
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float state1 = 0.0f, state2 = 0.0f;
};

} // namespace vn::Zorch2

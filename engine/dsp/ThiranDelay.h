#pragma once

#include <algorithm>
#include <cmath>

namespace vn::Zorch2
{

/** A first-order Thiran all-pass fractional delay of less than 1.618 samples, with the
    arithmetic of juce::dsp::DelayLine's Thiran interpolation: the same coefficient and, sample
    for sample, the same output. It keeps only the previous input and output, so a block costs
    a plain loop instead of a ring buffer's index wrapping.
*/
class ThiranDelay
{
public:
    /** Takes 0 to 1.618 samples; a fraction under 0.618 of a delay from 1 on is taken as one
        more than the fraction, which keeps the all-pass stable.
    */
    void setDelay (float newDelay) noexcept
    {
        newDelay = std::max (0.0f, newDelay);
        const auto whole = (int) std::floor (newDelay);
        fraction = newDelay - (float) whole;

        if (fraction < 0.618f && whole >= 1)
            fraction += 1.0f;

        alpha = (1.0f - fraction) / (1.0f + fraction);
    }

    void reset() noexcept { previousInput = previousOutput = 0.0f; }

    float processSample (float input) noexcept
    {
        // At no delay the newest sample passes through, and is what a later delay starts from.
        previousOutput = fraction == 0.0f ? input : previousInput + alpha * (input - previousOutput);
        previousInput = input;
        return previousOutput;
    }

    void process (float* samples, int numSamples) noexcept
    {
        auto delay = *this; // a local copy stays in registers

        for (int i = 0; i < numSamples; ++i)
            samples[i] = delay.processSample (samples[i]);

        *this = delay;
    }

private:
    float fraction = 0.0f, alpha = 1.0f;
    float previousInput = 0.0f, previousOutput = 0.0f;
};

} // namespace vn::Zorch2

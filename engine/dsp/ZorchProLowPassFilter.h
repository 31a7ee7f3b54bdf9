#pragma once

#include "core/ApproxEqual.h"
#include "engine/dsp/FilterBase.h"
#include "engine/dsp/Saturation.h"

#include <array>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

/** Four-pole ladder low-pass: four bilinear one-pole stages with global negative feedback,
    solved without a unit delay from the loop's linear part. The states of the first and third
    stage pass through the rational tanh. The input gain 1 / (1 + k) and output gain (1 + k)^2
    keep the pass band at unity for every resonance.
*/
class ZorchProLowPassFilter final : public FilterBase,
                                    public FreqResControlledFilter
{
public:
    ZorchProLowPassFilter() = default;

    void reset() override;

    /** A rate that is not positive is ignored. A new rate recomputes the coefficients for the
        last requested frequency; the state is cleared in every case.
    */
    void prepare (float newSampleRate, int maximumBlockSize) override;

    void process (float* samples, int numSamples) override;
    float processSample (float in) override
    {
        const float g = stageGain;
        const float c = stagePole;
        auto& z = stageState;

        const float x = inputGain * in;

        // Output of the fourth stage if the loop were linear; it closes the feedback without delay.
        const float y = loopNormaliser * ((((g * x + z[0]) * g + z[1]) * g + z[2]) * g + z[3]);
        const float u = x - feedback * y;

        const float y1 = z[0] + g * u;
        z[0] = rationalTanh (g * u - c * y1, saturationGainPositive, saturationGainNegative);

        const float y2 = z[1] + g * y1;
        z[1] = g * y1 - c * y2;

        const float y3 = z[2] + g * y2;
        z[2] = rationalTanh (g * y2 - c * y3, saturationGainPositive, saturationGainNegative);

        z[3] = g * y3 - c * y;

        return outputGain * y;
    }

    /** Cutoff in Hz, limited to just below half the sample rate. */
    void setFrequency (float hz, bool force) override
    {
        if (std::isfinite (hz) && (force || ! approxEqual (hz, frequency)))
            applyFrequency (hz);
    }

    /** Resonance amount 0..1: ladder feedback 3.99999 times the amount. */
    void setResonance (float amount) override
    {
        if (std::isfinite (amount) && ! approxEqual (amount, resonance))
            applyResonance (amount);
    }

    /** Filters two channels side by side, filters[c] taking channel c. Per sample and channel
        the cutoff (first limited to minimumCutoff..maximumCutoff) and the resonance are set as
        setFrequency (cutoff, false) and setResonance set them, then the sample becomes
        g * filtered + (1 - g) * sample with g the next value of the filter's gain. Every sample
        comes out as doing this one channel at a time with processSample gives it.
    */
    static void processStereo (std::array<ZorchProLowPassFilter, 2>& filters,
                               float* const* samples,
                               const float* const* cutoffs,
                               const float* const* resonances,
                               float minimumCutoff,
                               float maximumCutoff,
                               int numSamples) noexcept;

    float getFrequency() const noexcept { return frequency; }
    float getRequestedFrequency() const noexcept { return requestedFrequency; }
    float getResonance() const noexcept { return resonance; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    void applyFrequency (float hz);

    /** True when applyFrequency gives this filter what it gives the other for the same cutoff. */
    bool hasSameFrequencyMapping (const ZorchProLowPassFilter& other) const noexcept
    {
        return belowNyquist == other.belowNyquist && inverseSampleRate == other.inverseSampleRate
               && feedback == other.feedback;
    }

    /** What applyFrequency sets, as the other filter has it. */
    void takeFrequencyFrom (const ZorchProLowPassFilter& other) noexcept;
    void applyResonance (float amount);

    bool compensateGain = true;
    float requestedFrequency = 0.0f;
    float frequency = 0.0f;
    float resonance = 0.0f;
    float feedback = 0.0f;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float stageGain = 0.0f;
    float stagePole = -1.0f;
    float stageGain4 = 0.0f;
    float loopNormaliser = 1.0f;
    std::array<float, 4> stageState {};
    float sampleRate = 0.0f;
    float nyquist = 0.0f;
    float belowNyquist = -std::numeric_limits<float>::denorm_min(); // the largest float below nyquist
    float inverseSampleRate = 0.0f;
    float saturationGainPositive = 1.99998f;
    float saturationGainNegative = -2.00002f;
};

} // namespace vn::Zorch2

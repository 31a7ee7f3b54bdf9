#pragma once

#include "core/ApproxEqual.h"
#include "engine/dsp/FilterBase.h"
#include "engine/dsp/Saturation.h"

#include <array>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

/** Four-pole ladder high-pass: the low-pass ladder's structure with each stage taking its
    high-pass output. The states of the first and third stage pass through the rational tanh;
    the gain compensation keeps the pass band (towards half the sample rate) at unity.
*/
class ZorchProHiPassFilter final : public FilterBase,
                                   public FreqResControlledFilter
{
public:
    ZorchProHiPassFilter() = default;

    void reset() override;

    /** A rate that is not positive does nothing at all. A new rate recomputes the coefficients
        for the last requested frequency; the state is cleared in every case.
    */
    void prepare (float newSampleRate, int maximumBlockSize) override;

    /** Leaves the samples untouched until the filter has been prepared. */
    void process (float* samples, int numSamples) override;
    float processSample (float in) override
    {
        const float g = stageGain;
        const float c = stagePole;
        auto& z = stageState;

        const float x = inputGain * in;
        const float h = 1.0f - g;
        const float h2 = h * h;

        // Output of the fourth stage if the loop were linear; it closes the feedback without delay.
        const float y = (h * (h * (h * (h * x - z[0]) - z[1]) - z[2]) - z[3]) / (1.0f + feedback * h2 * h2);
        const float u = x - feedback * y;

        const float l1 = z[0] + g * u;
        z[0] = rationalTanh (g * u - c * l1, saturationGainPositive, saturationGainNegative);
        const float y1 = u - l1;

        const float l2 = z[1] + g * y1;
        z[1] = g * y1 - c * l2;
        const float y2 = y1 - l2;

        const float l3 = z[2] + g * y2;
        z[2] = rationalTanh (g * y2 - c * l3, saturationGainPositive, saturationGainNegative);
        const float y3 = y2 - l3;

        const float l4 = z[3] + g * y3;
        z[3] = g * y3 - c * l4;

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
    static void processStereo (std::array<ZorchProHiPassFilter, 2>& filters,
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
    bool hasSameFrequencyMapping (const ZorchProHiPassFilter& other) const noexcept
    {
        return belowNyquist == other.belowNyquist && inverseSampleRate == other.inverseSampleRate;
    }

    /** What applyFrequency sets, as the other filter has it. */
    void takeFrequencyFrom (const ZorchProHiPassFilter& other) noexcept;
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
    std::array<float, 4> stageState {};
    float sampleRate = 0.0f;
    float nyquist = 0.0f;
    float belowNyquist = -std::numeric_limits<float>::denorm_min(); // the largest float below nyquist
    float inverseSampleRate = 1.0f;
    bool prepared = false;
    float saturationGainPositive = 1.99998f;
    float saturationGainNegative = -2.00002f;
};

} // namespace vn::Zorch2

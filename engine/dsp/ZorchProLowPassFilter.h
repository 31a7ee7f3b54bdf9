#pragma once

#include "engine/dsp/FilterBase.h"

#include <array>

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
    float processSample (float x) override;

    /** Cutoff in Hz, limited to just below half the sample rate. */
    void setFrequency (float hz, bool force) override;

    /** Resonance amount 0..1: ladder feedback 3.99999 times the amount. */
    void setResonance (float amount) override;

    float getFrequency() const noexcept { return frequency; }
    float getRequestedFrequency() const noexcept { return requestedFrequency; }
    float getResonance() const noexcept { return resonance; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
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
    float inverseSampleRate = 0.0f;
    float saturationGainPositive = 1.99998f;
    float saturationGainNegative = -2.00002f;
};

} // namespace vn::Zorch2

#pragma once

#include "engine/dsp/FilterBase.h"

#include <juce_dsp/juce_dsp.h>

namespace vn::Zorch2
{

/** Band-pass: the input passes the rational tanh, then a TPT state-variable filter's band-pass
    output. That output is not normalised, so the gain at the cutoff equals Q (0.4 .. 25).
    Settings are applied lazily, on the next sample processed.
*/
class ZorchProBandPassFilter final : public FilterBase,
                                     public FreqResControlledFilter
{
public:
    ZorchProBandPassFilter();

    void reset() override;

    /** Clears the state and adapts to the rate; a rate that is not positive is ignored. */
    void prepare (float newSampleRate, int maximumBlockSize) override;

    void process (float* samples, int numSamples) override;
    float processSample (float x) override;

    /** Cutoff in Hz; the caller keeps it below half the sample rate. */
    void setFrequency (float hz, bool force) override;

    /** Resonance amount 0..1, mapped to Q = 0.4 + 24.6 * amount. */
    void setResonance (float amount) override;

    float getFrequency() const noexcept { return frequency; }
    float getQ() const noexcept { return resonance; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** The cutoff the state-variable filter runs with (pending settings not yet applied). */
    float getAppliedFrequency() const noexcept { return stateVariableFilter.getCutoffFrequency(); }

private:
    void applyPendingCoefficients();

    float sampleRate = 0.0f;
    float frequency = 1.0f;
    float resonance = 1.0f; // Q
    bool coefficientsDirty = false;
    juce::dsp::StateVariableTPTFilter<float> stateVariableFilter;
    float positiveGain = 1.99998f;
    float negativeGain = -2.00002f;
};

} // namespace vn::Zorch2

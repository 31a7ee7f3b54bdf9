#pragma once

#include "engine/dsp/CrossfadingDelayLine.h"
#include "engine/dsp/FilterBase.h"

#include <atomic>

namespace vn::Zorch2
{

/** Feedback comb: y[n] = x[n] + f * rationalTanh (y[n - P]) with the period P = sampleRate /
    cutoff (whole part through the crossfading delay line, fractional part by linear
    interpolation) and f = -0.999 * resonance. The saturated feedback keeps |y| < |x| + 0.999.
    Settings are applied lazily, on the next sample processed.

    The delay memory is sized at preparation for the longest period the lowest cutoff gives at
    the prepared rate; a longer period is limited to it.
*/
class ZorchProCombFilter final : public FilterBase,
                                 public FreqResControlledFilter
{
public:
    static constexpr int delayFadeLength = 1024;
    /** The lowest cutoff a filter slot asks for, which sets the longest period. */
    static constexpr float lowestFrequency = 20.0f;
    static constexpr int maximumDelayCapacity = 384384;

    /** Delay memory for a rate: the longest period, and room for two crossfades, so that a
        read head left further back by a change of rate reads only cleared memory while it
        fades out.
    */
    static int delayCapacityFor (float sampleRate) noexcept;

    ZorchProCombFilter();

    /** Clears the delay memory; positions, crossfades and settings stay. */
    void reset() override;

    /** Marks the settings for recomputation and sizes the delay memory when the rate changed
        (which allocates); always clears the memory.
    */
    void prepare (float newSampleRate, int maximumBlockSize) override;

    void process (float* samples, int numSamples) override;
    float processSample (float x) override;

    /** The comb's fundamental in Hz; the period is the sample rate divided by it. */
    void setFrequency (float hz, bool force) override;

    /** Resonance amount 0..1: feedback -0.999 times the amount. */
    void setResonance (float amount) override;

    float getFrequency() const noexcept { return frequency; }
    float getResonance() const noexcept { return resonance; }
    float getSampleRate() const noexcept { return sampleRate; }
    const CrossfadingDelayLine& getDelayLine() const noexcept { return delayLine; }

private:
    void recomputeIfDirty() noexcept;
    float step (float x) noexcept;

    CrossfadingDelayLine delayLine { 1, delayCapacityFor (0.0f), delayFadeLength };
    float sampleRate = 0.0f;
    float frequency = 1.0f;
    int delayInSamples = 0;
    float resonance = 1.0f;
    float feedback = 0.0f;
    float delayFraction = 0.0f;
    std::atomic<int> parametersDirty { 0 };
    float positiveGain = 1.99998f;
    float negativeGain = -2.00002f;
};

} // namespace vn::Zorch2

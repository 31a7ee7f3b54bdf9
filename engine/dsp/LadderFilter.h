#pragma once

#include "core/ApproxEqual.h"
#include "engine/dsp/FilterBase.h"
#include "engine/dsp/FloatLanes.h"
#include "engine/dsp/Saturation.h"

#include <array>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

enum class LadderResponse
{
    lowPass,
    highPass
};

/** Four-pole ladder: four bilinear one-pole stages with global negative feedback, solved
    without a unit delay from the loop's linear part. The states of the first and third stage
    pass through the rational tanh. The input gain 1 / (1 + k) and output gain (1 + k)^2 keep
    the pass band at unity for every resonance. The low-pass takes each stage's low-pass
    output, the high-pass each stage's high-pass output (its pass band lies towards half the
    sample rate). Until it is prepared the filter leaves samples untouched.
*/
template <LadderResponse response>
class LadderFilter final : public FilterBase,
                           public FreqResControlledFilter
{
public:
    LadderFilter() = default;

    void reset() override { stageState.fill (0.0f); }

    /** A rate that is not positive does nothing at all. A new rate recomputes the coefficients
        for the last requested frequency; the state is cleared in every case.
    */
    void prepare (float newSampleRate, int maximumBlockSize) override;

    void process (float* samples, int numSamples) override;

    float processSample (float in) override
    {
        auto& z = stageState;
        const auto& k = coefficients;
        const auto y = step (k.inputGain * in, z[0], z[1], z[2], z[3], k.stageGain, k.stagePole, k.feedback,
                             k.loopNormaliser, 1.0f, saturationGainPositive, saturationGainNegative);
        return k.outputGain * y;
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
    static void processStereo (std::array<LadderFilter, 2>& filters,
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
    /** One sample of the ladder, for one channel (float) or for lanes side by side: takes the
        input after the input gain, updates the stage states and returns the output before the
        output gain.
    */
    template <typename Value>
    static Value step (Value x,
                       Value& z0,
                       Value& z1,
                       Value& z2,
                       Value& z3,
                       Value g,
                       Value c,
                       Value feedback,
                       Value normaliser,
                       Value one,
                       float saturationPositive,
                       float saturationNegative) noexcept
    {
        if constexpr (response == LadderResponse::lowPass)
        {
            juce::ignoreUnused (one);

            // Output of the fourth stage if the loop were linear; it closes the feedback without delay.
            const auto y = normaliser * ((((g * x + z0) * g + z1) * g + z2) * g + z3);
            const auto u = x - feedback * y;

            const auto y1 = z0 + g * u;
            z0 = rationalTanh (g * u - c * y1, saturationPositive, saturationNegative);

            const auto y2 = z1 + g * y1;
            z1 = g * y1 - c * y2;

            const auto y3 = z2 + g * y2;
            z2 = rationalTanh (g * y2 - c * y3, saturationPositive, saturationNegative);

            z3 = g * y3 - c * y;
            return y;
        }
        else
        {
            juce::ignoreUnused (normaliser);
            const auto h = one - g;
            const auto h2 = h * h;
            const auto y = (h * (h * (h * (h * x - z0) - z1) - z2) - z3) / (one + feedback * h2 * h2);
            const auto u = x - feedback * y;

            const auto l1 = z0 + g * u;
            z0 = rationalTanh (g * u - c * l1, saturationPositive, saturationNegative);
            const auto y1 = u - l1;

            const auto l2 = z1 + g * y1;
            z1 = g * y1 - c * l2;
            const auto y2 = y1 - l2;

            const auto l3 = z2 + g * y2;
            z2 = rationalTanh (g * y2 - c * l3, saturationPositive, saturationNegative);
            const auto y3 = y2 - l3;

            const auto l4 = z3 + g * y3;
            z3 = g * y3 - c * l4;
            return y;
        }
    }

    void applyFrequency (float hz);
    void applyResonance (float amount);
    void updateLoopNormaliser() noexcept;

    /** True when applyFrequency gives this filter what it gives the other for the same cutoff. */
    bool hasSameFrequencyMapping (const LadderFilter& other) const noexcept
    {
        return belowNyquist == other.belowNyquist && inverseSampleRate == other.inverseSampleRate
               && coefficients.feedback == other.coefficients.feedback;
    }

    /** What applyFrequency sets, as the other filter has it. */
    void takeFrequencyFrom (const LadderFilter& other) noexcept;

    bool compensateGain = true;
    bool prepared = false;
    float requestedFrequency = 0.0f;
    float frequency = 0.0f;
    float resonance = 0.0f;

    /** What one sample of the loop reads, in two aligned rows of four: processStereo loads
        a pair's rows whole and interleaves them rather than gathering ten floats apiece.
    */
    struct alignas (16) Coefficients
    {
        float stageGain = 0.0f;
        float stagePole = -1.0f;
        float loopNormaliser = 1.0f; // the low-pass's 1 / (1 + g^4 k)
        float feedback = 0.0f;
        float inputGain = 1.0f;
        float outputGain = 1.0f;
        float unused[2] {};

        const float* row (int index) const noexcept { return reinterpret_cast<const float*> (this) + 4 * index; }
    };

    static_assert (sizeof (Coefficients) == 8 * sizeof (float));

    Coefficients coefficients;
    alignas (16) std::array<float, 4> stageState {};
    float sampleRate = 0.0f;
    float nyquist = 0.0f;
    float belowNyquist = -std::numeric_limits<float>::denorm_min(); // the largest float below nyquist
    float inverseSampleRate = 0.0f;
    float saturationGainPositive = 1.99998f;
    float saturationGainNegative = -2.00002f;
};

using ZorchProLowPassFilter = LadderFilter<LadderResponse::lowPass>;
using ZorchProHiPassFilter = LadderFilter<LadderResponse::highPass>;

extern template class LadderFilter<LadderResponse::lowPass>;
extern template class LadderFilter<LadderResponse::highPass>;

} // namespace vn::Zorch2

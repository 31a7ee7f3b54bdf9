#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace vn::Zorch2
{

/** Sample-and-hold at a reduced rate, with an optional random lengthening of each hold.

    A step s asks for a new sample every 1/s samples (1 passes everything through). The hold
    clock and the jitter source are either shared by all channels or run per channel.
*/
class Downsampler
{
public:
    /** Hold steps that follow a modulation, worked out only where a hold ends: the step for a
        modulation value m is 1 / (1 + stepsPerCube * a^3), with a = (1 - m * depth) * amount.
    */
    struct ModulatedSteps
    {
        const float* const* modulation = nullptr; // one array per channel
        int numChannels = 0;
        float depth = 0.0f, amount = 0.0f, stepsPerCube = 0.0f;

        float stepAt (int channel, int i) const noexcept
        {
            const auto modulated = (1.0f - modulation[channel][i] * depth) * amount;
            const auto cubed = modulated * modulated * modulated;
            return 1.0f / (1.0f + stepsPerCube * cubed);
        }
    };

    Downsampler();

    /** Sizes the per-channel state for a channel count and restarts the random sources from
        their fixed seeds, so the jitter sequence repeats after every preparation.
    */
    void setNumChannels (int newNumChannels);

    /** Every channel takes a new sample on its next processed sample. */
    void reset() noexcept;

    /** Processes the buffer in place. The first steps->numChannels channels take their steps
        from the modulation; the others, or all when steps is null, the block-constant channelSteps.
    */
    void process (juce::AudioBuffer<float>& buffer, const ModulatedSteps* steps)
    {
        process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), steps);
    }

    /** Processes numSamples of each of numBufferChannels channels in place, as process does a buffer. */
    void process (float* const* channels, int numBufferChannels, int numSamples, const ModulatedSteps* steps);

    /** Makes the clocks run in step from now on, as they do when the jitter is shared. */
    void alignHoldClocks() noexcept;

    int numChannels = 1;
    std::vector<float> heldValues;
    std::vector<float> channelSteps;
    std::vector<float> holdCountdown;
    std::vector<float> jitterOffsets;
    std::vector<juce::Random> randomStates;

    float jitter = 0.0f;
    float amount = 0.0f;
    std::atomic<bool> jitterShared { true };
    float step = 1.0f;

    static constexpr juce::int64 firstSeed = 222;
    static constexpr juce::int64 seedSpacing = 101;

private:
    float holdLength (float stepValue, int source) noexcept;
};

} // namespace vn::Zorch2

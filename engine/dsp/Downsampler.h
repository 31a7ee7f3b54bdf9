#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>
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

    /** A block's settings: the amount, the depth of its modulation and the jitter, small
        enough to be handed over in registers.
    */
    struct BlockSettings
    {
        float amount = 0.0f, depth = 0.0f, jitter = 0.0f;
        bool jitterShared = true;
    };

    Downsampler();

    /** Sets the host rate the hold steps are worked out for, and sizes for a channel count as
        setNumChannels does. A block's modulation has an array for each of these channels.
    */
    void prepare (double sampleRate, int newNumChannels);

    /** Sizes the per-channel state for a channel count and restarts the random sources from
        their fixed seeds, so the jitter sequence repeats after every preparation.
    */
    void setNumChannels (int newNumChannels);

    /** The hold step for a (modulated) amount in 0..1: 1 at 0, a 100 Hz hold at 1. */
    float stepForAmount (float modulatedAmount) const noexcept
    {
        const auto cubed = modulatedAmount * modulatedAmount * modulatedAmount;
        return 1.0f / (1.0f + stepsPerCube * cubed);
    }

    /** Processes numSamples of each channel in place with a block's settings: steps that follow
        the modulation (values 0..1, or null) where the amount is modulated, otherwise the
        amount's steps, worked out when it moves.
    */
    void processBlock (float* const* channels,
                       int numBufferChannels,
                       int numSamples,
                       const float* const* modulation,
                       BlockSettings settings);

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
    void run (float* const* channels, int numBufferChannels, int numSamples, const ModulatedSteps* steps);

    /** sampleRate / 100 - 1: the step at amount a is 1 / (1 + stepsPerCube * a^3). */
    float stepsPerCube = 0.0f;
    /** The channels a block's modulation has arrays for: those of the last prepare. */
    int numModulatedChannels = 0;
    /** The block-constant amount step and channelSteps were last set for (NaN: none since the
        channels were sized).
    */
    float stepAmount = std::numeric_limits<float>::quiet_NaN();
};

} // namespace vn::Zorch2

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
    Downsampler();

    /** Sizes the per-channel state for a channel count and restarts the random sources from
        their fixed seeds, so the jitter sequence repeats after every preparation.
    */
    void setNumChannels (int newNumChannels);

    /** Every channel takes a new sample on its next processed sample. */
    void reset() noexcept;

    /** Processes the buffer in place. steps holds one array of per-sample steps for each of
        the first numStepChannels channels, or is null for the block-constant channelSteps.
    */
    void process (juce::AudioBuffer<float>& buffer, const float* const* steps, int numStepChannels);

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

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vn::Zorch2
{

/** The output smoothing of one LFO: a first-order low-pass per channel (left, right). */
using LfoSmoothing = std::array<juce::dsp::IIR::Filter<float>, 2>;

/** Gives both filters the 1000 Hz first-order low-pass for this sample rate. Where 1000 Hz is not
    below half the rate the corner stays just below it, which keeps the filter stable.
*/
void setLfoSmoothingCoefficients (LfoSmoothing& smoothing, double sampleRate);

/** Clears both filters' state. */
void resetLfoSmoothing (LfoSmoothing& smoothing) noexcept;

/** Preparation of an LFO depth ramp: jumps to depthPercent / 100 with a 10 ms ramp. */
void prepareLfoDepth (juce::SmoothedValue<float>& depth, float depthPercent, double sampleRate) noexcept;

/** Ramps the depth towards depthPercent / 100 and scales the first numSamples samples of every
    channel of the LFO's buffer by it.
*/
void applyLfoDepth (juce::SmoothedValue<float>& depth,
                    float depthPercent,
                    juce::AudioBuffer<float>& buffer,
                    int numSamples) noexcept;

} // namespace vn::Zorch2

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace vn::Zorch2
{

/** Switches a stage on and off without clicks: two complementary linear 10 ms ramps mix a
    processed buffer with a bypass buffer. While no fade runs it only copies whichever buffer
    its state selects.
*/
class OnOffFader
{
public:
    OnOffFader();

    /** Starts a fade on a real change of state; the same state leaves a running fade alone. */
    void setTarget (bool shouldBeBypassed) noexcept;

    /** Sizes the copy buffer and settles both ramps at the current state. May allocate. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** output = processedGain * processedSource + bypassGain * bypassSource, sample by sample.
        The output may be the processed source itself. Allocates only for a block longer than
        the prepared maximum.
    */
    void mix (const juce::AudioBuffer<float>& bypassSource,
              const juce::AudioBuffer<float>& processedSource,
              juce::AudioBuffer<float>& output);

    bool isBypassed() const noexcept { return bypassed.load(); }
    bool isFading() const noexcept { return processedGain.isSmoothing(); }

    /** Switched off and done fading: the stage can be skipped. */
    bool isSettledBypassed() const noexcept { return isBypassed() && ! isFading(); }

    float getProcessedGain() const noexcept { return processedGain.getCurrentValue(); }
    float getBypassGain() const noexcept { return bypassGain.getCurrentValue(); }
    int getRampLength() const noexcept { return rampLength; }

    static constexpr float fadeSeconds = 0.01f;

private:
    juce::SmoothedValue<float> processedGain { 1.0f };
    juce::SmoothedValue<float> bypassGain { 0.0f };
    std::atomic<bool> bypassed { false };
    juce::AudioBuffer<float> bypassCopy;
    int rampLength = 0;
};

} // namespace vn::Zorch2

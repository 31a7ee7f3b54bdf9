#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vn::Zorch2
{

/** JUCE's two-channel half-band polyphase IIR oversampler (lower quality, integer latency),
    with the filtering done here instead of by JUCE's stages: both channels and both polyphase
    branches of a stage pass their all-pass sections side by side, and every stage of one
    direction runs in the same pass over the host samples, so that the stages' serial
    dependencies overlap. Each channel sees exactly the operations JUCE's stages apply, in
    the same order, so every sample comes out identical to JUCE's.

    Configuration, latency and factor are the base's. initProcessing, reset, processSamplesUp
    and processSamplesDown hide the base's functions of the same name: call them on this type,
    never through a pointer to the base.
*/
class Oversampler : public juce::dsp::Oversampling<float>
{
public:
    static constexpr int numChannels = 2;
    static constexpr int maxStages = 3;
    static constexpr int maxSections = 4;

    /** numStages 1, 2 or 3: the factors 2, 4 and 8. */
    explicit Oversampler (int numStages);

    /** Sizes the buffers for blocks of up to this many host samples and clears the state. */
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);

    /** Clears the filter state and the fractional delay. */
    void reset() noexcept;

    /** Upsamples the first two channels of the block; the result stays valid until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;

    /** Downsamples the block last returned by processSamplesUp into outputBlock. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    /** The filters' own latency in host samples, before the fractional delay that rounds it up. */
    float getFilterLatency() const noexcept { return filterLatency; }

    /** The delay added after downsampling to make the latency whole, in host samples. */
    float getFractionalDelay() const noexcept { return fractionalDelay; }

    /** True when stereo blocks take the side-by-side path; other designs run stage by stage. */
    bool hasStereoPath() const noexcept { return upKernel != nullptr && downKernel != nullptr; }

    /** One direction of one stage: cascaded first-order all-passes on the direct and on the
        delayed polyphase branch. State per section, in the order channel 0 direct, channel 1
        direct, channel 0 delayed, channel 1 delayed.
    */
    struct Branches
    {
        int numDirect = 0, numDelayed = 0;
        std::array<float, maxSections> direct {}, delayed {};
        /** Each section's coefficients in the lane order of its state (0 where a branch has
            no such section), so that a block loads them as they are.
        */
        alignas (16) float laneCoefficients[maxSections][4] {};
        alignas (16) float state[maxSections][4] {};
    };

    struct Stage
    {
        Branches up, down;
        std::array<float, numChannels> downDelay {};
    };

    /** The first-order Thiran all-pass that delays the output by the fractional delay, as
        JUCE's delay line runs it for a delay below 2 samples: y = x[n - 1] + alpha (x[n] - y[n - 1]).
    */
    struct FractionalDelay
    {
        bool active = false;
        float alpha = 0.0f;
        std::array<float, numChannels> previousInput {}, previousOutput {};
    };

private:
    void processUpInStages (const juce::dsp::AudioBlock<const float>& input, int channels, int numSamples) noexcept;
    void processDownInStages (juce::dsp::AudioBlock<float>& output, int channels, int numSamples) noexcept;
    void snapStatesToZero (bool upDirection) noexcept;

    using UpKernel = void (*) (std::array<Stage, maxStages>&, const float* const*, float* const*, int) noexcept;
    using DownKernel =
        void (*) (std::array<Stage, maxStages>&, FractionalDelay&, const float* const*, float* const*, int) noexcept;

    int numStages = 0;
    std::array<Stage, maxStages> stages;
    UpKernel upKernel = nullptr;
    DownKernel downKernel = nullptr;

    float filterLatency = 0.0f;
    float fractionalDelay = 0.0f;
    FractionalDelay delay;

    juce::AudioBuffer<float> upsampled; // the oversampled block handed out by processSamplesUp
    std::array<juce::AudioBuffer<float>, maxStages> stageBuffers; // the lower stages' rates, general path
    int capacity = 0;
    bool ready = false;
};

} // namespace vn::Zorch2

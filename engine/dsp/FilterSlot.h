#pragma once

#include "engine/dsp/LadderFilter.h"
#include "engine/dsp/ZorchProBandPassFilter.h"
#include "engine/dsp/ZorchProCombFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace vn::Zorch2
{

/** One position of the multi-mode filter in the chain. Holds one filter of each type per
    channel (two channels) and runs them as a series of stages, each mixed with its own input
    through its crossfade gain: switching the type, or the slot on or off, is a 10 ms
    crossfade, during which the incoming filter is fed by the outgoing one. Once every gain has
    faded to 0 the slot leaves the audio untouched and costs nothing.

    The owner stores the four settings before every prepare and process; the editor may read
    them at any time.
*/
class FilterSlot
{
public:
    /** Type codes, in the order of the filter type choices; any other value selects no filter. */
    enum TypeCode
    {
        lowPassType = 0,
        bandPassType = 1,
        highPassType = 2,
        combType = 3
    };

    FilterSlot();

    /** At a new host rate: the cutoff and resonance smoothers jump to the settings with a
        10 ms ramp. Always: the scratch buffers are sized for maximumBlockSize, every
        crossfade gain gets its 10 ms ramp length and jumps to its target, every filter is
        prepared. May allocate.
    */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Clears the signal state of all eight filters; settings, ramps and gains stay. */
    void reset();

    /** Filters the first two channels of block in place. Channel c is modulated by channel c
        of the two modulation buffers (LFO values 0..1 after the LFO depth). With depth d and
        value m the cutoff moves linearly in Hz from the setting (m = 0) down towards 20 Hz
        (d * m = 1), and the resonance is scaled by 1 - d * m. Allocates only when the block
        is longer than every block before it.
    */
    void process (juce::AudioBuffer<float>& block,
                  const juce::AudioBuffer<float>& frequencyModulation,
                  const juce::AudioBuffer<float>& resonanceModulation,
                  float frequencyModulationDepth,
                  float resonanceModulationDepth)
    {
        if (! isAsleep())
            processAwake (block, frequencyModulation, resonanceModulation, frequencyModulationDepth,
                          resonanceModulationDepth);
    }

    /** Every crossfade gain has settled at 0 and the switch and the type are as they were: a
        process would leave the block untouched and change nothing.
    */
    bool isAsleep() const noexcept
    {
        return idle && active.load (std::memory_order_relaxed) == targetsActive
               && type.load (std::memory_order_relaxed) == targetsType;
    }

    /** Resonance 0..1 (the resonance parameter times 0.01). */
    std::atomic<float> resonance { 0.0f };
    /** Cutoff in Hz. */
    std::atomic<float> frequency { 0.0f };
    /** Switched on: the filter of the selected type fades in. */
    std::atomic<bool> active { true };
    /** Selected type code. */
    std::atomic<int> type { highPassType };

    double getSampleRate() const noexcept { return sampleRate; }
    const ZorchProLowPassFilter& getLowPass (int channel) const noexcept { return lowPass[(size_t) channel]; }
    const ZorchProBandPassFilter& getBandPass (int channel) const noexcept { return bandPass[(size_t) channel]; }
    const ZorchProHiPassFilter& getHighPass (int channel) const noexcept { return highPass[(size_t) channel]; }
    const ZorchProCombFilter& getComb (int channel) const noexcept { return comb[(size_t) channel]; }

    /** Per-sample cutoff and resonance of the last processed block, before the cutoff limits. */
    const juce::AudioBuffer<float>& getFrequencyBuffer() const noexcept { return frequencyBuffer; }
    const juce::AudioBuffer<float>& getResonanceBuffer() const noexcept { return resonanceBuffer; }

private:
    static constexpr int numChannels = 2;
    static constexpr float minimumCutoff = 20.0f;

    template <typename Function>
    void forEachFilter (Function&& function);

    template <typename Ladder>
    void runLadderStage (std::array<Ladder, numChannels>& filters,
                         juce::AudioBuffer<float>& block,
                         int channels,
                         int numSamples);

    template <typename Filter>
    void runStage (std::array<Filter, numChannels>& filters,
                   juce::AudioBuffer<float>& block,
                   int channels,
                   int numSamples);

    /** What a scratch buffer holds from its start when both channels hold one value there. */
    struct HeldValue
    {
        float value = 0.0f;
        int length = 0; // 0: nothing known
    };

    void processAwake (juce::AudioBuffer<float>& block,
                       const juce::AudioBuffer<float>& frequencyModulation,
                       const juce::AudioBuffer<float>& resonanceModulation,
                       float frequencyModulationDepth,
                       float resonanceModulationDepth);

    /** True when the scratch buffers already hold these settings for numSamples samples, with
        no ramp and no modulation: working them out again would write the same bits.
    */
    bool holdsSettled (float frequencySetting,
                       float resonanceSetting,
                       float frequencyModulationDepth,
                       float resonanceModulationDepth,
                       int numSamples) const noexcept;

    void updateCutoffsAndResonances (float frequencySetting,
                                     float resonanceSetting,
                                     const juce::AudioBuffer<float>& frequencyModulation,
                                     const juce::AudioBuffer<float>& resonanceModulation,
                                     float frequencyModulationDepth,
                                     float resonanceModulationDepth,
                                     int numSamples);

    void sizeScratchBuffers (int numSamples);
    void fillFromSmoother (juce::SmoothedValue<float>& smoother,
                           juce::AudioBuffer<float>& destination,
                           HeldValue& held,
                           int numSamples);

    double sampleRate = 0.0;
    /** The highest cutoff the filters take at this rate, set with the rate. */
    float maximumCutoff = 0.0f;
    /** The length the scratch buffers were last sized for (-1: not yet). */
    int scratchBufferLength = -1;
    /** The switch and type the crossfade targets were last set for (-1: none yet). */
    bool targetsActive = false;
    int targetsType = -1;
    /** Every crossfade gain was found settled at 0 since the targets last changed. */
    bool idle = false;
    /** A fade may be under way: which stages run is to be seen again on the next block. */
    bool fading = true;
    /** The stages that run, one bit per type code; kept while no fade is under way. */
    unsigned runningStages = 0;
    juce::AudioBuffer<float> frequencyBuffer, resonanceBuffer;
    HeldValue frequencyHeld, resonanceHeld;
    juce::SmoothedValue<float> smoothedFrequency, smoothedResonance;
    std::array<ZorchProLowPassFilter, numChannels> lowPass;
    std::array<ZorchProBandPassFilter, numChannels> bandPass;
    std::array<ZorchProHiPassFilter, numChannels> highPass;
    std::array<ZorchProCombFilter, numChannels> comb;

    JUCE_DECLARE_NON_COPYABLE (FilterSlot)
};

} // namespace vn::Zorch2

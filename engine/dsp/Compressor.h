#pragma once

#include "engine/dsp/OnOffFader.h"
#include "engine/dsp/SecondOrderSection.h"
#include "engine/dsp/ShortDelay.h"
#include "engine/dsp/TanhADAA1LUT.h"
#include "engine/dsp/ThiranDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vn::Zorch2
{

/** The last section of the wet chain: the "Phat" stage (anti-aliased tanh drive blended with
    the clean signal, then two gentle shelves) followed by a feed-forward compressor, each
    switched by its own fader. One amount sets threshold, ratio, makeup, attack and release,
    drive, blend, shelves and the clean share together.

    Every path, processed or not, delays the signal by latencyInSamples: the saturator's half
    sample plus a 1.5-sample all-pass delay on the driven path, a whole-sample delay on the clean
    and bypassed paths.

    Call order: prepare (which ends in reset), then per block updateSettings and process;
    reset between blocks at any time. Works on the first two channels of a block.
*/
class Compressor
{
public:
    static constexpr int numChannels = 2;
    static constexpr int latencyInSamples = 2;

    Compressor();

    /** Sizes every buffer and ramp for the rate and maximum block length and clears the
        running state. The state is stereo whatever numChannelsToUse says, so buffers are
        always sized for two channels. Allocates; never call on the audio thread.
    */
    void prepare (double rate, int maximumBlockSize, int numChannelsToUse);

    /** enabled and phat switch the two stages (with a fade); amount is 0..1. With
        forceAmount the amount-dependent targets are recomputed even when it did not change.
    */
    void updateSettings (bool enabled, bool phat, float amount, bool forceAmount)
    {
        // The same settings, sent block after block, change nothing: neither fader's state, nor
        // the amount, nor whether the Phat fade has finished since the makeup was worked out.
        if (! forceAmount && amount == lastAmount && enabled != compressorFader.isBypassed()
            && phat != phatFader.isBypassed() && phatFader.isSettledBypassed() == makeupWithPhatBypassed)
            return;

        applySettings (enabled, phat, amount, forceAmount);
    }

    /** Processes the block in place. No allocation for blocks up to the prepared length. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        // Switched off and settled, only the delay every path has: no need to enter the stages.
        if (compressorFader.isSettledBypassed())
            delayOnly (buffer);
        else
            processStages (buffer);
    }

    /** Clears envelopes, filters, saturators and delays; sizes and settings stay. */
    void reset();

    //==============================================================================
    // Current settings, for inspection.
    float getAmount() const noexcept { return lastAmount; }
    float getThreshold() const noexcept { return threshold; }
    float getRatio() const noexcept { return smoothedRatio.getTargetValue(); }
    float getMakeupGain() const noexcept { return makeupGain.getTargetValue(); }
    float getInputGain() const noexcept { return inputGain.getTargetValue(); }
    float getCleanBlend() const noexcept { return cleanBlend.getTargetValue(); }
    float getAttackTime() const noexcept { return attackTime; }
    float getReleaseTime() const noexcept { return releaseTime; }
    float getEffectiveRatio() const noexcept { return effectiveRatio; }
    int getHoldLength() const noexcept { return holdLength; }
    const OnOffFader& getCompressorFader() const noexcept { return compressorFader; }
    const OnOffFader& getPhatFader() const noexcept { return phatFader; }

private:
    using ShelfFilter = SecondOrderSection;
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void delayOnly (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        const auto channels = std::min (buffer.getNumChannels(), numChannels);

        if (numSamples <= 0 || channels <= 0)
            return;

        auto* const* io = buffer.getArrayOfWritePointers();

        for (int channel = 0; channel < channels; ++channel)
            cleanDelays[(size_t) channel].process (io[channel], io[channel], numSamples);
    }

    void processStages (juce::AudioBuffer<float>& buffer);
    void setAmount (float amount, bool force);
    void processGainRun (float* const* samples,
                         int start,
                         int length,
                         int numChannelsToProcess,
                         float thresholdDb,
                         float ratio) noexcept;
    void computeGains (const float* const* samples,
                       int length,
                       int numChannelsToProcess,
                       float thresholdDb,
                       float ratio,
                       float* gains) noexcept;
    static constexpr int gainRunLength = 256;
    void applySettings (bool enabled, bool phat, float amount, bool forceAmount);

    /** The shelves' and the times' coefficients, worked out again only for another amount or rate. */
    void updatePhatShelves (float amount) noexcept
    {
        if (amount != shelvesAmount || sampleRate != shelvesRate)
            computePhatShelves (amount);
    }

    void updateTimes (float amount) noexcept
    {
        if (amount != timesAmount || sampleRate != timesRate)
            computeTimes (amount);
    }

    void computePhatShelves (float amount) noexcept;
    void computeTimes (float amount) noexcept;
    void processPhat (float* const* block, int numChannelsToProcess, int numSamples, float amount);
    void addMakeupAndClean (float* const* compressed, const float* const* clean, int channels, int numSamples) noexcept;
    void addClean (float* const* compressed, const float* const* clean, int channels, int numSamples) noexcept;
    void processSettledPhatStereo (float* const* block, const float* const* clean, int numSamples) noexcept;
    /** Alignment delay, blend and shelves of both channels in one pass, each stage with the
        arithmetic of its own block loop; the block's end is left to snapShelves.
    */
    void runSettledPhatStereo (float* const* block, const float* const* clean, int numSamples, float wet) noexcept;
    void runSettledPhatStereo (float* left,
                               float* right,
                               const float* cleanLeft,
                               const float* cleanRight,
                               int numSamples,
                               float wet) noexcept;
    /** The shelves' end of block: their states snapped to zero, as their block loop does. */
    void snapShelves() noexcept;
    void processCompressor (float* const* samples, float amount, int numSamples, int numChannelsToProcess);
    bool isSettledWithPhat() const noexcept;
    void processSettledStereo (float* left, float* right, int numSamples) noexcept;
    /** From the settled path's run: the clean signal, delayed, into cleanLeft and cleanRight,
        which have room for latencyInSamples more; the driven and saturated signal in place.
    */
    void driveStereo (float* left, float* right, float* cleanLeft, float* cleanRight, float drive, int length) noexcept;
    void applyGainsThenMakeupAndClean (float* const* samples,
                                       const float* const* clean,
                                       const float* gains,
                                       int length) noexcept;

    double sampleRate = 44100.0;
    juce::AudioBuffer<float> workBuffer; // the input delayed like every path: the clean signal
    juce::AudioBuffer<float> compressorBuffer; // compressed while the compressor fades
    OnOffFader compressorFader;
    OnOffFader phatFader;

    float lastAmount = 0.0f;
    Ramp smoothedAmount { 0.0f }; // attack and release times
    Ramp smoothedPhatAmount { 0.0f }; // Phat blend and shelves
    Ramp inputGain { 0.0f }; // saturator drive 1 + 8a^2
    Ramp cleanBlend { 0.0f }; // clean share added after compression
    Ramp smoothedThreshold { 0.0f };
    Ramp smoothedRatio { 1.0f };
    Ramp makeupGain { 1.0f };

    /** Settled, whether gains, makeup and clean share can go in one pass (see processStages). */
    bool settledGainsInOnePass = false;

    float threshold = -6.0f;
    /** Whether the Phat fade had finished when the makeup was last worked out. */
    bool makeupWithPhatBypassed = false;
    float attackTime = 0.0006f, releaseTime = 0.25f;
    /** The amount and rate the times and shelves were last worked out for (NaN: none yet). */
    float timesAmount = std::numeric_limits<float>::quiet_NaN();
    double timesRate = 0.0;
    float shelvesAmount = std::numeric_limits<float>::quiet_NaN();
    double shelvesRate = 0.0;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float envelopeCoefficient = 0.0f;
    float ratioAttackCoefficient = 0.0f, ratioReleaseCoefficient = 0.0f;

    float envelope = 0.0f; // smoothed squared peak
    float smoothedOvershoot = 0.0f; // dB above threshold
    float effectiveRatio = 4.0f;
    bool transientArmed = true;
    int holdCounter = 0;
    int holdLength = 1;

    std::array<ShelfFilter, numChannels> lowShelf;
    std::array<ShelfFilter, numChannels> highShelf;
    std::array<TanhSaturator, numChannels> saturators;
    std::array<ThiranDelay, numChannels> alignmentDelays;
    std::array<ShortDelay<latencyInSamples>, numChannels> cleanDelays; // also the bypass

    JUCE_DECLARE_NON_COPYABLE (Compressor)
};

} // namespace vn::Zorch2

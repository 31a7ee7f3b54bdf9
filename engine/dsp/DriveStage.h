#pragma once

#include "engine/dsp/Saturation.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vn::Zorch2
{

/** A gain that moves towards a target given at each use: linearly across a block, or one
    exponential step per sample in the modulated drive.
*/
struct GainRamp
{
    int length = 256;
    float current = 1.0f;

    /** Multiplies n samples of every channel of the buffer by a linear ramp towards target.
        A block shorter than the ramp covers only its share of the remaining distance.
    */
    static void apply (GainRamp& ramp, float target, juce::AudioBuffer<float>& buffer, int n) noexcept;

    /** The same on numChannels channels given by their pointers; with none only the ramp moves. */
    static void apply (GainRamp& ramp, float target, float* const* channels, int numChannels, int n) noexcept;

    /** One step of the exponential approach, snapping within 1e-5 of the target. */
    float step (float target) noexcept { return step (target, 1.0f / (float) length); }

    /** The same step with the reciprocal of the length worked out by the caller, once for a
        whole run of steps. For the power-of-two lengths used here the result is identical.
    */
    float step (float target, float inverseLength) noexcept
    {
        const auto distance = target - current;
        current = std::abs (distance) < 1.0e-5f ? target : current + distance * inverseLength;
        return current;
    }

    /** True when step (target) would leave the value where it is: snapped, or so close that
        the step is lost to rounding. The value then stays put for good.
    */
    bool isSteadyAt (float target) const noexcept
    {
        return current == target || current + (target - current) / (float) length == current;
    }
};

/** The drive of one channel: pre-gain into a soft clipper, an asymmetric exponential shaper
    whose amount follows drive and character, a DC blocker, and a dry/wet blend by the drive.
*/
class DriveStage
{
public:
    DriveStage();

    /** rate is the host rate, also when the stage runs oversampled. */
    void prepare (double rate, int maximumBlockSize);

    /** Clears the running state: scratch, DC blockers, and the shaper ramp, which jumps to
        its target. The gain ramps keep their values.
    */
    void reset() noexcept;

    // The same value, sent again block after block, returns inline.
    void setDrive (float newDrive) noexcept
    {
        if (newDrive != drive)
            changeDrive (newDrive);
    }

    void setCharacter (float newCharacter) noexcept
    {
        newCharacter = juce::jlimit (0.0f, 1.0f, newCharacter);

        if (newCharacter != character)
            changeCharacter (newCharacter);
    }

    /** The block-constant path: drive and character as last set, ramped linearly. */
    void processConstant (float* samples, int numSamples)
    {
        if (scratchCapacity < numSamples)
            growScratch (numSamples);

        // Inline, so that a settled call goes straight to its own path.
        if (preGain.current == preGainTarget && outputGain.current == outputGainTarget && dryRamp.current == dryTarget
            && wetRamp.current == drive)
            processSettled (samples, numSamples);
        else
            processRamped (samples, numSamples);
    }

    /** The block-constant path for two channels at once: the same result as processConstant
        on each.
    */
    static void processConstantPair (DriveStage& left, DriveStage& right, float* const* samples, int numSamples)
    {
        // Inline, so that a settled pair goes straight to its own path.
        if (left.settled != Settled::none && right.settled != Settled::none && left.scratchCapacity >= numSamples
            && right.scratchCapacity >= numSamples)
            processSettledPair (left, right, samples, numSamples);
        else
            processConstantEach (left, right, samples, numSamples);
    }

    /** The modulated path: driveFactors holds one drive value per host-rate sample, each
        covering `factor` samples.
    */
    void processModulated (float* samples, const float* driveFactors, int numHostSamples, int factor) noexcept;

    /** The modulated path for two channels at once: the same result as one at a time. */
    static void processModulatedPair (DriveStage& left,
                                      DriveStage& right,
                                      float* const* samples,
                                      const float* const* driveFactors,
                                      int numHostSamples,
                                      int factor) noexcept;

    float getDrive() const noexcept { return drive; }
    float getCharacter() const noexcept { return character; }
    float getShaperAmount() const noexcept { return shaperAmount.getCurrentValue(); }
    float getShaperTarget() const noexcept { return shaperAmount.getTargetValue(); }
    int getScratchCapacity() const noexcept { return scratchCapacity; }

    /** The shaper's settings for an amount e in 0..1. */
    struct ShaperCoefficients
    {
        float amount = -1.0f;
        float boostTarget = 1.0f;
        float slopePositive = 2.0f, slopeNegative = 2.0f;
        float rangePositive = 1.0f, rangeNegative = 1.0f;
        float normaliserPositive = 1.0f, normaliserNegative = 1.0f;
    };

    static ShaperCoefficients computeShaperCoefficients (float amount) noexcept;

    /** The shaper's settings as the last steady block found them for its amount. */
    struct SteadyShape
    {
        float amount = -1.0f;
        float boostGain = 0.0f;
        float level = 0.0f;
        float blend = 0.0f;
        float slopePositive = 2.0f, slopeNegative = 2.0f;
        float normaliserPositive = 1.0f, normaliserNegative = 1.0f;
    };

    /** The amount from drive and character, both taken as 0..1. */
    static float computeShaperAmount (float drive, float character) noexcept;

    /** The largest oversampling factor the stage is prepared to run at without growing. */
    static constexpr int maximumOversamplingFactor = 8;

    /** Oversampled samples the modulated path handles per pass. */
    static constexpr int modulatedChunk = 64;

private:
    /** The one-pole high-pass that keeps the shaped signal free of offset. */
    struct DcBlocker
    {
        // Only its state: blocks copy it into registers and back.
        static constexpr double cutoff = 3.0;
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
        float coefficient = 0.0f;

        void prepare (double rate) noexcept;

        float process (float x) noexcept
        {
            const auto y = x - previousInput + coefficient * previousOutput;
            previousInput = x;
            previousOutput = y;
            return y;
        }
    };

    template <int numStages>
    static void processModulatedStages (DriveStage* const* stages,
                                        float* const* samples,
                                        const float* const* driveFactors,
                                        int numHostSamples,
                                        int factor) noexcept;

    /** fixedFactor 0 takes the factor given at run time. */
    template <int numStages, int fixedFactor>
    static void runModulated (DriveStage* const* stages,
                              float* const* samples,
                              const float* const* driveFactors,
                              int numHostSamples,
                              int runtimeFactor) noexcept;

    void changeDrive (float newDrive) noexcept;
    void changeCharacter (float newCharacter) noexcept;
    void growScratch (int numSamples);
    void processSettled (float* samples, int numSamples) noexcept;
    static void processConstantEach (DriveStage& left, DriveStage& right, float* const* samples, int numSamples);
    static void
        processSettledPair (DriveStage& left, DriveStage& right, float* const* samples, int numSamples) noexcept;
    void processRamped (float* samples, int numSamples) noexcept;
    void updateShaperTarget() noexcept;
    void updateShaperCoefficients (float amount) noexcept;
    float shape (float sample, float amount) noexcept;
    void saturateBlock (const float* input, float* output, int numSamples) const noexcept;
    /** Returns whether the shaper was steady: gains fixed for as long as nothing changes. */
    bool shapeBlock (float* samples, int numSamples) noexcept;

    DcBlocker dcBlockers[2];
    static constexpr float positiveGain = saturationGainPositive;
    static constexpr float negativeGain = saturationGainNegative;

    ShaperCoefficients shaper;

    GainRamp preGain, dryRamp, wetRamp, outputGain, boost, mix;

    SteadyShape steadyShape;

    /** What the last block left behind when it was settled: every gain ramp at its target and
        the shaper off or steady. Until something changes, the next block needs none of the
        checks; every change goes back to none.
    */
    enum class Settled
    {
        none,
        withoutShaper,
        withShaper
    };

    Settled settled = Settled::none;

    int scratchChannels = 1;
    int scratchCapacity = 256;
    juce::AudioBuffer<float> scratch { 1, 256 };

    float drive = -1.0f;
    float dryTarget = 1.0f;
    float preGainTarget = 1.0f;
    float character = -1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shaperAmount;
    float mixTarget = 1.0f;

    static constexpr float mixLevel = 0.625f;

    /** The output gain's target: unity, so a settled output gain applies nothing. Its ramp
        still moves from wherever the modulated path leaves it.
    */
    static constexpr float outputGainTarget = 1.0f;
};

} // namespace vn::Zorch2

#include "engine/dsp/DriveStage.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/FloatLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace vn::Zorch2
{

namespace
{
    constexpr float smallestNormal = std::numeric_limits<float>::min();

    bool isAudible (float amount) noexcept { return amount >= smallestNormal; }

    /** How far the shaped signal replaces the input: fully from an amount of 0.1 on. */
    float blendFor (float amount) noexcept { return juce::jlimit (0.0f, 1.0f, amount / 0.1f); }

    /** The asymmetric exponential shaper with its blend towards the input. */
    inline float shapeSample (float s,
                              float boostGain,
                              float level,
                              float blend,
                              float slopePositive,
                              float slopeNegative,
                              float normaliserPositive,
                              float normaliserNegative) noexcept
    {
        const auto boosted = s * boostGain;
        const auto negative = boosted < 0.0f; // -0 shapes to 0 either way
        const auto slope = negative ? slopeNegative : slopePositive;
        const auto normaliser = negative ? normaliserNegative : normaliserPositive;
        const auto magnitude = normaliser * (1.0f - fastMath::expOfNonPositive (-slope * std::abs (boosted)));
        const auto shaped = negative ? -magnitude : magnitude;
        return s + blend * (level * shaped - s);
    }

    inline float shapeSample (float s,
                              float boostGain,
                              float level,
                              float blend,
                              const DriveStage::ShaperCoefficients& c) noexcept
    {
        return shapeSample (s, boostGain, level, blend, c.slopePositive, c.slopeNegative, c.normaliserPositive,
                            c.normaliserNegative);
    }

// The sample loops below do most of the drive's work. Where the compiler can, it builds them
// for plain SSE2, AVX2 and AVX-512, and the first call picks the widest the processor runs.
// All give identical results (the build fuses no multiply-adds).
// Not in sanitizer builds: the loader runs the choosing function before the sanitizer's
// runtime is set up, and its instrumented code crashes there.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
# define ZORCH2_VECTOR_LOOP __attribute__ ((target_clones ("avx512f", "avx2", "default"), noinline))
#else
# define ZORCH2_VECTOR_LOOP
#endif

    /** The clipper's two passes on one sample. */
    forcedinline float clipTwice (float x, float positive, float negative) noexcept
    {
        return rationalTanh (rationalTanh (x, positive, negative), positive, negative);
    }

    /** output may be the input itself. */
    ZORCH2_VECTOR_LOOP void
        saturateTwice (const float* input, float* output, int numSamples, float positive, float negative) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = clipTwice (input[i], positive, negative);
    }

    /** The same on two channels in one pass over both, so that they share its set-up. The
        outputs are never the inputs: without a test for overlap the loop starts sooner.
    */
    ZORCH2_VECTOR_LOOP void saturateTwicePair (const float* __restrict leftInput,
                                               const float* __restrict rightInput,
                                               float* __restrict leftOutput,
                                               float* __restrict rightOutput,
                                               int numSamples,
                                               float positive,
                                               float negative) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            leftOutput[i] = clipTwice (leftInput[i], positive, negative);
            rightOutput[i] = clipTwice (rightInput[i], positive, negative);
        }
    }

    /** saturateTwicePair on each input times its channel's pre-gain, in the one pass. */
    ZORCH2_VECTOR_LOOP void saturateTwiceScaledPair (const float* __restrict leftInput,
                                                     const float* __restrict rightInput,
                                                     float* __restrict leftOutput,
                                                     float* __restrict rightOutput,
                                                     int numSamples,
                                                     float leftPreGain,
                                                     float rightPreGain,
                                                     float positive,
                                                     float negative) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            leftOutput[i] = clipTwice (leftInput[i] * leftPreGain, positive, negative);
            rightOutput[i] = clipTwice (rightInput[i] * rightPreGain, positive, negative);
        }
    }

    /** The same on the input times a pre-gain, in the one pass. */
    ZORCH2_VECTOR_LOOP void saturateTwiceScaled (const float* __restrict input,
                                                 float* __restrict output,
                                                 int numSamples,
                                                 float preGain,
                                                 float positive,
                                                 float negative) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = clipTwice (input[i] * preGain, positive, negative);
    }

    ZORCH2_VECTOR_LOOP void shapeSteadily (float* samples, int numSamples, DriveStage::SteadyShape shape) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = shapeSample (samples[i], shape.boostGain, shape.level, shape.blend, shape.slopePositive,
                                      shape.slopeNegative, shape.normaliserPositive, shape.normaliserNegative);
    }

    /** saturateTwiceScaled and then shapeSteadily on two channels, in one pass over both: the
        same values, with one loop's set-up for the four.
    */
    ZORCH2_VECTOR_LOOP void saturateAndShapeSteadilyPair (const float* __restrict leftInput,
                                                          const float* __restrict rightInput,
                                                          float* __restrict leftOutput,
                                                          float* __restrict rightOutput,
                                                          int numSamples,
                                                          float leftPreGain,
                                                          float rightPreGain,
                                                          const DriveStage::SteadyShape& leftShape,
                                                          const DriveStage::SteadyShape& rightShape,
                                                          float positive,
                                                          float negative) noexcept
    {
        const auto& l = leftShape;
        const auto& r = rightShape;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto left = clipTwice (leftInput[i] * leftPreGain, positive, negative);
            const auto right = clipTwice (rightInput[i] * rightPreGain, positive, negative);
            leftOutput[i] = shapeSample (left, l.boostGain, l.level, l.blend, l.slopePositive, l.slopeNegative,
                                         l.normaliserPositive, l.normaliserNegative);
            rightOutput[i] = shapeSample (right, r.boostGain, r.level, r.blend, r.slopePositive, r.slopeNegative,
                                          r.normaliserPositive, r.normaliserNegative);
        }
    }

    /** Pre-gain, three clipper passes, the shaper, then the output and wet gains. */
    ZORCH2_VECTOR_LOOP void clipAndShape (const float* __restrict input,
                                          const float* __restrict pre,
                                          const float* __restrict boost,
                                          const float* __restrict level,
                                          const float* __restrict blend,
                                          const float* __restrict slopePositive,
                                          const float* __restrict slopeNegative,
                                          const float* __restrict normaliserPositive,
                                          const float* __restrict normaliserNegative,
                                          const float* __restrict out,
                                          const float* __restrict wet,
                                          float* __restrict shaped,
                                          int length,
                                          float positive,
                                          float negative) noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            auto s =
                rationalTanh (rationalTanh (rationalTanh (pre[k] * input[k], positive, negative), positive, negative),
                              positive, negative);

            s = shapeSample (s, boost[k], level[k], blend[k], slopePositive[k], slopeNegative[k], normaliserPositive[k],
                             normaliserNegative[k]);

            shaped[k] = s * out[k] * wet[k];
        }
    }

    /** Each host sample's settings of the modulated path: pre-gain target and shaper amount
        from the drive, then the shaper's boost target, blend and coefficients from the amount.
    */
    ZORCH2_VECTOR_LOOP void computeHostSettings (const float* __restrict drives,
                                                 int count,
                                                 float characterCurve,
                                                 float* __restrict preTarget,
                                                 float* __restrict amount,
                                                 float* __restrict boostTarget,
                                                 float* __restrict blend,
                                                 float* __restrict slopePositive,
                                                 float* __restrict slopeNegative,
                                                 float* __restrict normaliserPositive,
                                                 float* __restrict normaliserNegative) noexcept
    {
        constexpr auto log2Of10 = 3.32192809f;

        for (int i = 0; i < count; ++i)
        {
            const auto drive = drives[i];
            const auto limited = drive < 0.0f ? 0.0f : (drive > 1.0f ? 1.0f : drive);
            const auto e = characterCurve * (0.8f * fastMath::pow (limited, 0.8f) + 0.2f);
            preTarget[i] = fastMath::exp2 (4.0f * drive);
            amount[i] = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
        }

        for (int i = 0; i < count; ++i)
        {
            const auto e = amount[i];
            boostTarget[i] = fastMath::exp2 (e * log2Of10);
            blend[i] = isAudible (e) ? blendFor (e) : 0.0f;

            const auto a = 9.8f * e + 0.2f;
            auto kP = a * (1.0f + 0.22f * e), kN = a * (1.0f - 0.22f * e);
            kP = kP < 0.05f ? 0.05f : (kP > 12.0f ? 12.0f : kP);
            kN = kN < 0.05f ? 0.05f : (kN > 12.0f ? 12.0f : kN);
            auto dP = 1.0f - fastMath::expOfNonPositive (-kP), dN = 1.0f - fastMath::expOfNonPositive (-kN);
            dP = dP > 1.0e-6f ? dP : 1.0e-6f;
            dN = dN > 1.0e-6f ? dN : 1.0e-6f;
            slopePositive[i] = kP;
            slopeNegative[i] = kN;
            normaliserPositive[i] = 1.0f / dP;
            normaliserNegative[i] = 1.0f / dN;
        }
    }

    /** samples = dryGain * samples + wetGain * wet, each gain applied only where it is not 1,
        as separate multiplications by the settled ramps would apply them.
    */
    template <bool scaleDry, bool scaleWet>
    void mixScaled (float* __restrict samples,
                    const float* __restrict wet,
                    float dryGain,
                    float wetGain,
                    int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto dry = samples[i];
            auto shaped = wet[i];

            if constexpr (scaleDry)
                dry *= dryGain;

            if constexpr (scaleWet)
                shaped *= wetGain;

            samples[i] = dry + shaped;
        }
    }

    /** wet is the stage's scratch, never the block. */
    forcedinline void
        mixSettled (float* samples, const float* wet, float dryGain, float wetGain, int numSamples) noexcept
    {
        if (dryGain != 1.0f)
        {
            if (wetGain != 1.0f)
                mixScaled<true, true> (samples, wet, dryGain, wetGain, numSamples);
            else
                mixScaled<true, false> (samples, wet, dryGain, wetGain, numSamples);
        }
        else
        {
            if (wetGain != 1.0f)
                mixScaled<false, true> (samples, wet, dryGain, wetGain, numSamples);
            else
                mixScaled<false, false> (samples, wet, dryGain, wetGain, numSamples);
        }
    }
} // namespace

//==============================================================================
void GainRamp::apply (GainRamp& ramp, float target, juce::AudioBuffer<float>& buffer, int n) noexcept
{
    // A cleared buffer stays cleared: only the ramp moves.
    if (buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared())
        apply (ramp, target, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    else
        apply (ramp, target, nullptr, 0, n);
}

void GainRamp::apply (GainRamp& ramp, float target, float* const* channels, int numChannels, int n) noexcept
{
    const auto length = ramp.length;
    const auto g0 = ramp.current;
    const auto canMultiply = numChannels > 0;

    // Plain loops: the same products as juce::FloatVectorOperations::multiply, without its
    // per-call set-up, which outweighs a short block.
    const auto multiply = [] (float* samples, float gain, int count) noexcept {
        for (int i = 0; i < count; ++i)
            samples[i] *= gain;
    };

    // Settled, as a ramp is most of the time: a plain gain, or nothing at unity.
    if (g0 == target)
    {
        // Signed zeros compare equal: multiply by the one each path below would use.
        const auto gain = length > n ? g0 : target;

        if (canMultiply && gain != 1.0f && n >= 1)
            for (int channel = 0; channel < numChannels; ++channel)
                multiply (channels[channel], gain, n);

        ramp.current = target;
        return;
    }

    if (length > n)
    {
        const auto g1 = g0 + (target - g0) * (float) n / (float) length;

        if (canMultiply && n >= 1)
        {
            const auto increment = (g1 - g0) / (float) n;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto* samples = channels[channel];

                if (g0 == g1)
                {
                    if (g0 != 1.0f)
                        multiply (samples, g0, n);
                }
                else
                {
                    for (int i = 0; i < n; ++i)
                        samples[i] *= g0 + (float) i * increment;
                }
            }
        }

        ramp.current = std::abs (g0 - target) <= 1.0e-5f ? target : g1;
        return;
    }

    if (canMultiply)
    {
        const auto increment = (target - g0) / (float) length;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = channels[channel];
            auto i = 0;

            if (g0 != target)
                for (; i < length; ++i)
                    samples[i] *= g0 + (float) i * increment;

            if (target != 1.0f)
                multiply (samples + i, target, n - i);
        }
    }

    ramp.current = target;
}

//==============================================================================
void DriveStage::DcBlocker::prepare (double rate) noexcept
{
    if (rate > 0.0)
    {
        const auto corner = juce::jlimit (0.1, 20.0, cutoff);
        coefficient =
            (float) juce::jlimit (1.0e-9, 0.9999999, std::exp (-juce::MathConstants<double>::twoPi * corner / rate));
    }

    previousInput = 0.0f;
    previousOutput = 0.0f;
}

//==============================================================================
DriveStage::DriveStage()
{
    scratch.clear();
    setDrive (0.0f);
    preGainTarget = std::exp2 (4.0f * drive);
}

float DriveStage::computeShaperAmount (float newDrive, float newCharacter) noexcept
{
    const auto c = juce::jlimit (0.0f, 1.0f, newCharacter);
    const auto d = juce::jlimit (0.0f, 1.0f, newDrive);
    return juce::jlimit (0.0f, 1.0f, std::pow (c, 0.85f) * (0.8f * std::pow (d, 0.8f) + 0.2f));
}

DriveStage::ShaperCoefficients DriveStage::computeShaperCoefficients (float amount) noexcept
{
    ShaperCoefficients result;
    result.amount = amount;

    const auto e = juce::jlimit (0.0f, 1.0f, amount);
    result.boostTarget = std::pow (10.0f, e);

    const auto a = 9.8f * e + 0.2f;
    result.slopePositive = juce::jlimit (0.05f, 12.0f, a * (1.0f + 0.22f * e));
    result.slopeNegative = juce::jlimit (0.05f, 12.0f, a * (1.0f - 0.22f * e));

    const auto range = [] (float slope) {
        const auto d = 1.0f - std::exp (-slope);
        return d > 1.0e-6f ? d : 1.0e-6f;
    };

    result.rangePositive = range (result.slopePositive);
    result.rangeNegative = range (result.slopeNegative);
    result.normaliserPositive = 1.0f / result.rangePositive;
    result.normaliserNegative = 1.0f / result.rangeNegative;
    return result;
}

void DriveStage::updateShaperCoefficients (float amount) noexcept
{
    // The amount is steady most of the time: recomputing only when it moves gives the same
    // values as computing them for every sample.
    if (amount != shaper.amount)
        shaper = computeShaperCoefficients (amount);

    mixTarget = mixLevel;
}

void DriveStage::updateShaperTarget() noexcept
{
    const auto e = computeShaperAmount (drive, character);

    if (! approxEqual (e, shaperAmount.getTargetValue()))
        shaperAmount.setTargetValue (e);
}

void DriveStage::changeDrive (float newDrive) noexcept
{
    if (approxEqual (newDrive, drive))
        return;

    drive = newDrive;
    settled = Settled::none;
    dryTarget = 1.0f - drive;
    preGainTarget = std::exp2 (4.0f * drive);
    updateShaperTarget();
}

void DriveStage::changeCharacter (float newCharacter) noexcept
{
    if (approxEqual (newCharacter, character))
        return;

    character = newCharacter;
    settled = Settled::none;
    updateShaperTarget();
}

void DriveStage::prepare (double rate, int maximumBlockSize)
{
    settled = Settled::none;

    for (auto& blocker : dcBlockers)
        blocker.prepare (rate);

    shaperAmount.reset (rate, 0.01);
    shaperAmount.setCurrentAndTargetValue (computeShaperAmount (drive, character));
    updateShaperCoefficients (shaperAmount.getTargetValue());

    // Sized for the largest oversampling factor, so that no choice grows it while playing.
    const auto wanted = juce::jmax (1, maximumBlockSize) * maximumOversamplingFactor;

    if (scratchChannels != 1 || scratchCapacity < wanted)
    {
        scratchChannels = 1;
        scratchCapacity = wanted;

        if (scratch.getNumChannels() != 1 || scratch.getNumSamples() != wanted)
            scratch.setSize (1, wanted);

        if (! scratch.hasBeenCleared())
            scratch.clear();
    }
}

void DriveStage::reset() noexcept
{
    settled = Settled::none;
    scratch.clear();

    for (auto& blocker : dcBlockers)
    {
        blocker.previousInput = 0.0f;
        blocker.previousOutput = 0.0f;
    }

    shaperAmount.setCurrentAndTargetValue (shaperAmount.getTargetValue());
}

//==============================================================================
float DriveStage::shape (float sample, float amount) noexcept
{
    updateShaperCoefficients (amount);

    const auto boostGain = boost.step (shaper.boostTarget);
    const auto level = mix.step (mixLevel);
    return shapeSample (sample, boostGain, level, blendFor (amount), shaper);
}

void DriveStage::saturateBlock (const float* input, float* output, int numSamples) const noexcept
{
    saturateTwice (input, output, numSamples, positiveGain, negativeGain);
}

bool DriveStage::shapeBlock (float* samples, int numSamples) noexcept
{
    // With the amount and both shaper ramps at rest each sample is shaped on its own, which
    // lets the loop run on vectors. Otherwise the ramps move sample by sample.
    if (! shaperAmount.isSmoothing())
    {
        const auto e = shaperAmount.getTargetValue();

        // After one steady block boost and mix stay where that block left them, as long as the
        // amount stays: its gains hold, and the steadiness tests need not run again.
        if (e == steadyShape.amount && e == shaper.amount && boost.current == steadyShape.boostGain
            && mix.current == steadyShape.level)
        {
            shapeSteadily (samples, numSamples, steadyShape);
            return true;
        }

        updateShaperCoefficients (e);

        if (boost.isSteadyAt (shaper.boostTarget) && mix.isSteadyAt (mixLevel))
        {
            const auto boostGain = boost.step (shaper.boostTarget);
            const auto level = mix.step (mixLevel);
            steadyShape = { e,
                            boostGain,
                            level,
                            blendFor (e),
                            shaper.slopePositive,
                            shaper.slopeNegative,
                            shaper.normaliserPositive,
                            shaper.normaliserNegative };

            shapeSteadily (samples, numSamples, steadyShape);
            return true;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto e = shaperAmount.getNextValue();

        if (isAudible (e))
            samples[i] = shape (samples[i], e);
    }

    return false;
}

void DriveStage::growScratch (int numSamples)
{
    // Only a block longer than the prepared maximum gets here.
    scratchCapacity = 2 * numSamples;
    scratch.setSize (scratchChannels, scratchCapacity);
}

void DriveStage::processRamped (float* samples, int numSamples) noexcept
{
    settled = Settled::none;

    // Raw pointers and plain loops: a short block cannot carry per-call set-up.
    auto* wet = scratch.getWritePointer (0);
    float* const work[] = { wet };
    float* const dry[] = { samples };

    std::copy (samples, samples + std::max (0, numSamples), wet);

    GainRamp::apply (preGain, preGainTarget, work, 1, numSamples);
    saturateBlock (wet, wet, numSamples);

    // While the amount sits at 0 every sample would skip the shaper: skip the loop instead.
    if (shaperAmount.isSmoothing() || isAudible (shaperAmount.getTargetValue()))
        shapeBlock (wet, numSamples);

    GainRamp::apply (outputGain, outputGainTarget, work, 1, numSamples);

    auto blocker = dcBlockers[0];
    for (int i = 0; i < numSamples; ++i)
        wet[i] = blocker.process (wet[i]);
    dcBlockers[0] = blocker;

    GainRamp::apply (dryRamp, dryTarget, dry, 1, numSamples);
    GainRamp::apply (wetRamp, drive, work, 1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[i] += wet[i];
}

void DriveStage::processSettled (float* samples, int numSamples) noexcept
{
    // The block path with every gain ramp at rest: each ramp is one gain, applied where the
    // ramp would apply it, and the dry and wet gains and the sum share one loop. Even at drive 0
    // the wet path runs, as the DC blocker must go on from it when the drive comes back.
    const auto settle = [numSamples] (GainRamp& ramp, float target) noexcept {
        // Signed zeros compare equal: the gain GainRamp::apply would use.
        const auto gain = ramp.length > numSamples ? ramp.current : target;
        ramp.current = target;
        return gain;
    };

    const auto pre = settle (preGain, preGainTarget);
    const auto out = settle (outputGain, outputGainTarget);
    const auto dryGain = settle (dryRamp, dryTarget);
    const auto wetGain = settle (wetRamp, drive);

    if (numSamples <= 0)
        return;

    auto* wet = scratch.getWritePointer (0);

    if (pre != 1.0f)
        saturateTwiceScaled (samples, wet, numSamples, pre, positiveGain, negativeGain);
    else
        saturateBlock (samples, wet, numSamples);

    // The ramps are at their targets now: with the shaper off or steady, the next block can
    // take the settled path without looking again.
    if (shaperAmount.isSmoothing() || isAudible (shaperAmount.getTargetValue()))
        settled = shapeBlock (wet, numSamples) ? Settled::withShaper : Settled::none;
    else
        settled = Settled::withoutShaper;

    if (out != 1.0f)
        for (int i = 0; i < numSamples; ++i)
            wet[i] *= out;

    auto blocker = dcBlockers[0];
    for (int i = 0; i < numSamples; ++i)
        wet[i] = blocker.process (wet[i]);

    mixSettled (samples, wet, dryGain, wetGain, numSamples);
    dcBlockers[0] = blocker;
}

void DriveStage::processConstantEach (DriveStage& left, DriveStage& right, float* const* samples, int numSamples)
{
    left.processConstant (samples[0], numSamples);
    right.processConstant (samples[1], numSamples);
}

void DriveStage::processSettledPair (DriveStage& left,
                                     DriveStage& right,
                                     float* const* samples,
                                     int numSamples) noexcept
{
    // Both stages are as their last block left them: every gain ramp sits exactly on its
    // target, which is then the gain, and the shaper is off or keeps its steady gains.
    if (numSamples <= 0)
        return;

    float* wet[] = { left.scratch.getWritePointer (0), right.scratch.getWritePointer (0) };
    DriveStage* stages[] = { &left, &right };

    // Both channels in one call where they take the same path. A pre-gain of 1 gives back each
    // sample (a signalling NaN turns quiet, as the clipper's own product turns it), so a pair
    // with a pre-gain needs no path without it; a plain bit crusher's set-up has neither.
    if (left.settled == Settled::withoutShaper && right.settled == Settled::withoutShaper)
    {
        if (left.preGainTarget == 1.0f && right.preGainTarget == 1.0f)
            saturateTwicePair (samples[0], samples[1], wet[0], wet[1], numSamples, positiveGain, negativeGain);
        else
            saturateTwiceScaledPair (samples[0], samples[1], wet[0], wet[1], numSamples, left.preGainTarget,
                                     right.preGainTarget, positiveGain, negativeGain);
    }
    else if (left.settled == Settled::withShaper && right.settled == Settled::withShaper)
    {
        saturateAndShapeSteadilyPair (samples[0], samples[1], wet[0], wet[1], numSamples, left.preGainTarget,
                                      right.preGainTarget, left.steadyShape, right.steadyShape, positiveGain,
                                      negativeGain);
    }
    else
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto& stage = *stages[c];

            if (const auto pre = stage.preGainTarget; pre != 1.0f)
                saturateTwiceScaled (samples[c], wet[c], numSamples, pre, positiveGain, negativeGain);
            else
                saturateTwice (samples[c], wet[c], numSamples, positiveGain, negativeGain);

            if (stage.settled == Settled::withShaper)
                shapeSteadily (wet[c], numSamples, stage.steadyShape);
        }
    }

    // The output gain sits at unity here (its target never moves): nothing to apply.
    static_assert (outputGainTarget == 1.0f);

    // The DC blockers of both channels run side by side in the lanes of one vector, two
    // samples per step, and the dry and wet gains and the sum follow in the same step. Each
    // lane does what one channel's blocker and mix do, in the same order. A gain of 1 is
    // applied too: it gives back every value, as leaving it out does.
    auto& leftBlocker = left.dcBlockers[0];
    auto& rightBlocker = right.dcBlockers[0];
    auto previousInput = FloatLanes::of (leftBlocker.previousInput, rightBlocker.previousInput, 0.0f, 0.0f);
    auto previousOutput = FloatLanes::of (leftBlocker.previousOutput, rightBlocker.previousOutput, 0.0f, 0.0f);
    const auto coefficient = FloatLanes::of (leftBlocker.coefficient, rightBlocker.coefficient, leftBlocker.coefficient,
                                             rightBlocker.coefficient);
    const auto dryGain = FloatLanes::of (left.dryTarget, right.dryTarget, left.dryTarget, right.dryTarget);
    const auto wetGain = FloatLanes::of (left.drive, right.drive, left.drive, right.drive);
    auto* leftSamples = samples[0];
    auto* rightSamples = samples[1];
    int i = 0;

    // Lanes: left and right of sample i, then of sample i + 1.
    for (; i + 2 <= numSamples; i += 2)
    {
        const auto input = FloatLanes::interleavedPairs (wet[0] + i, wet[1] + i);
        const auto nextInput = FloatLanes::highHalf (input);
        const auto output = input - previousInput + coefficient * previousOutput;
        const auto nextOutput = nextInput - input + coefficient * output;
        previousInput = nextInput;
        previousOutput = nextOutput;

        const auto dry = FloatLanes::interleavedPairs (leftSamples + i, rightSamples + i);
        const auto shaped = FloatLanes::lowHalves (output, nextOutput);
        (dry * dryGain + shaped * wetGain).storeDeinterleavedPairs (leftSamples + i, rightSamples + i);
    }

    if (i < numSamples)
    {
        const auto input = FloatLanes::of (wet[0][i], wet[1][i], 0.0f, 0.0f);
        const auto output = input - previousInput + coefficient * previousOutput;
        previousInput = input;
        previousOutput = output;

        const auto mixed = FloatLanes::of (leftSamples[i], rightSamples[i], 0.0f, 0.0f) * dryGain + output * wetGain;
        leftSamples[i] = mixed.first();
        rightSamples[i] = mixed.second();
    }

    leftBlocker.previousInput = previousInput.first();
    rightBlocker.previousInput = previousInput.second();
    leftBlocker.previousOutput = previousOutput.first();
    rightBlocker.previousOutput = previousOutput.second();
}

void DriveStage::processModulated (float* samples, const float* driveFactors, int numHostSamples, int factor) noexcept
{
    DriveStage* stages[] = { this };
    float* channels[] = { samples };
    const float* drives[] = { driveFactors };
    processModulatedStages<1> (stages, channels, drives, numHostSamples, factor);
}

void DriveStage::processModulatedPair (DriveStage& left,
                                       DriveStage& right,
                                       float* const* samples,
                                       const float* const* driveFactors,
                                       int numHostSamples,
                                       int factor) noexcept
{
    DriveStage* stages[] = { &left, &right };
    processModulatedStages<2> (stages, samples, driveFactors, numHostSamples, factor);
}

template <int numStages>
void DriveStage::processModulatedStages (DriveStage* const* stages,
                                         float* const* samples,
                                         const float* const* driveFactors,
                                         int numHostSamples,
                                         int factor) noexcept
{
    // The usual factors get loops whose inner counts are known when compiling.
    switch (factor)
    {
        case 1:
            runModulated<numStages, 1> (stages, samples, driveFactors, numHostSamples, factor);
            break;
        case 2:
            runModulated<numStages, 2> (stages, samples, driveFactors, numHostSamples, factor);
            break;
        case 4:
            runModulated<numStages, 4> (stages, samples, driveFactors, numHostSamples, factor);
            break;
        case 8:
            runModulated<numStages, 8> (stages, samples, driveFactors, numHostSamples, factor);
            break;
        default:
            runModulated<numStages, 0> (stages, samples, driveFactors, numHostSamples, factor);
            break;
    }
}

template <int numStages, int fixedFactor>
void DriveStage::runModulated (DriveStage* const* stages,
                               float* const* samples,
                               const float* const* driveFactors,
                               int numHostSamples,
                               int runtimeFactor) noexcept
{
    // Work goes in chunks of oversampled samples. The settings of each host sample are
    // worked out for the whole chunk on vectors; the ramps then step serially, the clipper and
    // shaper run on vectors again, and the DC blocker runs serially. The DC blocker of a chunk
    // runs in the same loop as the ramps of the next one, both channels together, so that
    // all these serial dependency chains overlap.
    constexpr int chunk = modulatedChunk;
    constexpr auto stageCount = static_cast<size_t> (numStages);
    const auto factor = fixedFactor > 0 ? fixedFactor : juce::jlimit (1, chunk, runtimeFactor);
    const auto hostSamplesPerChunk = chunk / factor;

    struct HostSettings
    {
        float preTarget[chunk], amount[chunk], boostTarget[chunk], blend[chunk];
        float slopePositive[chunk], slopeNegative[chunk], normaliserPositive[chunk], normaliserNegative[chunk];
    };

    struct SampleWork
    {
        float pre[chunk], out[chunk], wet[chunk], dry[chunk], boost[chunk], level[chunk], blend[chunk];
        float slopePositive[chunk], slopeNegative[chunk], normaliserPositive[chunk], normaliserNegative[chunk];
        float shaped[chunk];
    };

    HostSettings host[stageCount];
    SampleWork work[2][stageCount]; // this chunk's, and the previous one's until it is DC-blocked
    float characterCurve[stageCount];

    // Local copies keep the serial state in registers.
    GainRamp pre[stageCount], out[stageCount], wet[stageCount], dry[stageCount], boost[stageCount], mix[stageCount];
    DcBlocker blockers[stageCount];

    for (int c = 0; c < numStages; ++c)
    {
        const auto& stage = *stages[c];
        characterCurve[c] = std::pow (juce::jlimit (0.0f, 1.0f, stage.character), 0.85f);
        pre[c] = stage.preGain;
        out[c] = stage.outputGain;
        wet[c] = stage.wetRamp;
        dry[c] = stage.dryRamp;
        boost[c] = stage.boost;
        mix[c] = stage.mix;
        blockers[c] = stage.dcBlockers[0];
    }

    // The lengths are powers of two: multiplying by the reciprocal is exact.
    const auto inverse = 1.0f / (float) pre[0].length;
    const auto blockDc = [&] (const SampleWork* previous, int previousFirst, int from, int to) {
        for (int k = from; k < to; ++k)
        {
            for (int c = 0; c < numStages; ++c)
            {
                auto& x = samples[c][previousFirst * factor + k];
                x = blockers[c].process (previous[c].shaped[k]) + x * previous[c].dry[k];
            }
        }
    };

    int previousFirst = 0, previousLength = 0, current = 0;

    for (int first = 0; first < numHostSamples; first += hostSamplesPerChunk)
    {
        const auto count = juce::jmin (hostSamplesPerChunk, numHostSamples - first);
        const auto length = count * factor;
        auto* w = work[current];
        const auto* previous = work[1 - current];

        for (int c = 0; c < numStages; ++c)
        {
            auto& h = host[c];
            computeHostSettings (driveFactors[c] + first, count, characterCurve[c], h.preTarget, h.amount,
                                 h.boostTarget, h.blend, h.slopePositive, h.slopeNegative, h.normaliserPositive,
                                 h.normaliserNegative);
        }

        // The output and mix ramps have fixed targets and are at rest soon after the start;
        // resting, they stay put and need no stepping. A zero blend makes the shaper's boost
        // and mix irrelevant, so while the shaper rests its boost ramp is stepped towards its
        // own value, which leaves it unchanged like not stepping it.
        auto atRest = true;
        for (int c = 0; c < numStages; ++c)
            atRest = atRest && out[c].current == 1.0f && mix[c].current == mixLevel;

        if (atRest)
        {
            for (int c = 0; c < numStages; ++c)
            {
                std::fill_n (w[c].out, length, 1.0f);
                std::fill_n (w[c].level, length, mixLevel);
            }

            // The four moving ramps of a channel step side by side in the lanes of one vector:
            // pre-gain, wet, dry, boost. Each lane rounds as GainRamp::step does.
            alignas (16) float rows[stageCount][chunk][4];
            FloatLanes ramps[stageCount];

            for (int c = 0; c < numStages; ++c)
                ramps[c] = FloatLanes::of (pre[c].current, wet[c].current, dry[c].current, boost[c].current);

            const auto inverseLanes = FloatLanes::all (inverse);
            const auto snapDistance = FloatLanes::all (1.0e-5f);
            const auto zero = FloatLanes::all (0.0f);

            const auto stepRamps = [&] (auto withPreviousChunk) {
                for (int i = 0; i < count; ++i)
                {
                    FloatLanes targets[stageCount];

                    for (int c = 0; c < numStages; ++c)
                    {
                        const auto d = driveFactors[c][first + i];
                        const auto shaping = isAudible (host[c].amount[i]);
                        const auto moving =
                            FloatLanes::whereBelow (FloatLanes::of (-1.0f, -1.0f, -1.0f, shaping ? -1.0f : 1.0f), zero);
                        targets[c] = FloatLanes::select (
                            moving, FloatLanes::of (host[c].preTarget[i], d, 1.0f - d, host[c].boostTarget[i]),
                            ramps[c]);
                    }

                    for (int k = i * factor; k < (i + 1) * factor; ++k)
                    {
                        for (int c = 0; c < numStages; ++c)
                        {
                            const auto distance = targets[c] - ramps[c];
                            const auto stepped = ramps[c] + distance * inverseLanes;
                            const auto snapped = FloatLanes::whereBelow (FloatLanes::absolute (distance), snapDistance);

                            // Snapping to the target changes a lane only where it is not there
                            // already, which is rare: keep it off the serial chain.
                            if (FloatLanes::any (
                                    FloatLanes::both (snapped, FloatLanes::whereDifferent (distance, zero))))
                                ramps[c] = FloatLanes::select (snapped, targets[c], stepped);
                            else
                                ramps[c] = stepped;

                            ramps[c].storeAligned (rows[c][k]);
                        }

                        if constexpr (decltype (withPreviousChunk)::value)
                            blockDc (previous, previousFirst, k, k + 1);
                    }
                }
            };

            if (previousLength > 0)
            {
                stepRamps (std::true_type {});
                blockDc (previous, previousFirst, length, previousLength);
            }
            else
            {
                stepRamps (std::false_type {});
            }

            // Lanes back into one array per ramp.
            for (int c = 0; c < numStages; ++c)
            {
                auto& sw = w[c];
                auto k = 0;

                for (; k + 4 <= length; k += 4)
                {
                    auto a = FloatLanes::loadAligned (rows[c][k]);
                    auto b = FloatLanes::loadAligned (rows[c][k + 1]);
                    auto e = FloatLanes::loadAligned (rows[c][k + 2]);
                    auto f = FloatLanes::loadAligned (rows[c][k + 3]);
                    FloatLanes::transpose (a, b, e, f);
                    a.storeUnaligned (sw.pre + k);
                    b.storeUnaligned (sw.wet + k);
                    e.storeUnaligned (sw.dry + k);
                    f.storeUnaligned (sw.boost + k);
                }

                for (; k < length; ++k)
                {
                    sw.pre[k] = rows[c][k][0];
                    sw.wet[k] = rows[c][k][1];
                    sw.dry[k] = rows[c][k][2];
                    sw.boost[k] = rows[c][k][3];
                }

                pre[c].current = ramps[c].first();
                wet[c].current = ramps[c].second();
                dry[c].current = ramps[c].third();
                boost[c].current = ramps[c].fourth();
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                for (int k = i * factor; k < (i + 1) * factor; ++k)
                {
                    for (int c = 0; c < numStages; ++c)
                    {
                        const auto& h = host[c];
                        auto& sw = w[c];
                        const auto d = driveFactors[c][first + i];
                        const auto shaping = isAudible (h.amount[i]);

                        sw.pre[k] = pre[c].step (h.preTarget[i], inverse);
                        sw.out[k] = out[c].step (1.0f, inverse);
                        sw.wet[k] = wet[c].step (d, inverse);
                        sw.dry[k] = dry[c].step (1.0f - d, inverse);

                        // A zero blend leaves the clipped sample as it is; the shaper's ramps rest.
                        sw.boost[k] = shaping ? boost[c].step (h.boostTarget[i], inverse) : 1.0f;
                        sw.level[k] = shaping ? mix[c].step (mixLevel, inverse) : 0.0f;
                    }
                }
            }

            blockDc (previous, previousFirst, 0, previousLength);
        }

        // Each host sample's shaper settings, spread over its oversampled samples.
        for (int c = 0; c < numStages; ++c)
        {
            const auto& h = host[c];
            auto& sw = w[c];

            for (int i = 0; i < count; ++i)
            {
                for (int j = 0; j < factor; ++j)
                {
                    const auto k = i * factor + j;
                    sw.blend[k] = h.blend[i];
                    sw.slopePositive[k] = h.slopePositive[i];
                    sw.slopeNegative[k] = h.slopeNegative[i];
                    sw.normaliserPositive[k] = h.normaliserPositive[i];
                    sw.normaliserNegative[k] = h.normaliserNegative[i];
                }
            }
        }

        for (int c = 0; c < numStages; ++c)
        {
            const auto& stage = *stages[c];
            auto& sw = w[c];
            clipAndShape (samples[c] + first * factor, sw.pre, sw.boost, sw.level, sw.blend, sw.slopePositive,
                          sw.slopeNegative, sw.normaliserPositive, sw.normaliserNegative, sw.out, sw.wet, sw.shaped,
                          length, stage.positiveGain, stage.negativeGain);
        }

        previousFirst = first;
        previousLength = length;
        current = 1 - current;
    }

    blockDc (work[1 - current], previousFirst, 0, previousLength);

    for (int c = 0; c < numStages; ++c)
    {
        auto& stage = *stages[c];
        stage.settled = Settled::none;
        stage.preGain = pre[c];
        stage.outputGain = out[c];
        stage.wetRamp = wet[c];
        stage.dryRamp = dry[c];
        stage.boost = boost[c];
        stage.mix = mix[c];
        stage.dcBlockers[0] = blockers[c];
    }

    // What the last host sample asked for stays, as the block-constant path expects.
    for (int c = 0; c < numStages; ++c)
    {
        if (numHostSamples < 1)
            continue;

        auto& stage = *stages[c];
        const auto d = driveFactors[c][numHostSamples - 1];
        const auto lastChunkIndex = (numHostSamples - 1) % hostSamplesPerChunk;
        stage.drive = d;
        stage.dryTarget = 1.0f - d;
        stage.preGainTarget = host[c].preTarget[lastChunkIndex];
        stage.shaperAmount.setCurrentAndTargetValue (host[c].amount[lastChunkIndex]);

        if (isAudible (host[c].amount[lastChunkIndex]))
            stage.updateShaperCoefficients (host[c].amount[lastChunkIndex]);
    }
}

template void
    DriveStage::processModulatedStages<1> (DriveStage* const*, float* const*, const float* const*, int, int) noexcept;
template void
    DriveStage::processModulatedStages<2> (DriveStage* const*, float* const*, const float* const*, int, int) noexcept;

} // namespace vn::Zorch2

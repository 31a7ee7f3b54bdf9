#include "engine/dsp/DriveStage.h"

#include "core/ApproxEqual.h"

#include <cmath>
#include <limits>

namespace vn::Zorch2
{

namespace
{
    constexpr float smallestNormal = std::numeric_limits<float>::min();

    bool isAudible (float amount) noexcept { return amount >= smallestNormal; }
} // namespace

//==============================================================================
void GainRamp::apply (GainRamp& ramp, float target, juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto length = ramp.length;
    const auto g0 = ramp.current;
    const auto canMultiply = buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared();

    if (length > n)
    {
        const auto g1 = g0 + (target - g0) * (float) n / (float) length;

        if (canMultiply && n >= 1)
        {
            const auto increment = (g1 - g0) / (float) n;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                auto* samples = buffer.getWritePointer (channel);

                if (g0 == g1)
                {
                    if (g0 != 1.0f)
                        juce::FloatVectorOperations::multiply (samples, g0, n);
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

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            auto i = 0;

            if (g0 != target)
                for (; i < length; ++i)
                    samples[i] *= g0 + (float) i * increment;

            if (target != 1.0f)
                juce::FloatVectorOperations::multiply (samples + i, target, n - i);
        }
    }

    ramp.current = target;
}

//==============================================================================
void DriveStage::DcBlocker::prepare (double rate) noexcept
{
    sampleRate = rate;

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
    outputGainTarget = 1.0f;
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

void DriveStage::setDrive (float newDrive) noexcept
{
    if (approxEqual (newDrive, drive))
        return;

    drive = newDrive;
    dryTarget = 1.0f - drive;
    preGainTarget = std::exp2 (4.0f * drive);
    outputGainTarget = 1.0f;
    updateShaperTarget();
}

void DriveStage::setCharacter (float newCharacter) noexcept
{
    newCharacter = juce::jlimit (0.0f, 1.0f, newCharacter);

    if (approxEqual (newCharacter, character))
        return;

    character = newCharacter;
    updateShaperTarget();
}

void DriveStage::prepare (double rate, int maximumBlockSize)
{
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

    const auto boosted = sample * boost.step (shaper.boostTarget);
    const auto negative = std::signbit (boosted);
    const auto slope = negative ? shaper.slopeNegative : shaper.slopePositive;
    const auto normaliser = negative ? shaper.normaliserNegative : shaper.normaliserPositive;
    const auto magnitude = normaliser * (1.0f - std::exp (-slope * std::abs (boosted)));
    const auto shaped = negative ? -magnitude : magnitude;
    const auto level = mix.step (mixLevel);
    const auto blend = juce::jlimit (0.0f, 1.0f, amount / 0.1f);

    return sample + blend * (level * shaped - sample);
}

void DriveStage::saturateBlock (float* samples, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = rationalTanh (rationalTanh (samples[i], positiveGain, negativeGain), positiveGain, negativeGain);
}

void DriveStage::processConstant (float* samples, int numSamples)
{
    if (scratchCapacity < numSamples)
    {
        // Only a block longer than the prepared maximum gets here.
        scratchCapacity = 2 * numSamples;
        scratch.setSize (scratchChannels, scratchCapacity);
    }

    float* scratchPointers[] = { scratch.getWritePointer (0) };
    juce::AudioBuffer<float> work (scratchPointers, 1, numSamples);
    auto* wet = scratchPointers[0];

    if (numSamples >= 1)
        juce::FloatVectorOperations::copy (wet, samples, numSamples);

    GainRamp::apply (preGain, preGainTarget, work, numSamples);
    saturateBlock (wet, numSamples);

    // While the amount sits at 0 every sample would skip the shaper: skip the loop instead.
    if (shaperAmount.isSmoothing() || isAudible (shaperAmount.getTargetValue()))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto e = shaperAmount.getNextValue();

            if (isAudible (e))
                wet[i] = shape (wet[i], e);
        }
    }

    GainRamp::apply (outputGain, outputGainTarget, work, numSamples);

    auto& blocker = dcBlockers[0];
    for (int i = 0; i < numSamples; ++i)
        wet[i] = blocker.process (wet[i]);

    float* dryPointers[] = { samples };
    juce::AudioBuffer<float> dry (dryPointers, 1, numSamples);
    GainRamp::apply (dryRamp, dryTarget, dry, numSamples);

    GainRamp::apply (wetRamp, drive, work, numSamples);
    juce::FloatVectorOperations::add (samples, wet, numSamples);
}

void DriveStage::processModulated (float* samples, const float* driveFactors, int numHostSamples, int factor) noexcept
{
    auto& blocker = dcBlockers[0];

    for (int i = 0; i < numHostSamples; ++i)
    {
        const auto d = driveFactors[i];
        drive = d;
        dryTarget = 1.0f - d;
        preGainTarget = std::exp2 (4.0f * d);
        outputGainTarget = 1.0f;
        shaperAmount.setCurrentAndTargetValue (computeShaperAmount (d, character));

        for (int k = 0; k < factor; ++k)
        {
            auto& x = samples[i * factor + k];

            auto s = preGain.step (preGainTarget) * x;
            s = rationalTanh (rationalTanh (rationalTanh (s, positiveGain, negativeGain), positiveGain, negativeGain),
                              positiveGain, negativeGain);

            const auto e = shaperAmount.getNextValue();
            if (isAudible (e))
                s = shape (s, e);

            s = s * outputGain.step (outputGainTarget) * wetRamp.step (d);
            x = blocker.process (s) + x * dryRamp.step (dryTarget);
        }
    }
}

} // namespace vn::Zorch2

/*
 * Drives and bit-crushes a block in place and manages the oversamplers and buffer lengths this
 * needs. prepare comes first, then prepareBlock before the stages of each block, since the stages
 * clip their work to the lengths it sets. Drive turns modulation into a drive value per host
 * sample, while crush turns it into a quantiser step, cached for a whole block when nothing varies
 * within it. Both fall back to cheaper block-constant loops when modulation has no effect. The
 * settings are plain public members that the stages read directly.
 */
#include "engine/dsp/CrushEngine.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/BitCrusher.h"
#include "engine/dsp/FloatLanes.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace vn::Zorch2
{

namespace
{
    /** x in every lane of the type a per-sample function runs on. */
    template <typename Value>
    Value spread (float x) noexcept
    {
        // The test is made at compile time, so one lambda can serve both the lanes and the
        // leftover single samples.
        if constexpr (std::is_same_v<Value, float>)
            return x;
        else
            return FloatLanes::all (x);
    }

    /** destination[i] = function (source[i]), four samples at a time in lanes, then one at a
        time: a short block needs no overlap test or alignment set-up per call. The lanes do
        the scalar operations, so every sample comes out the same either way.
    */
    template <typename Function>
    void mapSamples (const float* source, float* destination, int numSamples, Function function) noexcept
    {
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
            function (FloatLanes::loadUnaligned (source + i)).storeUnaligned (destination + i);

        for (; i < numSamples; ++i)
            destination[i] = function (source[i]);
    }

    /** gains[c][i] = 1 - modulation[c][i] * depth, or only the first sample set to 1 when there
        is no modulation. Returns whether the per-sample values were written.
    */
    bool writeModulationGains (juce::AudioBuffer<float>& gains,
                               const float* const* modulation,
                               float depth,
                               int numChannels,
                               int numSamples) noexcept
    {
        // Without modulation just the first sample is written, so a caller that gets false back
        // must not read further into the gains.
        if (approxEqual (depth, 0.0f) || modulation == nullptr)
        {
            if (gains.getNumSamples() > 0)
                for (int channel = 0; channel < numChannels; ++channel)
                    gains.setSample (channel, 0, 1.0f);

            return false;
        }

        for (int channel = 0; channel < numChannels; ++channel)
            mapSamples (modulation[channel], gains.getWritePointer (channel), numSamples, [depth] (auto x) {
                using Value = decltype (x);
                return spread<Value> (1.0f) - x * spread<Value> (depth);
            });

        return true;
    }

    /** Whether a modulation source and depth modulate at all. */
    bool isModulated (const float* const* modulation, float depth) noexcept
    {
        return modulation != nullptr && ! isNearlyZero (depth);
    }

    /** The gain of writeModulationGains at one sample: 1 - modulation * depth when modulated. */
    float modulationGain (const float* const* modulation, float depth, bool modulated, int channel, int i) noexcept
    {
        return modulated ? 1.0f - modulation[channel][i] * depth : 1.0f;
    }
} // namespace

CrushEngine::CrushEngine()
{
    random.setSeedRandomly();

    // The constructor argument equals the choice index, and getOversamplerForChoice subtracts 1 to
    // find the slot again: choice 2 is slot 1, built with 2.
    for (size_t i = 0; i < oversamplers.size(); ++i)
        oversamplers[i] = std::make_unique<Oversampler> ((int) i + 1);
}

int CrushEngine::getNumEngineChannels (const juce::AudioBuffer<float>& block) const noexcept
{
    // numChannels is 0 until prepare has run, so the stages find no channels to work on before
    // that.
    return juce::jmin (numChannels, block.getNumChannels(), maxChannels);
}

void CrushEngine::initialiseOversamplers (int numSamples)
{
    // All three are initialised, not just the one in use, because oversamplerCapacity is a single
    // length that stands for every one of them.
    for (auto& oversampler : oversamplers)
        oversampler->initProcessing ((size_t) numSamples);

    oversamplerCapacity = numSamples;
    ++oversamplerChangeCount;
}

void CrushEngine::prepare (double rate, int maximumBlockLength, int oversamplingChoice)
{
    maximumBlockSize = juce::jmax (0, maximumBlockLength);
    numChannels = maxChannels;
    sampleRate = (float) rate;

    // This comes before the oversampler is set up below, which relies on oversamplerCapacity being
    // up to date.
    prepareBlock (maximumBlockSize);

    for (auto& stage : driveStages)
        stage.prepare (rate, maximumBlockSize);

    downsampler.prepare (rate, maxChannels);

    // The restored choice is in use from the first block, so its latency can be reported now.
    currentOversampler = getOversamplerForChoice (oversamplingChoice);
    ++oversamplerChangeCount;

    if (currentOversampler != nullptr)
    {
        // The capacity may come from a longer block in an earlier preparation. Initialising for
        // less would go unnoticed later, since resizeForBlock compares new blocks with
        // oversamplerCapacity alone. The other oversamplers are cleared when switchOversampler
        // picks them.
        currentOversampler->initProcessing ((size_t) juce::jmax (maximumBlockSize, oversamplerCapacity));
        currentOversampler->reset();
    }
}

void CrushEngine::reset() noexcept
{
    // The crusher has nothing to clear here: its cached steps depend on the settings, not on past
    // samples.
    downsampler.reset();

    for (auto& stage : driveStages)
        stage.reset();

    for (auto& oversampler : oversamplers)
        oversampler->reset();
}

void CrushEngine::resizeForBlock (int numSamples)
{
    // prepareBlock passes negative lengths on to this method, and they count as 0 from here.
    numSamples = juce::jmax (0, numSamples);

    if (numSamples > oversamplerCapacity)
        initialiseOversamplers (numSamples);

    // Only a new length needs the buffers resized.
    if (numSamples == workBufferLength)
        return;

    // The last argument keeps the existing allocation when it is large enough. After 512 samples,
    // a block of 300 and then one of 512 again allocate nothing here, while 600 does and has the
    // oversamplers initialised again too.
    driveModBuffer.setSize (maxChannels, numSamples, false, false, true);

    workBufferLength = numSamples;
}

void CrushEngine::switchOversampler (int choiceIndex)
{
    currentOversampler = getOversamplerForChoice (choiceIndex);
    // Counted even when the choice means no oversampling, because the latency then drops to 0.
    ++oversamplerChangeCount;

    if (currentOversampler != nullptr)
    {
        // Large enough for the longest block seen since preparation, not only the prepared one.
        currentOversampler->initProcessing ((size_t) juce::jmax (maximumBlockSize, oversamplerCapacity));
        currentOversampler->reset();
    }
}

float CrushEngine::getOversamplerLatency() const noexcept
{
    return currentOversampler != nullptr ? currentOversampler->getLatencyInSamples() : 0.0f;
}

//==============================================================================
void CrushEngine::processDrive (juce::AudioBuffer<float>& block, const float* const* modulation, int factor)
{
    // The division below needs a factor of at least 1.
    factor = juce::jmax (1, factor);
    const auto channels = getNumEngineChannels (block);
    const auto totalSamples = block.getNumSamples();
    // Modulation runs at the host rate: 2048 samples at factor 4 are 512 host samples, each drive
    // value covering 4 samples of the block.
    const auto hostSamples = juce::jmin (totalSamples / factor, driveModBuffer.getNumSamples());

    const auto perSample = writeModulationGains (driveModBuffer, modulation, driveModDepth, channels, hostSamples);
    // With a drive of zero, or too small for a normal float, modulation could not be heard, so the
    // constant path takes over.
    const auto modulated = perSample && drive >= std::numeric_limits<float>::min();

    if (modulated && channels == 2)
    {
        float* drives[] = { driveModBuffer.getWritePointer (0), driveModBuffer.getWritePointer (1) };

        for (int channel = 0; channel < channels; ++channel)
        {
            // The gains become drive values in place. With drive 0.8, depth 0.5 and a modulation
            // of 1, the gain is 0.5 and the drive 0.4.
            juce::FloatVectorOperations::multiply (drives[channel], drive, hostSamples);
            driveStages[(size_t) channel].setCharacter (driveCharacter);
        }

        DriveStage::processModulatedPair (driveStages[0], driveStages[1], block.getArrayOfWritePointers(), drives,
                                          hostSamples, factor);
        return;
    }

    const auto setConstantDrive = [this, perSample] (int channel) {
        // Without modulation the gains are 1, as written.
        const auto gain =
            perSample && driveModBuffer.getNumSamples() > 0 ? driveModBuffer.getSample (channel, 0) : 1.0f;
        auto& stage = driveStages[(size_t) channel];
        stage.setCharacter (driveCharacter);
        stage.setDrive (juce::jlimit (0.0f, 1.0f, gain * drive));
    };

    if (! modulated && channels == 2)
    {
        setConstantDrive (0);
        setConstantDrive (1);
        DriveStage::processConstantPair (driveStages[0], driveStages[1], block.getArrayOfWritePointers(),
                                         hostSamples * factor);
        return;
    }

    // Two-channel blocks have returned by now, which leaves mono for this loop.
    for (int channel = 0; channel < channels; ++channel)
    {
        auto& stage = driveStages[(size_t) channel];
        auto* samples = block.getWritePointer (channel);

        if (modulated)
        {
            auto* drives = driveModBuffer.getWritePointer (channel);
            juce::FloatVectorOperations::multiply (drives, drive, hostSamples);
            stage.setCharacter (driveCharacter);
            stage.processModulated (samples, drives, hostSamples, factor);
        }
        else
        {
            setConstantDrive (channel);
            stage.processConstant (samples, hostSamples * factor);
        }
    }
}

//==============================================================================
void CrushEngine::processCrush (juce::AudioBuffer<float>& block, const float* const* modulation)
{
    using namespace bitCrusher;

    const auto channels = getNumEngineChannels (block);
    const auto numSamples = juce::jmin (block.getNumSamples(), workBufferLength);

    // Before the first preparation workBufferLength is -1, so that case ends here as well.
    if (numSamples < 1)
        return;

    const auto modulated = isModulated (modulation, crushModDepth);
    // With crush near zero the modulated amount stays near zero too, so one step can serve the
    // whole block.
    const auto blockConstant = ! modulated || isNearlyZero (crush);

    // Both factors reach zero with their setting, so no crush means no dither. A ditherAmount of
    // 0.5 and a crush of 0.25 give 0.25 * 0.5 = 0.125. crush must not be negative, or the root is
    // NaN.
    ditherScale = ditherAmount * ditherAmount * std::sqrt (crush);
    const auto sharedDither = ditherShared && ditherScale > 0.0f;

    float* const* samples = block.getArrayOfWritePointers();

    // The generator's state stays in a register for the block.
    auto noise = random;
    // Runs on every way out, including the early returns below. Without it each block would start
    // from the same generator state and repeat its noise.
    const juce::ScopeGuard handBack { [this, &noise] { random = noise; } };

    if (blockConstant)
    {
        for (int channel = 0; channel < channels && channel < crushChannels; ++channel)
        {
            const auto gain = modulationGain (modulation, crushModDepth, modulated, channel, 0);
            const auto amount = juce::jlimit (0.0f, 1.0f, crush * gain);

            // The same amount gives the same bits: the power is taken only when it moves.
            if (amount == crushAmounts[(size_t) channel])
                continue;

            crushAmounts[(size_t) channel] = amount;
            const auto bits = bitsForAmount (amount);

            // The comparison is with the bits the current step was made from, not with the last
            // block's, so a slow drift in tiny moves still brings a new step once it has added up.
            if (! approxEqual (bits, crushBits[(size_t) channel]))
            {
                crushBits[(size_t) channel] = bits;
                crushSteps[(size_t) channel] = scaleForBits (bits);
            }
        }

        if (sharedDither)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // Drawn once per sample position and before the threshold test, so the channels
                // get the same noise even when one of them is too quiet to use it.
                const auto shared = noise.nextTriangular();

                for (int channel = 0; channel < channels; ++channel)
                {
                    const auto q = crushSteps[(size_t) channel];
                    auto x = samples[channel][i];

                    // Samples below the threshold get no noise, which keeps silence free of
                    // dither. Dividing by q ties the noise to the quantiser's grid: doubling q
                    // halves it.
                    if (std::abs (x) >= ditherThreshold)
                        x += (ditherScale / q) * shared;

                    samples[channel][i] = quantise (x, q);
                }
            }

            return;
        }

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto q = crushSteps[(size_t) channel];
            auto* channelSamples = samples[channel];

            if (ditherScale > 0.0f)
            {
                const auto noiseScale = ditherScale / q;

                for (int i = 0; i < numSamples; ++i)
                {
                    auto x = channelSamples[i];

                    // The generator moves on just for samples loud enough to be dithered, and one
                    // channel's whole block is drawn before the next channel's.
                    if (std::abs (x) >= ditherThreshold)
                        x += noiseScale * noise.nextTriangular();

                    channelSamples[i] = quantise (x, q);
                }
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                    channelSamples[i] = quantise (channelSamples[i], q);
            }
        }

        return;
    }

    // Per-sample bit depths, worked out as each sample is crushed. The slightly smaller span
    // keeps a fully modulated-off sample just above 1 bit, as the modulated path always has.
    const auto depth = crushModDepth;

    // This path leaves crushAmounts, crushBits and crushSteps alone, so they still match each
    // other when a block-constant block follows.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto sharedNoise = sharedDither ? noise.nextTriangular() : 0.0f;

        for (int channel = 0; channel < channels; ++channel)
        {
            // The product with crush is not limited here as it is in the block-constant path, so
            // modulation and depth have to lie in 0..1 to keep it between 0 and crush. A
            // modulation of 0.5 at depth 0.5 gives a gain of 0.75, and a crush of 0.8 becomes 0.6.
            const auto gain = 1.0f - modulation[channel][i] * depth;
            const auto q = scaleForBits (bitsForAmount (gain * crush, 22.999f));
            auto x = samples[channel][i];

            if (ditherScale > 0.0f && std::abs (x) >= ditherThreshold)
                x += (ditherScale / q) * (sharedDither ? sharedNoise : noise.nextTriangular());

            samples[channel][i] = quantise (x, q);
        }
    }
}

} // namespace vn::Zorch2

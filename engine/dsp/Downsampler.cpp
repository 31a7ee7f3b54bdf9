/*
 * Lowers the apparent sample rate by repeating samples: each channel counts a hold down by one per
 * sample, repeats its stored value while time remains, then takes a fresh input sample and starts
 * the next hold. processBlock turns the settings into one constant step or a per-sample modulated
 * one and hands over to run, which asks holdLength for the length of each new hold. Clocks, held
 * values and jitter offsets carry over between blocks, so a hold may span several.
 */
#include "engine/dsp/Downsampler.h"

#include "core/ApproxEqual.h"

#include <cmath>
#include <limits>

namespace vn::Zorch2
{

namespace
{
    // Bounds a hold at a million samples and keeps a step of 0 from dividing by zero.
    constexpr float smallestStep = 1.0e-6f;

    /** Channels beyond this many pass through. */
    constexpr int maxProcessedChannels = 64;
} // namespace

Downsampler::Downsampler()
    : heldValues (1, 0.0f),
      channelSteps (1, 0.0f),
      holdCountdown (1, 1.0f),
      jitterOffsets (1, 0.0f),
      randomStates (1, juce::Random (firstSeed))
{}

void Downsampler::prepare (double sampleRate, int newNumChannels)
{
    // At 48000 Hz this is 479, so amount 1 gives a step of 1/480: 100 new samples a second.
    stepsPerCube = (float) sampleRate / 100.0f - 1.0f;
    setNumChannels (newNumChannels);
    // Kept apart from numChannels, which run may raise for a wider buffer although the modulation
    // has no more arrays than before.
    numModulatedChannels = juce::jmax (0, newNumChannels);
}

void Downsampler::setNumChannels (int newNumChannels)
{
    const auto count = (size_t) juce::jmax (1, newNumChannels);
    numChannels = (int) count;
    // NaN differs from every amount, so the next constant block must work out its step again, with
    // the current rate.
    stepAmount = std::numeric_limits<float>::quiet_NaN(); // the steps are cleared

    heldValues.assign (count, 0.0f);
    channelSteps.assign (count, 0.0f);
    holdCountdown.assign (count, 0.0f);
    jitterOffsets.assign (count, 0.0f);

    randomStates.clear();
    for (size_t channel = 0; channel < count; ++channel)
        randomStates.emplace_back (firstSeed + seedSpacing * (juce::int64) channel);

    reset();
}

void Downsampler::reset() noexcept
{
    // run subtracts before it tests: 1 becomes 0, which ends the hold at once, so old held values
    // are not heard.
    std::fill (holdCountdown.begin(), holdCountdown.end(), 1.0f);
    std::fill (jitterOffsets.begin(), jitterOffsets.end(), 0.0f);
}

void Downsampler::alignHoldClocks() noexcept
{
    for (size_t channel = 1; channel < holdCountdown.size(); ++channel)
        holdCountdown[channel] = holdCountdown[0];
}

float Downsampler::holdLength (float stepValue, int source) noexcept
{
    const auto safeStep = juce::jmax (stepValue, smallestStep);
    auto length = 1.0f / safeStep;

    // A step of 1 skips the jitter, so full-rate audio still passes through.
    if (jitter > 0.0f && safeStep < 1.0f)
    {
        auto& random = randomStates[(size_t) source];
        auto& offset = jitterOffsets[(size_t) source];

        // The offset is drawn rarely and then kept, so the irregularity comes in stretches.
        if (random.nextFloat() < jitter * jitter * (0.1f * amount + 0.05f))
            offset = random.nextFloat() * juce::jmax (0.2f * length * jitter, 1.0f);

        // The kept offset is in samples and may date from a longer hold. An offset of 10 on a
        // length of 4 is cut to 4, giving 8.
        length += juce::jlimit (-length, length, offset);
    }

    return juce::jmax (length, 1.0f);
}

void Downsampler::processBlock (float* const* channels,
                                int numBufferChannels,
                                int numSamples,
                                const float* const* modulation,
                                BlockSettings settings)
{
    // Also guards the read of modulation[0][0] below.
    if (numSamples < 1)
        return;

    if (settings.jitterShared != jitterShared.load (std::memory_order_acquire))
    {
        jitterShared.store (settings.jitterShared, std::memory_order_release);

        // From now on all channels hold in step.
        if (settings.jitterShared && numChannels >= 2)
            alignHoldClocks();
    }

    const auto perSample = modulation != nullptr && ! isNearlyZero (settings.depth);
    // Declared outside the branch because steps points to it until run returns.
    ModulatedSteps modulatedSteps;
    const ModulatedSteps* steps = nullptr;

    // Near amount 0 modulation hardly moves the step, so channel 0's first value serves the whole
    // block.
    if (! perSample || isNearlyZero (settings.amount))
    {
        const auto m0 = perSample ? 1.0f - modulation[0][0] * settings.depth : 1.0f;
        const auto heldAmount = juce::jlimit (0.0f, 1.0f, m0 * settings.amount);

        // The same amount gives the same step: it is worked out and spread only when it moves.
        if (heldAmount != stepAmount)
        {
            stepAmount = heldAmount;
            step = stepForAmount (heldAmount);
            std::fill (channelSteps.begin(), channelSteps.end(), step);
        }
    }
    else
    {
        modulatedSteps = { modulation, numModulatedChannels, settings.depth, settings.amount, stepsPerCube };
        steps = &modulatedSteps;
    }

    jitter = juce::jlimit (0.0f, 1.0f, settings.jitter);
    amount = settings.amount;

    run (channels, numBufferChannels, numSamples, steps);
}

void Downsampler::process (float* const* channels, int numBufferChannels, int numSamples, const ModulatedSteps* steps)
{
    run (channels, numBufferChannels, numSamples, steps);
}

// Inlined into both entry points: a block costs one call.
inline void
    Downsampler::run (float* const* channels, int numBufferChannels, int numSamples, const ModulatedSteps* steps)
{
    if (numBufferChannels > numChannels)
    {
        // Only a buffer wider than the prepared channel count gets here.
        setNumChannels (numBufferChannels);
        // Resizing zeroed the steps, and a zero step would hold for a million samples.
        std::fill (channelSteps.begin(), channelSteps.end(), step);
    }

    if (numBufferChannels < 1)
        return;

    const auto numProcessed = juce::jmin (numBufferChannels, maxProcessedChannels);
    const auto shared = jitterShared.load (std::memory_order_acquire);

    // With equal steps and no separate jitter, one clock can serve all channels.
    if (steps == nullptr && (shared || isNearlyZero (jitter))
        && (numChannels < 2 || approxEqual (channelSteps[0], channelSteps[1])))
    {
        auto& countdown = holdCountdown[0];

        for (int i = 0; i < numSamples; ++i)
        {
            countdown -= 1.0f;

            if (countdown > 0.0f)
            {
                for (int channel = 0; channel < numProcessed; ++channel)
                    channels[channel][i] = heldValues[(size_t) channel];
            }
            else
            {
                // The sample that ends a hold stays in the buffer as its own output. A step of
                // 0.25 passes one sample, then repeats it three times.
                countdown = holdLength (channelSteps[0], 0);

                for (int channel = 0; channel < numProcessed; ++channel)
                    heldValues[(size_t) channel] = channels[channel][i];
            }
        }

        // Only clock 0 ran, so the others must catch up before a later block uses them separately.
        alignHoldClocks();
        return;
    }

    // Keeps stepAt from reading past the modulation's arrays; further channels use channelSteps.
    const auto numStepped = steps != nullptr ? juce::jmin (steps->numChannels, numProcessed) : 0;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int channel = 0; channel < numProcessed; ++channel)
        {
            auto& countdown = holdCountdown[(size_t) channel];
            countdown -= 1.0f;

            if (countdown > 0.0f)
            {
                channels[channel][i] = heldValues[(size_t) channel];
                continue;
            }

            // Only a hold that ends needs the step: most samples never work it out.
            const auto stepValue = channel < numStepped ? steps->stepAt (channel, i) : channelSteps[(size_t) channel];
            countdown = holdLength (stepValue, shared ? 0 : channel);
            heldValues[(size_t) channel] = channels[channel][i];
        }
    }
}

} // namespace vn::Zorch2

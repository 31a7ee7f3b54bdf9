/*
 * Adds to each input sample the output of one period ago, saturated and scaled by the feedback.
 * The setters and prepare store values and raise an atomic flag; the processing calls take it
 * down, turn rate and cutoff into a whole and a fractional delay, and then step the samples
 * through the delay line. A block checks the flag once, before its first sample.
 */
#include "engine/dsp/ZorchProCombFilter.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

namespace
{
    // Truncates towards zero and gives 0 for NaN, because converting a float outside the range of
    // int is undefined. The upper test uses 2147483648 since the largest int has no exact float.
    int truncateSaturating (float value) noexcept
    {
        if (std::isnan (value))
            return 0;

        if (value >= 2147483648.0f)
            return std::numeric_limits<int>::max();

        if (value <= -2147483648.0f)
            return std::numeric_limits<int>::min();

        return (int) value;
    }
} // namespace

ZorchProCombFilter::ZorchProCombFilter() = default;

int ZorchProCombFilter::delayCapacityFor (float rate) noexcept
{
    // At a rate of 48000 the longest period is 2400 samples, and 2050 for the fades makes 4450; a
    // rate of 0 leaves just the 2050.
    constexpr int fadeRoom = 2 * delayFadeLength + 2;
    const auto longestPeriod = rate > 0.0f ? std::ceil (rate / lowestFrequency) : 0.0f; // NaN too

    // Compared as floats before the conversion to int, so that a huge or infinite rate gets the
    // maximum instead of overflowing.
    if (! (longestPeriod < (float) (maximumDelayCapacity - fadeRoom)))
        return maximumDelayCapacity;

    return (int) longestPeriod + fadeRoom;
}

void ZorchProCombFilter::reset() { delayLine.clear(); }

void ZorchProCombFilter::prepare (float newSampleRate, int)
{
    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        parametersDirty.store (1, std::memory_order_release);
        delayLine.setCapacity (delayCapacityFor (sampleRate));
    }

    reset();
}

void ZorchProCombFilter::setFrequency (float hz, bool force)
{
    if (! std::isfinite (hz))
        return;

    if (force || ! approxEqual (hz, frequency))
    {
        frequency = hz;
        parametersDirty.store (1, std::memory_order_release);
    }
}

void ZorchProCombFilter::setResonance (float amount)
{
    if (! std::isfinite (amount) || approxEqual (amount, resonance))
        return;

    resonance = amount;
    parametersDirty.store (1, std::memory_order_release);
}

void ZorchProCombFilter::recomputeIfDirty() noexcept
{
    int expected = 1;

    // The flag comes down before the settings are read, so a change marked after this point causes
    // another recomputation.
    if (! parametersDirty.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
        return;

    feedback = resonance * -0.999f;

    // A rate of 44100 and a cutoff of 440 give 100.227: 100 whole samples and a fraction of about
    // 0.227.
    const float period = sampleRate / frequency;
    delayInSamples = truncateSaturating (period);
    delayFraction = period - (float) delayInSamples;

    // Only a period that is not a usable number of samples (a zero or negative cutoff or rate)
    // leaves the fraction outside [0, 1); reading it would leave the delay memory.
    if (! (delayFraction >= 0.0f && delayFraction < 1.0f))
        delayFraction = 0.0f;
}

float ZorchProCombFilter::step (float x) noexcept
{
    // A period beyond the memory is held at its capacity, a negative one at 0.
    const float wholeDelay = delayInSamples < 0 ? 0.0f : (float) std::min (delayInSamples, delayLine.getCapacity());
    delayLine.setDelay (0, wholeDelay);

    // Read before the write below, since the sample written depends on it.
    const float delayed = delayLine.readInterpolated (0, delayFraction);
    const float y = x + feedback * rationalTanh (delayed, positiveGain, negativeGain);
    delayLine.write (0, y);
    return y;
}

float ZorchProCombFilter::processSample (float x)
{
    recomputeIfDirty();
    return step (x);
}

void ZorchProCombFilter::process (float* samples, int numSamples)
{
    recomputeIfDirty();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (samples[i]);
}

} // namespace vn::Zorch2

#pragma once

#include <cmath>

namespace vn::Zorch2
{

/** The largest input magnitude the chain takes in: 120 dB above full scale, far beyond any
    signal, yet far enough below the float range that no stage's gains, sums or squares
    overflow to infinity (which the stages' states would then keep).
*/
inline constexpr float inputLimit = 1.0e6f;

/** NaN and infinity become 0 and the rest is held to [-inputLimit, inputLimit]. */
inline float makeInputSampleSafe (float x) noexcept
{
    return std::isfinite (x) ? (x < -inputLimit ? -inputLimit : (x > inputLimit ? inputLimit : x)) : 0.0f;
}

/** makeInputSampleSafe on every sample of a run. */
inline void makeInputSafe (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = makeInputSampleSafe (samples[i]);
}

/** makeInputSampleSafe on every sample of a run, kept in place and copied to another run. */
inline void makeInputSafe (float* __restrict samples, float* __restrict copy, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = copy[i] = makeInputSampleSafe (samples[i]);
}

/** The same for two channels in one pass. */
inline void makeInputSafe (float* __restrict left,
                           float* __restrict right,
                           float* __restrict leftCopy,
                           float* __restrict rightCopy,
                           int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = leftCopy[i] = makeInputSampleSafe (left[i]);
        right[i] = rightCopy[i] = makeInputSampleSafe (right[i]);
    }
}

/** The last word on an output sample: NaN and infinity become 0, the rest is held to
    [-limit, +limit].
*/
inline float makeSampleSafe (float x, float limit = 4.0f) noexcept
{
    return std::isfinite (x) ? (x < -limit ? -limit : (x > limit ? limit : x)) : 0.0f;
}

/** makeSampleSafe on every sample of a run. */
inline void makeOutputSafe (float* samples, int numSamples, float limit = 4.0f) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = makeSampleSafe (samples[i], limit);
}

} // namespace vn::Zorch2

#pragma once

#include <cmath>

namespace vn::Zorch2
{

/** Replaces NaN and infinity by 0: one bad sample must not reach a recursive state. */
inline void replaceNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

/** The last word on every output sample: NaN and infinity become 0, the rest is held to
    [-limit, +limit].
*/
inline void makeOutputSafe (float* samples, int numSamples, float limit = 4.0f) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        samples[i] = std::isfinite (x) ? (x < -limit ? -limit : (x > limit ? limit : x)) : 0.0f;
    }
}

} // namespace vn::Zorch2

#pragma once

#include <cmath>

namespace vn::Zorch2::bitCrusher
{

/** Samples quieter than this get no dither, so that digital silence stays silent. */
inline constexpr float ditherThreshold = 1.0e-5f;

/** The bit depth for a crush amount a in 0..1: 24 bits at 0, 1 bit at 1, following a^0.25. */
inline float bitsForAmount (float amount, float span = 23.0f) noexcept
{
    return 24.0f - span * std::pow (amount, 0.25f);
}

/** The quantiser scale for a bit depth: the grid step is its reciprocal, 2^(1 - bits). */
inline float scaleForBits (float bits) noexcept { return std::exp2 (bits) * 0.5f; }

/** Rounds x to the grid of scale q, halves to even. A product beyond the 32-bit range
    saturates at its end instead of wrapping to the other sign, and NaN gives 0.
*/
inline float quantise (float x, float q) noexcept
{
    constexpr float lowest = -2147483648.0f;
    constexpr float highest = 2147483520.0f; // the largest float below 2^31

    auto scaled = x * q;

    if (! (scaled == scaled))
        return 0.0f;

    scaled = scaled < lowest ? lowest : (scaled > highest ? highest : scaled);
    return std::nearbyint (scaled) / q;
}

} // namespace vn::Zorch2::bitCrusher

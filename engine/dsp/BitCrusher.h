#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>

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

/** std::nearbyint in the default rounding mode (nearest, halves to even), without the call:
    below 2^23 adding and taking away 2^23 leaves the nearest whole number, and from 2^23 on
    every float is whole. The sign, also of a zero result, is the input's.
*/
inline float roundToWhole (float x) noexcept
{
    constexpr float wholeFrom = 8388608.0f; // 2^23
    const auto magnitude = std::abs (x);

    if (! (magnitude < wholeFrom))
        return x;

    return std::copysign ((magnitude + wholeFrom) - wholeFrom, x);
}

/** juce::Random's generator as a plain value, with the same seeds and the same draws as its
    nextFloat: a block works on a local copy, so the draws need no call and handing the state
    back is one store.
*/
class DitherNoise
{
public:
    /** Starts from a seed, as juce::Random's setSeed does. */
    void setSeed (juce::int64 newSeed) noexcept { seed = (std::uint64_t) newSeed; }

    juce::int64 getSeed() const noexcept { return (juce::int64) seed; }

    /** Starts from a seed as random as juce::Random's own. */
    void setSeedRandomly() { setSeed (juce::Random().getSeed()); }

    float nextFloat() noexcept
    {
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        const auto result = (float) (std::uint32_t) (seed >> 16) / 4294967296.0f;
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    /** The triangular noise of the dither: the difference of two draws, in this order. */
    float nextTriangular() noexcept
    {
        const auto first = nextFloat();
        const auto second = nextFloat();
        return first - second;
    }

private:
    std::uint64_t seed = 1;
};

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
    return roundToWhole (scaled) / q;
}

} // namespace vn::Zorch2::bitCrusher

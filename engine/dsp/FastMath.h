#pragma once

#include <cstdint>
#include <cstring>

/** Exponentials and logarithms within a few units in the last place of the library's, written
    without calls or branches so that loops over them run on vectors. Polynomials after Cephes.
*/
namespace vn::Zorch2::fastMath
{

namespace detail
{
    inline float fromBits (std::int32_t bits) noexcept
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    inline std::int32_t toBits (float value) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** Rounds to the nearest whole number, halves to even, for |x| below 2^22. */
    inline float roundToWhole (float x) noexcept
    {
        constexpr float shift = 12582912.0f; // 1.5 * 2^23
        return (x + shift) - shift;
    }

    /** 2^n for a whole n in -126..127. */
    inline float powerOfTwo (float n) noexcept { return fromBits (((std::int32_t) n + 127) << 23); }
} // namespace detail

/** 2^x, for x limited to -126..126. */
inline float exp2 (float x) noexcept
{
    x = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);
    const auto n = detail::roundToWhole (x);
    const auto f = x - n;

    auto p = 1.535336188319500e-4f;
    p = p * f + 1.339887440266574e-3f;
    p = p * f + 9.618437357674640e-3f;
    p = p * f + 5.550332471162809e-2f;
    p = p * f + 2.402264791363012e-1f;
    p = p * f + 6.931472028550421e-1f;

    return (p * f + 1.0f) * detail::powerOfTwo (n);
}

/** e^x for x <= 0 (limited to -87 and above). */
inline float expOfNonPositive (float x) noexcept
{
    x = x < -87.0f ? -87.0f : x;

    // x = n ln2 + r with |r| <= ln2 / 2, ln2 split in two for an exact product.
    const auto n = detail::roundToWhole (x * 1.44269504f);
    const auto r = (x - n * 0.693359375f) + n * 2.12194440e-4f;

    auto p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;

    return (p * r * r + r + 1.0f) * detail::powerOfTwo (n);
}

/** log2 (x) for a positive x; 0 counts as the smallest normal value. */
inline float log2 (float x) noexcept
{
    constexpr std::int32_t smallestNormalBits = 0x00800000;
    auto bits = detail::toBits (x);
    bits = bits < smallestNormalBits ? smallestNormalBits : bits;

    // x = m 2^e with m in [sqrt (1/2), sqrt (2)).
    auto exponent = (float) ((bits >> 23) - 127);
    auto m = detail::fromBits ((bits & 0x007fffff) | 0x3f800000);
    const auto high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponent = high ? exponent + 1.0f : exponent;

    const auto z = m - 1.0f;
    const auto zz = z * z;
    auto p = 7.0376836292e-2f;
    p = p * z - 1.1514610310e-1f;
    p = p * z + 1.1676998740e-1f;
    p = p * z - 1.2420140846e-1f;
    p = p * z + 1.4249322787e-1f;
    p = p * z - 1.6668057665e-1f;
    p = p * z + 2.0000714765e-1f;
    p = p * z - 2.4999993993e-1f;
    p = p * z + 3.3333331174e-1f;

    const auto naturalLog = z + (p * z * zz - 0.5f * zz);
    return naturalLog * 1.44269504088896341f + exponent;
}

/** x^y for x >= 0 (0 gives a value below the smallest normal for positive y). */
inline float pow (float x, float y) noexcept { return exp2 (y * log2 (x)); }

} // namespace vn::Zorch2::fastMath

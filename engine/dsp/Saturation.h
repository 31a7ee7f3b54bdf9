#pragma once

#include "engine/dsp/FloatLanes.h"

#include <algorithm>

namespace vn::Zorch2
{

/** The gain pair of the soft clipper. The positive side is a hair smaller than the negative
    one, which gives the curve its slight asymmetry.
*/
inline constexpr float saturationGainPositive = 1.99998f;
inline constexpr float saturationGainNegative = -2.00002f;

/** A cheap tanh: tanh (u / 2) with e^u replaced by its third-order Taylor polynomial, so it
    needs one division and no transcendental. With the standard gains it follows tanh (x) and
    stays inside (-1, 1). NaN takes the negative branch.

    u is capped where the result has long been 1.0f anyway, so that a huge input cannot
    overflow the cubic into inf / inf = NaN and poison the state of whatever feeds on it.
*/
inline float rationalTanh (float x,
                           float positiveGain = saturationGainPositive,
                           float negativeGain = saturationGainNegative) noexcept
{
    const auto positive = x >= 0.0f;
    const auto u = std::min (x * (positive ? positiveGain : negativeGain), 1.0e4f);
    const auto p = u * (u * (u + 3.0f) + 6.0f);
    const auto y = p / (p + 12.0f);
    return positive ? y : -y;
}

/** The same curve in four lanes at once, each lane rounded as the scalar version rounds it. */
inline FloatLanes rationalTanh (FloatLanes x,
                                float positiveGain = saturationGainPositive,
                                float negativeGain = saturationGainNegative) noexcept
{
    const auto positive = FloatLanes::whereAtLeast (x, FloatLanes::all (0.0f));
    const auto gain = FloatLanes::select (positive, FloatLanes::all (positiveGain), FloatLanes::all (negativeGain));
    const auto u = FloatLanes::atMost (x * gain, 1.0e4f);
    const auto p = u * (u * (u + FloatLanes::all (3.0f)) + FloatLanes::all (6.0f));
    const auto y = p / (p + FloatLanes::all (12.0f));
    return FloatLanes::negateUnless (positive, y);
}

} // namespace vn::Zorch2

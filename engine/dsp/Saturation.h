#pragma once

#include <algorithm>

namespace vn::Zorch2
{

/** A cheap tanh-like soft clipper: (e^u - 1) / (e^u + 1) with e^u replaced by its third-order
    Taylor polynomial, i.e. P(u) / (P(u) + 12) with P(u) = u (u (u + 3) + 6), which is tanh (u / 2).

    Non-negative inputs (and -0) are scaled by positiveGain, negative ones (and NaN) by
    negativeGain; with the usual pair 1.99998 / -2.00002 u is never negative, the curve follows
    tanh (x) and the result lies in [-1, 1], very slightly asymmetric.

    u is capped at 1e4: from about u = 650 on the quotient is exactly 1 in single precision, and
    the cap keeps P (u) from overflowing into inf / inf (NaN) for huge or infinite inputs.
*/
inline float rationalTanh (float x, float positiveGain, float negativeGain) noexcept
{
    const bool positive = x >= 0.0f;
    const float u = std::min ((positive ? positiveGain : negativeGain) * x, 1.0e4f); // NaN stays NaN
    const float p = u * (u * (u + 3.0f) + 6.0f);
    const float y = p / (p + 12.0f);
    return positive ? y : -y;
}

} // namespace vn::Zorch2

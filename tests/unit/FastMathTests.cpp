/*
 * Compares the fast float versions of exp2, exp, log2 and pow with the standard library over the
 * ranges given here, by the largest relative error on an even grid. Points such as 0 and 1 are
 * then checked for exact results.
 */
#include "engine/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fastMath = vn::Zorch2::fastMath;

namespace
{
// Divides by the exact result, so that must not be zero within the range. This is why the log2
// range ends at 0.99: log2 (1) is 0.
template <typename Fast, typename Exact>
float worstRelativeError (Fast fast, Exact exact, float low, float high, int steps = 200000)
{
    auto worst = 0.0f;
    for (int i = 0; i <= steps; ++i)
    {
        const auto x = low + (high - low) * (float) i / (float) steps;
        const auto reference = exact (x);
        worst = std::max (worst, std::abs (fast (x) - reference) / std::abs (reference));
    }
    return worst;
}
} // namespace

TEST (FastMath, StaysWithinAFewUnitsInTheLastPlace)
{
    // 1.1920929e-7 is the float epsilon, so the limit is about 4.8e-7.
    constexpr auto fewUlps = 4.0f * 1.1920929e-7f;

    EXPECT_LT (worstRelativeError ([] (float x) { return fastMath::exp2 (x); }, [] (float x) { return std::exp2 (x); },
                                   -30.0f, 30.0f),
               fewUlps);
    EXPECT_LT (worstRelativeError ([] (float x) { return fastMath::expOfNonPositive (x); },
                                   [] (float x) { return std::exp (x); }, -80.0f, 0.0f),
               fewUlps);
    EXPECT_LT (worstRelativeError ([] (float x) { return fastMath::log2 (x); }, [] (float x) { return std::log2 (x); },
                                   1.0e-3f, 0.99f),
               fewUlps);
    EXPECT_LT (worstRelativeError ([] (float x) { return fastMath::pow (x, 0.8f); },
                                   [] (float x) { return std::pow (x, 0.8f); }, 1.0e-4f, 1.0f),
               2.0f * fewUlps);

    EXPECT_EQ (fastMath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (fastMath::exp2 (4.0f), 16.0f);
    EXPECT_EQ (fastMath::expOfNonPositive (0.0f), 1.0f);
    EXPECT_EQ (fastMath::log2 (1.0f), 0.0f);
    EXPECT_LT (fastMath::pow (0.0f, 0.8f), 1.0e-30f);
    EXPECT_EQ (fastMath::pow (1.0f, 0.8f), 1.0f);
}

#include "engine/dsp/AdaaBase.h"

#include <cmath>

namespace vn::Zorch2
{

void AdaaBase::prepare (int) { reset(); }

void AdaaBase::reset()
{
    previousInput = 0.0;
    previousAntiderivative = 0.0;
}

double AdaaBase::processSample (double x)
{
    const auto dx = x - previousInput;
    double y;

    if (std::abs (dx) < smallDifference)
    {
        // The difference quotient would be mostly rounding error here; its limit is f at the
        // midpoint, and F is carried forward along the tangent instead of being re-read.
        y = computeFunction ((x + previousInput) * 0.5);
        previousAntiderivative += dx * y;
    }
    else
    {
        const auto antiderivative = computeAntiderivative (x);
        y = (antiderivative - previousAntiderivative) / dx;
        previousAntiderivative = antiderivative;
    }

    previousInput = x;
    return y;
}

} // namespace vn::Zorch2

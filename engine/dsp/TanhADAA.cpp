/*
 * Gives the base class an exact tanh and its antiderivative log (cosh (x)), through the C library
 * for one value and through the vector routines for a block; a count of 0 or less writes nothing.
 */
#include "engine/dsp/TanhADAA.h"

#include "core/platform/VectorOps.h"

#include <cmath>

namespace vn::Zorch2
{

double TanhADAA::computeFunction (double x) const { return std::tanh (x); }

double TanhADAA::computeAntiderivative (double x) const { return std::log (std::cosh (x)); }

void TanhADAA::computeFunction (double* destination, const double* source, int count) const
{
    if (count > 0)
        pluginCore::vector::tanh (destination, source, count);
}

void TanhADAA::computeAntiderivative (double* destination, const double* source, int count) const
{
    if (count > 0)
        pluginCore::vector::logCosh (destination, source, count);
}

} // namespace vn::Zorch2

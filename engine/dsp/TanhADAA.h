#pragma once

#include "engine/dsp/AdaaBase.h"

namespace vn::Zorch2
{

/** Anti-aliased tanh evaluated exactly: f = tanh, F = log (cosh (x)). */
class TanhADAA final : public AdaaBase
{
public:
    double computeFunction (double x) const override;
    double computeAntiderivative (double x) const override;
    void computeFunction (double* destination, const double* source, int count) const override;
    void computeAntiderivative (double* destination, const double* source, int count) const override;
};

} // namespace vn::Zorch2

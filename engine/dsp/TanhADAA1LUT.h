#pragma once

#include "engine/dsp/AdaaBase.h"

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <memory>

namespace vn::Zorch2
{

/** Anti-aliased tanh read from lookup tables: tanh over [-16, 16] at numPoints points and
    log (cosh (x)) over [-32, 32] at twice as many, the same spacing over twice the range.

    The tables never change once filled, so every object of the process shares one copy
    (about 6 MB for 262144 points), built by the first object constructed and freed with the
    last one. Construct on a non-real-time thread.
*/
template <std::size_t numPoints>
class TanhADAA1LUT final : public AdaaBase
{
public:
    TanhADAA1LUT();

    /** tanh (x) with x limited to the table's range; NaN reads as 0. */
    double computeFunction (double x) const override;

    /** log (cosh (x)) for every input: beyond the table its asymptote |x| - ln 2 (exact to
        double precision there); NaN reads as 0.
    */
    double computeAntiderivative (double x) const override;

    void computeFunction (double* destination, const double* source, int count) const override;
    void computeAntiderivative (double* destination, const double* source, int count) const override;

    static constexpr double functionRange = 16.0;
    static constexpr double antiderivativeRange = 32.0;

    struct Tables
    {
        juce::dsp::LookupTableTransform<double> functionTable;
        juce::dsp::LookupTableTransform<double> antiderivativeTable;
    };

    /** The process-wide tables, built on first use and kept while anyone holds them. */
    static std::shared_ptr<const Tables> getSharedTables();

    const Tables& getTables() const noexcept { return *tables; }

private:
    std::shared_ptr<const Tables> tables;
};

extern template class TanhADAA1LUT<262144>;

/** The compressor's saturator. */
using TanhSaturator = TanhADAA1LUT<262144>;

} // namespace vn::Zorch2

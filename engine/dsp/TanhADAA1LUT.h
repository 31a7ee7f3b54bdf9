#pragma once

#include "engine/dsp/AdaaBase.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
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
    double computeFunction (double x) const override { return functionAt (x); }

    /** log (cosh (x)) for every input: beyond the table its asymptote |x| - ln 2 (exact to
        double precision there); NaN reads as 0.
    */
    double computeAntiderivative (double x) const override { return antiderivativeAt (x); }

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

    /** processSample over two channels' samples in place, one saturator each, the channels
        side by side: the same samples as running each channel on its own.
    */
    static void processStereo (TanhADAA1LUT& left,
                               TanhADAA1LUT& right,
                               float* leftSamples,
                               float* rightSamples,
                               int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            leftSamples[i] = (float) left.step ((double) leftSamples[i]);
            rightSamples[i] = (float) right.step ((double) rightSamples[i]);
        }
    }

    /** AdaaBase::processSample with the lookups called directly, inline: for a loop that
        runs this beside other stages.
    */
    double step (double x) noexcept
    {
        const auto dx = x - previousInput;
        double y;

        if (std::abs (dx) < smallDifference)
        {
            y = functionAt ((x + previousInput) * 0.5);
            previousAntiderivative += dx * y;
        }
        else
        {
            const auto antiderivative = antiderivativeAt (x);
            y = (antiderivative - previousAntiderivative) / dx;
            previousAntiderivative = antiderivative;
        }

        previousInput = x;
        return y;
    }

private:
    double functionAt (double x) const noexcept
    {
        if (std::isnan (x))
            return 0.0; // a NaN index would read anywhere

        return tables->functionTable.processSampleUnchecked (juce::jlimit (-functionRange, functionRange, x));
    }

    double antiderivativeAt (double x) const noexcept
    {
        if (std::isnan (x))
            return 0.0;

        const auto magnitude = std::abs (x);

        // Beyond the table log (cosh (x)) = |x| - ln 2 + log1p (exp (-2 |x|)), and the last term
        // is below 1e-27 there. A clamped read instead would hold F constant and drive the
        // difference quotient, and so loud input, towards 0.
        if (magnitude > antiderivativeRange)
            return magnitude - ln2;

        return tables->antiderivativeTable.processSampleUnchecked (x);
    }

    static constexpr double ln2 = 0.693147180559945309417232121458176568;

    std::shared_ptr<const Tables> tables;
};

extern template class TanhADAA1LUT<262144>;

/** The compressor's saturator. */
using TanhSaturator = TanhADAA1LUT<262144>;

} // namespace vn::Zorch2

/*
 * Builds one pair of lookup tables per numPoints and hands each object a shared reference to it at
 * construction. The block calls run the header's single-value lookups in a loop, so both ways give
 * the same values.
 */
#include "engine/dsp/TanhADAA1LUT.h"

#include <cmath>
#include <mutex>

namespace vn::Zorch2
{

template <std::size_t numPoints>
std::shared_ptr<const typename TanhADAA1LUT<numPoints>::Tables> TanhADAA1LUT<numPoints>::getSharedTables()
{
    static std::mutex mutex;
    // A weak pointer, so that this static does not keep the tables alive after their last owner; a
    // later call builds them again.
    static std::weak_ptr<const Tables> shared;

    // Held through the build, so that a second caller waits for the finished tables instead of
    // filling its own.
    const std::lock_guard<std::mutex> lock (mutex);

    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<Tables>();
    created->functionTable.initialise ([] (double x) { return std::tanh (x); }, -functionRange, functionRange,
                                       numPoints);
    created->antiderivativeTable.initialise ([] (double x) { return std::log (std::cosh (x)); }, -antiderivativeRange,
                                             antiderivativeRange, 2 * numPoints);
    shared = created;
    return created;
}

template <std::size_t numPoints>
TanhADAA1LUT<numPoints>::TanhADAA1LUT()
    : tables (getSharedTables())
{}

template <std::size_t numPoints>
void TanhADAA1LUT<numPoints>::computeFunction (double* destination, const double* source, int count) const
{
    for (int i = 0; i < count; ++i)
        destination[i] = computeFunction (source[i]);
}

template <std::size_t numPoints>
void TanhADAA1LUT<numPoints>::computeAntiderivative (double* destination, const double* source, int count) const
{
    for (int i = 0; i < count; ++i)
        destination[i] = computeAntiderivative (source[i]);
}

template class TanhADAA1LUT<262144>;

} // namespace vn::Zorch2

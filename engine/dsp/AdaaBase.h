#pragma once

namespace vn::Zorch2
{

/** A memoryless waveshaper run with first-order antiderivative anti-aliasing.

    Each step outputs the mean of f over the segment between the previous and the current
    input, (F(x) - F(x1)) / (x - x1), which removes most of the aliasing a plain f would
    create without oversampling. The output lags the input by half a sample.

    Objects are held by value and destroyed through their own type, hence no virtual
    destructor. One object per channel; the steps run in sample order.
*/
class AdaaBase
{
public:
    virtual double computeFunction (double x) const = 0;
    virtual double computeAntiderivative (double x) const = 0;
    virtual void computeFunction (double* destination, const double* source, int count) const = 0;
    virtual void computeAntiderivative (double* destination, const double* source, int count) const = 0;

    /** Clears the state; the block size is not needed. */
    virtual void prepare (int maximumBlockSize);
    virtual void reset();

    /** One anti-aliased step. */
    double processSample (double x);

protected:
    /** Below this difference between successive inputs the quotient gives way to f at the midpoint. */
    static constexpr double smallDifference = 1.0e-7;

    AdaaBase() = default;
    ~AdaaBase() = default;
    AdaaBase (const AdaaBase&) = default;
    AdaaBase& operator= (const AdaaBase&) = default;

    double previousInput = 0.0;
    double previousAntiderivative = 0.0; // F(0) = 0 for an odd f, so 0 matches the input
};

} // namespace vn::Zorch2

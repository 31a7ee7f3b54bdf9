#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn
{

/** True when a and b differ by no more than the smallest normal value of the type, or by
    no more than the type's epsilon times the larger of the two magnitudes. A value that is
    not finite only equals itself (and NaN equals nothing).
*/
template <typename Type>
bool approxEqual (Type a, Type b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<Type>::min()
           || difference <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** approxEqual (x, 0) without the finiteness test a comparison with 0 does not need: x lies
    within the smallest normal value of 0 (never NaN or infinity).
*/
template <typename Type>
bool isNearlyZero (Type x) noexcept
{
    return std::abs (x) <= std::numeric_limits<Type>::min();
}

/** The part of setTargetIfChanged below for a target that is not the same: a ramp starts
    only when it differs by more than approxEqual allows.
*/
template <typename Type, typename Smoothing>
void setTargetUnlessClose (juce::SmoothedValue<Type, Smoothing>& value, Type newTarget) noexcept
{
    if (! approxEqual (value.getTargetValue(), newTarget))
        value.setTargetValue (newTarget);
}

/** Starts a ramp only when the new target really differs from the current one, so that
    re-sending an unchanged value never restarts a ramp that is under way.
*/
template <typename Type, typename Smoothing>
inline void setTargetIfChanged (juce::SmoothedValue<Type, Smoothing>& value, Type newTarget) noexcept
{
    // The same target, sent again block after block, is by far the most common case: it
    // costs one comparison where it is used.
    if (value.getTargetValue() != newTarget)
        setTargetUnlessClose (value, newTarget);
}

} // namespace vn

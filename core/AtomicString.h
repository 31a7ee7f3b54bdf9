#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace vn::pluginCore
{

/** A text that one thread may replace while others read it: readers always get either the
    old or the new text as a whole, never a torn one.

    juce::String has no atomic exchange, so a spin lock guards the few instructions that copy
    or swap the string's shared pointer. The old text is released outside the lock.
*/
class AtomicString
{
public:
    AtomicString() = default;
    explicit AtomicString (juce::String initial)
        : value (std::move (initial))
    {}

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return value;
    }

    /** Replaces the text and returns the one it held. */
    juce::String exchange (juce::String newValue)
    {
        {
            const juce::SpinLock::ScopedLockType lock (mutex);
            std::swap (value, newValue);
        }

        return newValue;
    }

    void set (juce::String newValue) { exchange (std::move (newValue)); }

    bool isEmpty() const { return get().isEmpty(); }

private:
    mutable juce::SpinLock mutex;
    juce::String value;

    JUCE_DECLARE_NON_COPYABLE (AtomicString)
};

} // namespace vn::pluginCore

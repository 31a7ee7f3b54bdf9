#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

namespace vn::pluginCore::decimal
{

/** The number at the start of a text, read like C's atoll (leading white space, an optional
    sign, then digits up to the first other character) but in checked 64-bit arithmetic.
    Nothing when there are no digits or the number does not fit in 64 bits.
*/
inline std::optional<juce::int64> parseLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Accumulated as a negative number, whose range holds the int64 minimum too.
    juce::int64 value = 0;
    bool anyDigit = false;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::int64) (*p - '0');

        if (value < (std::numeric_limits<juce::int64>::min() + digit) / 10)
            return std::nullopt;

        value = value * 10 - digit;
        anyDigit = true;
    }

    if (! anyDigit)
        return std::nullopt;

    if (negative)
        return value;

    if (value == std::numeric_limits<juce::int64>::min())
        return std::nullopt;

    return -value;
}

/** True when the whole text, without white space around it, is an unsigned decimal number. */
inline bool isPlainUnsignedInteger (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789");
}

/** True when the text is made of decimal digits only, at least one and at most maxDigits. */
inline bool isDigitsOnly (const juce::String& text, int maxDigits)
{
    return text.isNotEmpty() && text.length() <= maxDigits && text.containsOnly ("0123456789");
}

} // namespace vn::pluginCore::decimal

/*
 * Turns parameter values into display text and typed text back into values. The two float builders
 * parse through readNumber, which tames oversized exponents but can still return an infinity.
 * withFiniteTextParsing wraps whatever parser the attributes already hold, so it belongs after the
 * parser is set: a parser set later would replace the wrapper and its finiteOr check.
 */
#include "core/ParameterText.h"

#include <cmath>
#include <limits>

namespace vn::pluginCore
{

juce::AudioParameterFloatAttributes getFloatParameterAttributesWithNDecimals (int numDecimals)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([numDecimals] (float value, int maximumLength) {
            if (numDecimals == 0)
                return juce::String (juce::roundToInt (value));

            // The limit applies to the decimals, not the whole text: 1.2345 with numDecimals 3 and
            // maximumLength 2 gives "1.23". Zero or less means no limit.
            const auto decimals = (maximumLength > 0 && maximumLength < numDecimals) ? maximumLength : numDecimals;
            return juce::String (static_cast<double> (value), decimals);
        })
        .withValueFromStringFunction ([] (const juce::String& text) { return readNumber (text); });
}

juce::AudioParameterFloatAttributes getFloatParameterAttributesWithInfinityText (float floor)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([floor] (float value, int) {
            // Tested before the zero check, so with a floor of 0 the value 0 reads "-inf".
            if (floor >= value)
                return juce::String ("-inf");

            if (std::abs (value) <= 1.0e-8f)
                return juce::String ("0");

            return juce::String (static_cast<double> (value), 1);
        })
        .withValueFromStringFunction ([] (const juce::String& text) { return readNumber (text); });
}

juce::AudioParameterBoolAttributes getBoolParameterAttributesWithText (const juce::String& falseText,
                                                                       const juce::String& trueText)
{
    // The lambdas hold copies of both texts, because they run after the references passed in may
    // be gone.
    return juce::AudioParameterBoolAttributes()
        .withStringFromValueFunction ([falseText, trueText] (bool value, int) { return value ? trueText : falseText; })
        .withValueFromStringFunction (
            [trueText] (const juce::String& text) { return text.equalsIgnoreCase (trueText) || text == "1"; });
}

float readNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text.getFloatValue();

    ++p;
    if (*p == '-' || *p == '+')
        ++p;

    // Leading zeros say nothing about the exponent's size: "1e0000005" counts as one digit.
    const auto digitsStart = p;
    while (*p == '0')
        ++p;

    auto numDigits = 0;
    for (auto q = p; q.isDigit(); ++q)
        ++numDigits;

    // Four digits already lie beyond every float; what follows the number is ignored anyway.
    if (numDigits <= 4)
        return text.getFloatValue();

    // Keeps the number and the exponent's sign but swaps the digits: "2e-123456" is read as
    // "2e-9999", which gives zero, and "2e123456" as "2e9999", infinity.
    return (juce::String (text.getCharPointer(), digitsStart) + "9999").getFloatValue();
}

float finiteOr (float parsed, float fallback) noexcept
{
    if (std::isnan (parsed))
        return fallback;

    if (std::isinf (parsed))
        return parsed > 0.0f ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();

    return parsed;
}

juce::AudioParameterFloatAttributes withFiniteTextParsing (const juce::AudioParameterFloatAttributes& attributes,
                                                           float fallback)
{
    // Null when the attributes carry no parser; getFloatValue then reads the text.
    auto parse = attributes.getValueFromStringFunction();

    return attributes.withValueFromStringFunction ([parse, fallback] (const juce::String& text) {
        return finiteOr (parse != nullptr ? parse (text) : text.getFloatValue(), fallback);
    });
}

} // namespace vn::pluginCore

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::pluginCore
{

/** Value text with a fixed number of decimals, or the value rounded (ties to even) when
    numDecimals is 0. A host's maximum text length smaller than numDecimals lowers the
    number of decimals. Text to value reads the number at the start of the text.
*/
juce::AudioParameterFloatAttributes getFloatParameterAttributesWithNDecimals (int numDecimals);

/** Gain text: "-inf" at and below the floor, "0" for values within 1e-8 of zero, otherwise
    one decimal.
*/
juce::AudioParameterFloatAttributes getFloatParameterAttributesWithInfinityText (float floor);

/** Two texts for a switch. Text to value is true for the true text in any letter case, or
    for "1"; anything else is false.
*/
juce::AudioParameterBoolAttributes getBoolParameterAttributesWithText (const juce::String& falseText,
                                                                       const juce::String& trueText);

/** The number at the start of a text, read as juce::String::getFloatValue reads it, except
    that an exponent of more digits than JUCE's reader can hold (it overflows an int) gives
    infinity or zero as its size means.
*/
float readNumber (const juce::String& text);

/** A number parsed from text that is not finite never reaches a parameter: NaN gives the
    fallback, and an infinity the largest finite float of its sign, which the parameter's
    range then clamps.
*/
float finiteOr (float parsed, float fallback) noexcept;

/** The same attributes, with text parsing made safe by finiteOr (parsed, fallback). */
juce::AudioParameterFloatAttributes withFiniteTextParsing (const juce::AudioParameterFloatAttributes& attributes,
                                                           float fallback);

} // namespace vn::pluginCore

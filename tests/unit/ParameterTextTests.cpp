/*
 * Checks how parameter values turn into display text and how typed text turns back into values.
 * The tests get an attributes object from a factory function and call the two conversion functions
 * stored in it, so no parameter or processor has to exist. Tables pair an input with the exact
 * text or number expected, and the failing input is streamed into the message. The last test
 * covers the guard that keeps NaN and infinity out of parsed values.
 */
#include "core/ParameterText.h"
#include "engine/FreqParamFormat.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{
struct ValueTextCase
{
    float value;
    // Handed to the conversion function as its second argument; 0 sets no limit. Tables whose loop
    // calls textOf with two arguments leave this field unread.
    int maximumLength;
    const char* expected;
};

juce::String textOf (const juce::AudioParameterFloatAttributes& attributes, float value, int maximumLength = 0)
{
    return attributes.getStringFromValueFunction() (value, maximumLength);
}

float valueOf (const juce::AudioParameterFloatAttributes& attributes, const juce::String& text)
{
    return attributes.getValueFromStringFunction() (text);
}
} // namespace

TEST (ParameterText, DecimalsStyleRoundsTiesToEvenAndHonoursMaximumLength)
{
    const auto whole = pluginCore::getFloatParameterAttributesWithNDecimals (0);
    const auto twoDecimals = pluginCore::getFloatParameterAttributesWithNDecimals (2);

    // Exact halves go to the even neighbour: 2.5 gives 2 and 50.5 gives 50, while 3.5 gives 4 and
    // 99.5 gives 100.
    for (const auto& c : { ValueTextCase { 2.5f, 0, "2" },
                           { 3.5f, 0, "4" },
                           { -0.6f, 0, "-1" },
                           { 99.5f, 0, "100" },
                           { 49.5f, 0, "50" },
                           { 50.5f, 0, "50" },
                           { 15.0f, 0, "15" },
                           { 0.5f, 0, "0" } })
        EXPECT_EQ (textOf (whole, c.value, c.maximumLength), c.expected) << c.value;

    // The length limits decimals, not characters: 1 turns 12.345 into "12.3", which is four
    // characters long. A limit of 5 adds nothing to the style's own two decimals.
    for (const auto& c : { ValueTextCase { 12.345f, 0, "12.35" }, { 12.345f, 1, "12.3" }, { 12.345f, 5, "12.35" } })
        EXPECT_EQ (textOf (twoDecimals, c.value, c.maximumLength), c.expected) << c.maximumLength;

    // The style with no decimals still parses the fraction, and the trailing unit is ignored.
    EXPECT_FLOAT_EQ (valueOf (whole, "42.5 %"), 42.5f);
}

TEST (ParameterText, GainStyleShowsMinusInfinityAtTheFloor)
{
    const auto gain = pluginCore::getFloatParameterAttributesWithInfinityText (-48.0f);

    // The floor is tested on the value, not on its rounded text: -47.96 rounds to "-48.0" yet
    // stays a number. Likewise only a value at or extremely near zero gives the bare "0"; 0.04
    // keeps its decimal.
    for (const auto& c : { ValueTextCase { -48.0f, 0, "-inf" },
                           { -60.0f, 0, "-inf" },
                           { -47.96f, 0, "-48.0" },
                           { 0.0f, 0, "0" },
                           { 1.0e-9f, 0, "0" },
                           { 0.04f, 0, "0.0" },
                           { -0.04f, 0, "-0.0" },
                           { -6.0f, 0, "-6.0" },
                           { 18.0f, 0, "18.0" } })
        EXPECT_EQ (textOf (gain, c.value), c.expected) << c.value;
}

TEST (ParameterText, SwitchStyleAcceptsTrueTextInAnyCaseOrOne)
{
    const auto attributes = pluginCore::getBoolParameterAttributesWithText ("Off", "On");
    const auto& toText = attributes.getStringFromValueFunction();
    const auto& toValue = attributes.getValueFromStringFunction();

    EXPECT_EQ (toText (true, 0), "On");
    EXPECT_EQ (toText (false, 0), "Off");

    for (const auto* text : { "On", "on", "ON", "1" })
        EXPECT_TRUE (toValue (text)) << text;

    // Text other than the "On" label or "1" counts as off, even "true" or a label with a leading
    // space.
    for (const auto* text : { "Off", "0", "true", " On", "yes" })
        EXPECT_FALSE (toValue (text)) << text;
}

TEST (ParameterText, FilterFrequencyTexts)
{
    const auto attributes = Zorch2::FreqParamFormat::makeAttributes();

    // The unit follows the rounded value: 999.4 stays "999Hz", but 999.6 would round to 1000 and
    // so becomes "1.00k".
    for (const auto& c : { ValueTextCase { 20.0f, 0, "20Hz" },
                           { 20.5f, 0, "20.50Hz" },
                           { 20.004f, 0, "20.00Hz" },
                           { 440.0f, 0, "440Hz" },
                           { 999.4f, 0, "999Hz" },
                           { 999.6f, 0, "1.00k" },
                           { 1000.0f, 0, "1.00k" },
                           { 8000.0f, 0, "8.00k" },
                           { 12300.0f, 0, "12.3k" },
                           { 12500.0f, 0, "12.5k" },
                           { 20000.0f, 0, "20k" } })
        EXPECT_EQ (textOf (attributes, c.value), c.expected) << c.value;
}

TEST (ParameterText, FilterFrequencyParsing)
{
    const auto attributes = Zorch2::FreqParamFormat::makeAttributes();

    // A comma works as the decimal point, and a "k" in either case multiplies by 1000, so "2,5
    // kHz" gives 2500.
    const std::pair<const char*, float> cases[] = { { "2.5k", 2500.0f },    { "2,5 kHz", 2500.0f },
                                                    { "1,5 kHz", 1500.0f }, { "1500 Hz", 1500.0f },
                                                    { "800 Hz", 800.0f },   { "440hz", 440.0f },
                                                    { "2K", 2000.0f },      { "no digits", 0.0f } };

    for (const auto& [text, expected] : cases)
        EXPECT_FLOAT_EQ (valueOf (attributes, text), expected) << text;
}

TEST (ParameterText, LfoRateTexts)
{
    const auto attributes = Zorch2::FreqParamFormat::getLfoFreqParameterAttributes (20.0f);

    // The argument 20 prints without decimals only when met exactly; 19.999 rounds to "20.00".
    // Small values drop the leading zero, and 0.00005 is already shown as "0".
    for (const auto& c : { ValueTextCase { 20.0f, 0, "20" },
                           { 19.999f, 0, "20.00" },
                           { 0.0f, 0, "0" },
                           { 0.00005f, 0, "0" },
                           { 0.0005f, 0, ".0005" },
                           { 0.005f, 0, ".005" },
                           { 0.5f, 0, "0.50" },
                           { 12.34f, 0, "12.34" },
                           { 12.25f, 0, "12.25" } })
        EXPECT_EQ (textOf (attributes, c.value), c.expected) << c.value;
}

TEST (ParameterText, NonFiniteParsedValuesNeverReachAParameter)
{
    using pluginCore::finiteOr;

    // Only NaN takes the fallback; an infinity becomes the largest finite float of its sign.
    EXPECT_EQ (finiteOr (std::numeric_limits<float>::quiet_NaN(), -6.0f), -6.0f);
    EXPECT_EQ (finiteOr (std::numeric_limits<float>::infinity(), 0.0f), std::numeric_limits<float>::max());
    EXPECT_EQ (finiteOr (-std::numeric_limits<float>::infinity(), 0.0f), std::numeric_limits<float>::lowest());
    EXPECT_EQ (finiteOr (3.0f, 0.0f), 3.0f);

    const auto guarded =
        pluginCore::withFiniteTextParsing (pluginCore::getFloatParameterAttributesWithNDecimals (0), 15.0f);
    // "1e999" is too large for a double, so overflow is covered as well as the spelled-out names.
    for (const auto* text : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999" })
        EXPECT_TRUE (std::isfinite (valueOf (guarded, text))) << text;
}

/*
 * Builds the text conversions that cutoff and LFO rate parameters carry in their attributes. Each
 * public function pairs a value-to-text lambda with a parser; the cutoff pair handles units, while
 * the LFO pair shows bare numbers. The length argument JUCE passes to the text functions is
 * ignored.
 */
#include "engine/FreqParamFormat.h"

#include "core/ApproxEqual.h"
#include "core/ParameterText.h"

namespace vn::Zorch2::FreqParamFormat
{

namespace
{
    juce::String frequencyToText (float hz)
    {
        // The unit is chosen from the rounded value, so 999.6 becomes "1.00k" and not "1000Hz".
        const auto rounded = juce::roundToInt (hz);

        if (rounded > 999)
        {
            const auto kilo = hz * 0.001f;

            if (kilo < 10.0f)
                return juce::String (kilo, 2) + "k";

            if (kilo < 20.0f)
                return juce::String (kilo, 1) + "k";

            return juce::String (kilo) + "k";
        }

        if (hz >= 21.0f)
            return juce::String (rounded) + "Hz";

        if (approxEqual (hz, 20.0f))
            return juce::String (hz) + "Hz";

        return juce::String (hz, 2) + "Hz";
    }

    float textToFrequency (const juce::String& text)
    {
        // The comma must become a point before the filter below, which would drop it and read "2,5
        // kHz" as 25 instead of 2.5. Text without digits gives 0.
        const auto cleaned = text.trim().toLowerCase().replace (",", ".");
        auto value = cleaned.retainCharacters ("0123456789.").getFloatValue();

        if (cleaned.contains ("khz") || cleaned.endsWith ("k"))
            value *= 1000.0f;

        return value;
    }

    juce::String lfoRateToText (float rate, float maximumRate)
    {
        // Tested first, so a maximum of 20 reads "20" and not "20.00".
        if (approxEqual (rate, maximumRate))
            return juce::String (juce::roundToInt (rate));

        if (rate <= 0.0001f)
            return "0";

        // Very slow rates drop the leading zero to keep the text short.
        if (rate <= 0.001f)
            return juce::String (rate, 4).substring (1);

        // Two decimals could not show such a rate: 0.005 is written as "0.005" and then loses its
        // first character.
        if (rate <= 0.01f)
            return juce::String (rate, 3).substring (1);

        return juce::String (rate, 2);
    }
} // namespace

juce::AudioParameterFloatAttributes makeAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([] (float value, int) { return frequencyToText (value); })
        .withValueFromStringFunction (textToFrequency);
}

juce::AudioParameterFloatAttributes getLfoFreqParameterAttributes (float maximumRate)
{
    // The maximum is captured by value because the lambda outlives this call.
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([maximumRate] (float value, int) { return lfoRateToText (value, maximumRate); })
        .withValueFromStringFunction ([] (const juce::String& text) { return pluginCore::readNumber (text); });
}

} // namespace vn::Zorch2::FreqParamFormat

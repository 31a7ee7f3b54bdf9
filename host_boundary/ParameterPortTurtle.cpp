#include "ParameterPortTurtle.h"

#include <charconv>
#include <utility>

namespace vn::hostBoundary
{
// A port's symbol must be a C identifier: the parameter's ID where it is one.
static juce::String getPortSymbol (const juce::String& iri)
{
    juce::String symbol;

    for (const auto character : iri)
        symbol << juce::String::charToString (juce::CharacterFunctions::isLetterOrDigit (character) && character < 128
                                                  ? character : (juce::juce_wchar) '_');

    return symbol.isEmpty() || juce::CharacterFunctions::isDigit (symbol[0]) ? "_" + symbol : symbol;
}

// A number of a float range as a Turtle decimal ("100.0"): a bare "100" is an xsd:integer, which
// LV2 tools reject where a float belongs. The digits are the shortest that give the float's exact
// double value, so every reader of doubles gets the same float back, and std::to_chars ignores
// the locale.
static juce::String toDecimal (float value)
{
    // A range or default that is no number has no literal to stand for it.
    jassert (std::isfinite (value));
    const auto number = std::isfinite (value) ? (double) value : 0.0;

    char digits[128];
    const auto result = std::to_chars (std::begin (digits), std::end (digits), number, std::chars_format::fixed);
    jassert (result.ec == std::errc());
    const juce::String text (digits, (size_t) (result.ptr - digits));

    return text.containsChar ('.') ? text : text + ".0";
}

// The LV2 unit of a parameter's label, or none.
static const char* getUnit (const juce::String& label)
{
    static constexpr std::pair<const char*, const char*> units[]
    {
        { "%", "pc" }, { "dB", "db" }, { "Hz", "hz" }, { "kHz", "khz" }, { "ms", "ms" }, { "s", "s" }
    };

    for (const auto& [text, unit] : units)
        if (label == text)
            return unit;

    return nullptr;
}

void writeParameterPort (juce::OutputStream& os, int portIndex, const juce::AudioProcessorParameter& param,
                         const juce::String& iri, const juce::String& groupSymbol)
{
    os << "\t] , [\n"
          "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          "\t\tlv2:index " << portIndex << " ;\n"
          "\t\tlv2:symbol \"" << getPortSymbol (iri) << "\" ;\n"
          "\t\tlv2:name \"" << param.getName (1024) << "\" ;\n";

    if (groupSymbol.isNotEmpty())
        os << "\t\tpg:group plug:" << groupSymbol << " ;\n";

    const auto* rangedParam = dynamic_cast<const juce::RangedAudioParameter*> (&param);

    os << "\t\tlv2:default " << toDecimal (getPlainValue (param, param.getDefaultValue())) << " ;\n";

    if (rangedParam != nullptr)
    {
        os << "\t\tlv2:minimum " << toDecimal (rangedParam->getNormalisableRange().start) << " ;\n"
              "\t\tlv2:maximum " << toDecimal (rangedParam->getNormalisableRange().end) << " ;\n";
    }
    else
    {
        os << "\t\tlv2:minimum 0.0 ;\n"
              "\t\tlv2:maximum 1.0 ;\n";
    }

    if (const auto* unit = getUnit (param.getLabel()))
        os << "\t\tunits:unit units:" << unit << " ;\n";

    // Avoid writing out loads of scale points for parameters with lots of steps
    constexpr auto stepLimit = 1000;
    const auto numSteps = param.getNumSteps();

    if (! param.isDiscrete() || numSteps < 2 || numSteps >= stepLimit)
        return;

    // Whole steps of one, as choices and switches have, are integers. A switch is a choice of its
    // two texts too: GStreamer starts every lv2:toggled port off, whatever its default, which
    // would switch off what is on by default.
    const auto isInteger = rangedParam != nullptr && rangedParam->getNormalisableRange().interval == 1.0f;

    os << "\t\tlv2:portProperty " << (isInteger ? "lv2:integer , " : "") << "lv2:enumeration ;\n"
          "\t\tlv2:scalePoint ";

    const auto maxIndex = numSteps - 1;
    auto isFirst = true;

    for (int i = 0; i < numSteps; ++i)
    {
        const auto value = (float) i / (float) maxIndex;
        const auto text = param.getText (value, 1024);

        // A step without a text is none a host should offer.
        if (text.isEmpty())
            continue;

        // At the plain value, as the host sends and reads it (the parameter's range, like
        // lv2:minimum and lv2:maximum), not at the normalised one.
        const auto plainValue = rangedParam != nullptr ? rangedParam->convertFrom0to1 (value) : value;

        os << (isFirst ? "" : " , ") << "[\n"
              "\t\t\trdfs:label \"" << text << "\" ;\n"
              "\t\t\trdf:value " << toDecimal (plainValue) << " ;\n"
              "\t\t]";
        isFirst = false;
    }

    os << " ;\n";
}
} // namespace vn::hostBoundary

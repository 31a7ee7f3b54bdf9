// Inputs from outside that once broke the program: malformed text encodings in every file,
// blob and clipboard text, and number texts whose exponents overflow JUCE's reader.

#include "ProcessorTestSupport.h"

#include "core/ExternalText.h"
#include "core/ParameterText.h"
#include "engine/FreqParamFormat.h"
#include "engine/ThemeState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using namespace vn;
using namespace vn::test;

namespace
{
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (const auto value : values)
        block.append (&value, 1);
    return block;
}

juce::MemoryBlock bytes (const char* text, std::initializer_list<int> tail = {})
{
    juce::MemoryBlock block (text, std::strlen (text));
    for (const auto value : tail)
        block.append (&value, 1);
    return block;
}

juce::MemoryBlock binaryXml (const juce::MemoryBlock& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) text.getSize() + 1);
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    out.flush();
    return blob;
}

juce::String decoded (const juce::MemoryBlock& block)
{
    return pluginCore::textFromBytes (block.getData(), block.getSize());
}

/** A state with one drive value, whose "Data" tree ends with the given raw bytes. */
juce::MemoryBlock stateWithRawDataText (std::initializer_list<int> raw)
{
    auto text = bytes (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       "\n"
                       R"(<Zorch2><PARAMS><PARAM id="drive" value="33.0"/></PARAMS><Data note=")");
    text.append (bytes (raw).getData(), raw.size());
    text.append (R"("/></Zorch2>)", 12);
    return text;
}
} // namespace

TEST (ExternalText, MalformedSequencesBecomeReplacementCharacters)
{
    const auto replacement = juce::String::charToString (0xfffd);

    const struct
    {
        juce::MemoryBlock input;
        juce::String expected;
    } cases[] = {
        { bytes ("plain"), "plain" },
        { bytes ("caf", { 0xc3, 0xa9 }), juce::String::fromUTF8 ("caf\xc3\xa9") },
        { bytes ("end", { 0xf0 }), "end" + replacement }, // a lead byte just before the end
        { bytes ("cut", { 0xe2, 0x82 }), "cut" + replacement + replacement },
        { bytes ("a", { 0xff, 'b' }), "a" + replacement + "b" },
        { bytes ("over", { 0xc0, 0xaf }), "over" + replacement + replacement }, // overlong '/'
        { bytes ("sur", { 0xed, 0xa0, 0x80 }), "sur" + replacement + replacement + replacement },
        { bytes ({ 0xef, 0xbb, 0xbf, 'b', 'o', 'm' }), "bom" },
        { bytes ({ 'a', 0, 'b' }), "a" }, // text ends at a zero, as JUCE's readers end it
        { bytes ({ 0xff, 0xfe, 'h', 0, 'i', 0 }), "hi" }, // UTF-16, little-endian
        { bytes ({ 0xfe, 0xff, 0, 'h', 0, 'i' }), "hi" }, // UTF-16, big-endian
        { bytes ({ 0xff, 0xfe, 'x', 0, 0x00, 0xd8 }), "x" + replacement }, // lone surrogate at the end
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (decoded (c.input), c.expected) << c.expected;
        EXPECT_EQ (pluginCore::isWellFormedText (c.input.getData(), c.input.getSize()),
                   ! c.expected.contains (replacement))
            << c.expected;
    }
}

TEST (ExternalText, ClipboardTextWithATruncatedSequenceStillParses)
{
    const auto raw = bytes ("<Zorch2><PARAMS/></Zorch2>", { 0xf0 });
    const std::string terminated (static_cast<const char*> (raw.getData()), raw.getSize());
    const auto pasted = juce::String::fromUTF8 (terminated.c_str(), (int) raw.getSize());

    const auto xml = pluginCore::parseXmlText (pasted);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Zorch2");
}

TEST (ExternalText, ProcessingInstructionsInsideElementsCannotStallTheXmlReader)
{
    // JUCE's reader loops forever on the first two.
    const auto stalled = pluginCore::parseXmlText ("<?UT?>\n<Zorc<?x?>> l<?x?>> id=\"l");
    EXPECT_EQ (stalled, nullptr);

    const auto xml = pluginCore::parseXmlText (
        R"(<?xml version="1.0"?><Zorch2><PARAMS><?pi?>text<PARAM id="drive" value="33"/></PARAMS></Zorch2>)");
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("PARAMS"), nullptr);
    EXPECT_NE (xml->getChildByName ("PARAMS")->getChildByAttribute ("id", "drive"), nullptr);

    // A broken tag makes JUCE read what follows it as content; reading it ends, whatever it gives.
    (void) pluginCore::parseXmlText (R"(<Zorch><PARAMS a="1" b=c="0" x<?xml version="1"?>9"/></Zorch>)");

    // What JUCE writes comes through unchanged: the declaration, and "<" escaped elsewhere.
    const auto written = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>)") + "\n"
                         + R"(<a b="&lt;?x?&gt;"><!-- c --><d>&lt;?e?&gt;</d></a>)";
    EXPECT_EQ (pluginCore::parseableXmlText (written), written);
}

class MalformedFiles : public ::testing::Test
{
protected:
    ScopedCleanSettings settings;
    ScopedTempFolder folder;
};

TEST_F (MalformedFiles, HostBlobsAreReadWithoutOverrunAndKeepWhatIsReadable)
{
    auto processor = makeProcessor();
    setPlain (*processor, "drive", 10.0f);

    // The text stops inside the declaration with the lead byte of a four-byte sequence.
    restoreState (*processor, binaryXml (bytes (R"(<?xml version="1.0")", { 0xf0 })));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 10.0f);

    // One bad sequence inside a value costs that character only.
    restoreState (*processor, binaryXml (stateWithRawDataText ({ 'x', 0xf0 })));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 33.0f);
    EXPECT_EQ (processor->dataTree.getProperty ("note").toString(), "x" + juce::String::charToString (0xfffd));
}

TEST_F (MalformedFiles, PresetAndThemeFilesWithMalformedTextAreReadSafely)
{
    auto processor = makeProcessor();

    const auto preset = processor->presetsManager.userFolder.getChildFile ("Broken.vnpreset");
    const auto presetText = stateWithRawDataText ({ 0xe2, 0x82 });
    ASSERT_TRUE (preset.replaceWithData (presetText.getData(), presetText.getSize()));

    processor->presetsManager.loadPresetFile (preset, nullptr);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 33.0f);
    EXPECT_EQ (processor->presetsManager.getCurrentPresetFile(), preset);

    const struct
    {
        juce::MemoryBlock text;
        bool valid;
    } themes[] = {
        { bytes (R"(<theme mainColour="0xff112233" lfoAColour="0xff445566" lfoBColour="0xff778899" name=")",
                 { 0xc3, '"', '/', '>' }),
          true },
        { bytes ("<!-- unfinished ", { 0xf0 }), false },
        { bytes ("<?xml", { 0xe2 }), false },
    };

    for (const auto& theme : themes)
    {
        const auto file = folder / "Odd.xml";
        ASSERT_TRUE (file.replaceWithData (theme.text.getData(), theme.text.getSize()));

        Zorch2::ThemeColours colours;
        ASSERT_EQ (Zorch2::loadThemeFile (file, colours), theme.valid);
        if (theme.valid)
        {
            EXPECT_EQ (colours.main, 0xff112233u);
        }
    }
}

TEST_F (MalformedFiles, SettingsFileWithMalformedTextIsReadAndWrittenWellFormed)
{
    const auto file = pluginCore::PluginGlobalSettings::getSettingsFile();
    file.getParentDirectory().createDirectory();

    const auto isWellFormed = [&file] {
        juce::MemoryBlock stored;
        file.loadFileAsData (stored);
        return pluginCore::isWellFormedText (stored.getData(), stored.getSize());
    };

    // Cut off right after the lead byte of a sequence.
    const auto cut = bytes (R"(<PROPERTIES><VALUE name="settings"><settings defaultWidth="1400" note=")", { 0xf0 });
    ASSERT_TRUE (file.replaceWithData (cut.getData(), cut.getSize()));
    {
        pluginCore::PluginGlobalSettings::InnerData holder (file);
        EXPECT_FALSE (isWellFormed()); // reading leaves the file alone
        EXPECT_EQ (holder.settings.getNumProperties(), 0);
        holder.settings.setProperty ("defaultHeight", "700", nullptr);
    }
    EXPECT_TRUE (isWellFormed()); // what the last holder writes, having set a key

    const auto whole = bytes (R"(<PROPERTIES><VALUE name="settings"><settings defaultWidth="1400" note="a)",
                              { 0xc3, '"', '/', '>', '<', '/', 'V', 'A', 'L', 'U', 'E', '>', '<',
                                '/',  'P', 'R', 'O', 'P', 'E', 'R', 'T', 'I', 'E', 'S', '>' });
    ASSERT_TRUE (file.replaceWithData (whole.getData(), whole.getSize()));

    {
        pluginCore::PluginGlobalSettings::InnerData holder (file);
        EXPECT_EQ (holder.settings.getProperty ("defaultWidth").toString(), "1400");
        EXPECT_EQ (holder.settings.getProperty ("note").toString(), "a" + juce::String::charToString (0xfffd));
        holder.settings.setProperty ("defaultHeight", "700", nullptr);
    }
    EXPECT_TRUE (isWellFormed());

    // A processing instruction followed by text inside an element once stalled the reading.
    ASSERT_TRUE (file.replaceWithText (R"(<PROPERTIES><?x?>text<VALUE name="settings"><settings defaultWidth="900"/>)"
                                       R"(</VALUE></PROPERTIES>)"));
    const pluginCore::PluginGlobalSettings::InnerData reader (file);
    EXPECT_EQ (reader.settings.getProperty ("defaultWidth").toString(), "900");
}

TEST (ParameterTextNumbers, ExponentsTooLongForJucesReaderSaturate)
{
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "1e3900000016", std::numeric_limits<float>::infinity() },
        { "-2e99999999999999", -std::numeric_limits<float>::infinity() },
        { "3e-4000000000", 0.0f },
        { "  7.5e+00000000000000000001 dB", 75.0f }, // leading zeros do not count
        { "42", 42.0f },
        { "1.5e3k", 1500.0f },
        { "e99999999999", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pluginCore::readNumber (c.text), c.expected) << c.text;

    // Through a parameter's own text parsing: the range holds the result.
    const auto percent =
        pluginCore::withFiniteTextParsing (pluginCore::getFloatParameterAttributesWithNDecimals (0), 0.0f);
    EXPECT_EQ (percent.getValueFromStringFunction() ("9e3900000016"), std::numeric_limits<float>::max());

    const auto rate = Zorch2::FreqParamFormat::getLfoFreqParameterAttributes (20.0f);
    EXPECT_EQ (rate.getValueFromStringFunction() ("1e-3900000016"), 0.0f);
}

TEST (XmlNumbers, ExponentsOfAnyLengthReadAsStrtodReadsThem)
{
    // Every number in a preset, theme, state or settings file is read by JUCE's
    // readDoubleValue, whose exponent overflowed an int; and an integer part of a thousand
    // digits or more was read as a finite number. strtod's result is the sound one.
    const std::string thousandNines (1100, '9');

    const std::string texts[] = {
        "-1e444444444444444439", // from a fuzzed preset of the first generation
        "1e444444444444444439",
        "2.5e2147483648",
        "-7e-2147483649",
        "1E+0000000000000000000000000000000000000000000000000000000012",
        "3e99999999",
        "3e-99999999",
        thousandNines,
        "-" + thousandNines,
        thousandNines + "e-1090",
        // Ordinary numbers read as they always did.
        "0",
        "-6.0",
        "8000.0",
        "0.1",
        "1e39",
        "-1e-39",
        "123456789012345678",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "12.5e-3",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.size() > 60 ? text.substr (0, 30) + "... (" + std::to_string (text.size()) + " characters)"
                                       : text);
        const auto expected = std::strtod (text.c_str(), nullptr);

        const auto xml = juce::parseXML ("<PARAM value=\"" + juce::String (text) + "\"/>");
        ASSERT_NE (xml, nullptr);
        const auto read = xml->getDoubleAttribute ("value");

        EXPECT_EQ (read, expected);
        EXPECT_EQ (std::signbit (read), std::signbit (expected));
        EXPECT_EQ (juce::String (text).getFloatValue(), (float) expected);
    }
}

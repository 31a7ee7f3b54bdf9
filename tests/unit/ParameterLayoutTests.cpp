/*
 * Pins down what a host and a user see of the plug-in's parameters, so that a change of order, ID,
 * text, range or choice list fails here. One test walks the processor's own parameter list beside
 * a table of expected rows; the others look parameters up by ID. Values go through each
 * parameter's own conversions in both directions: plain value to normalised to text, and typed
 * text to normalised to plain value. Nothing here sets a parameter, so each test sees the defaults
 * of a newly built processor.
 */
#include "engine/ParameterLayout.h"
#include "engine/PluginAudioProcessor.h"
#include "engine/Zorch2Ids.h"

#include <gtest/gtest.h>

using namespace vn::Zorch2;

namespace
{
// One expected parameter. A row's position in the table is the parameter's index in the host's
// list, so inserting or moving a row means the layout itself has moved.
struct ParameterRow
{
    const char* id;
    const char* name;
    // Empty where there is no separate unit. The filter cutoff has none because its value text
    // carries the unit itself, as in "440Hz" or "20k".
    const char* label;
    const char* defaultText;
};

// Host order, display names, labels and the text of each default value.
const ParameterRow expectedParameters[] = {
    { "dry", "Dry", "dB", "-6.0" },
    { "wet", "Wet", "dB", "-6.0" },
    { "dryEnabled", "Dry On/Off", "", "On" },
    { "wetEnabled", "Wet On/Off", "", "On" },
    { "dryWetLink", "Dry Wet Link", "", "Unlinked" },
    { "drive", "Drive", "%", "0" },
    { "driveCharacter", "Drive Character", "%", "0" },
    { "driveModDepth", "Drive Mod Depth", "%", "0" },
    { "crushDitherAmount", "Crush Dither", "%", "0" },
    { "crushDitherDualMode", "Crush Dither Dual Mode", "", "Per-Channel" },
    { "crush", "Crush", "%", "0" },
    { "crushModDepth", "Crush Mod Depth", "%", "0" },
    { "downsamp", "Downsamp", "%", "0" },
    { "downsampModDepth", "Downsamp Mod Depth", "%", "0" },
    { "downsampJitter", "Downsamp Jitter", "%", "0" },
    { "downsampJitterDualMode", "Jitter Dual Mode", "", "Shared" },
    { "filterEnabled", "Filter On/Off", "", "On" },
    { "filterType", "Filter Type", "", "Lowpass" },
    { "filterPosition", "Filter Position", "", "Output" },
    { "filterFreq", "Filter Freq", "", "8.00k" },
    { "filterRes", "Filter Res", "%", "15" },
    { "filterFreqModDepth", "Filter Freq Mod Depth", "%", "0" },
    { "filterResModDepth", "Filter Res Mod Depth", "%", "0" },
    { "lfo0Depth", "LFO A Depth", "%", "100" },
    { "lfo0SyncOrFree", "LFO A Sync Or Free", "", "Free" },
    { "lfo0FreeRate", "LFO A Free Rate", "Hz", "0" },
    { "lfo0SyncedPeriod", "LFO A Synced Period", "", "1/4" },
    { "lfo0Waveform", "LFO A Waveform", "", "sine" },
    { "lfo0PhaseDiff", "LFO A L/R Phase Offset", "%", "0" },
    { "lfo1Depth", "LFO B Depth", "%", "100" },
    { "lfo1SyncOrFree", "LFO B Sync Or Free", "", "Free" },
    { "lfo1FreeRate", "LFO B Free Rate", "Hz", "0" },
    { "lfo1SyncedPeriod", "LFO B Synced Period", "", "1/4" },
    { "lfo1Waveform", "LFO B Waveform", "", "sine" },
    { "lfo1PhaseDiff", "LFO B L/R Phase Offset", "%", "0" },
    { "driveModSource", "Drive Mod Source", "", "LFO A" },
    { "crushModSource", "Crush Mod Source", "", "LFO A" },
    { "downsampModSource", "Downsamp Mod Source", "", "LFO A" },
    { "filterFreqModSource", "Filter Freq Mod Source", "", "LFO A" },
    { "filterResModSource", "Filter Res Mod Source", "", "LFO A" },
    { "compEnabled", "Comp On/Off", "", "Off" },
    { "compAmount", "Comp Amount", "%", "0" },
    { "compPhat", "Comp Phat", "", "On" },
    { "oversampling", "Oversampling", "", "off" },
};

class ParameterLayoutTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Takes a value in the parameter's own units, or the index for a choice, since getText expects
    // the normalised 0 to 1 form.
    juce::String textAt (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), 0);
    }

    // GoogleTest builds a new fixture for each test, so no state passes from one test to another.
    PluginAudioProcessor processor;
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesTheParametersInOrderWithNamesLabelsAndDefaults)
{
    const auto& parameters = processor.getParameters();
    // An assertion that stops the test, because the loop uses the processor's count to index the
    // table.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id) << i;
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        // 100 is the maximum length asked for, well above the longest name in the table, so no
        // name is cut short.
        EXPECT_EQ (p->getName (100), row.name) << row.id;
        EXPECT_EQ (p->getLabel(), row.label) << row.id;
        // Equals the default's text only because nothing has changed the parameter since
        // construction.
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
        EXPECT_FALSE (p->isMetaParameter()) << row.id;
    }
}

TEST_F (ParameterLayoutTest, ChoiceListsHaveTheirFixedLengths)
{
    // A choice is normalised as index / (count - 1), so a new length shifts what stored automation
    // means. Index 10 of 16 is 10/15 = 0.667; with 17 entries the same 0.667 gives 10.67, which
    // rounds to index 11.
    const std::pair<const char*, int> lengths[] = { { "filterType", 16 },  { "filterPosition", 6 },
                                                    { "lfo0Waveform", 8 }, { "lfo1Waveform", 8 },
                                                    { "oversampling", 8 }, { "lfo0SyncedPeriod", 33 } };

    // The cast to a reference throws std::bad_cast if a parameter is no longer a choice, which
    // also fails the test.
    for (const auto& [id, length] : lengths)
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter (id)).choices.size(), length) << id;

    // Placeholder entries count as entries: removing one would renumber the choices after it.
    EXPECT_EQ (textAt ("filterType", 4.0f), "reserved");
    EXPECT_EQ (textAt ("oversampling", 5.0f), "");
    EXPECT_EQ (textAt ("lfo0Waveform", 4.0f), "ramp down");
    EXPECT_EQ (textAt ("lfo1SyncedPeriod", 0.0f), "16/1d");
    EXPECT_EQ (textAt ("lfo1SyncedPeriod", 32.0f), "1/64T");
}

TEST_F (ParameterLayoutTest, ValueTextsOfTheLayout)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // Covers the places where the format switches: the bottom of the dry gain reads "-inf", and
    // zero drops its decimals. The two halves for filterRes fit ties going to the even neighbour:
    // 99.5 shows 100 but 0.5 shows 0.
    const Case cases[] = {
        { "dry", -48.0f, "-inf" },       { "dry", -6.0f, "-6.0" },          { "dry", 0.0f, "0" },
        { "dry", 18.0f, "18.0" },        { "filterRes", 99.5f, "100" },     { "filterRes", 0.5f, "0" },
        { "filterFreq", 20.0f, "20Hz" }, { "filterFreq", 440.0f, "440Hz" }, { "filterFreq", 20000.0f, "20k" },
        { "lfo0FreeRate", 20.0f, "20" }, { "lfo0FreeRate", 0.0f, "0" },     { "lfo0FreeRate", 0.5f, "0.50" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textAt (c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST_F (ParameterLayoutTest, SkewsPutTheMiddleOfEachControlWhereIntended)
{
    // With a linear range from 20 to 20000 Hz the middle would be 10010 Hz; the skew brings it
    // down to 1000.
    EXPECT_NEAR (parameter ("filterFreq").convertFrom0to1 (0.5f), 1000.0f, 0.5f);
    EXPECT_NEAR (parameter ("lfo0FreeRate").convertFrom0to1 (0.5f), 2.0f, 0.001f);
}

TEST_F (ParameterLayoutTest, TextEntrySetsValues)
{
    struct Case
    {
        const char* id;
        const char* text;
        // For a choice this is the index, so "x4" is entry 2 and "Comb" entry 3; for a switch it
        // is 0 or 1.
        float plainValue;
    };

    // "yes" must give off although compPhat defaults to on, which shows that an unrecognised word
    // is not replaced by the default.
    const Case cases[] = {
        { "compPhat", "on", 1.0f },     { "compPhat", "ON", 1.0f },        { "compPhat", "1", 1.0f },
        { "compPhat", "yes", 0.0f },    { "filterFreq", "2.5k", 2500.0f }, { "filterFreq", "800 Hz", 800.0f },
        { "dry", "-12", -12.0f },       { "drive", "42", 42.0f },          { "oversampling", "x4", 2.0f },
        { "filterType", "Comb", 3.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // getValueForText only converts and leaves the parameter as it is. The tolerance absorbs
        // the float error of going to the normalised form and back.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plainValue, 0.01f) << c.id << " " << c.text;
    }
}

TEST_F (ParameterLayoutTest, TextThatIsNotAFiniteNumberNeverReachesAParameter)
{
    for (const auto* id : { "dry", "drive", "filterFreq", "lfo0FreeRate" })
    {
        auto& p = parameter (id);

        // "1e999" is too large for a double and overflows to infinity when parsed. "-inf" is also
        // what the dry gain displays at its bottom, so a user can well type it back.
        for (const auto* text : { "nan", "inf", "-inf", "1e999", "-1e999" })
        {
            const auto normalised = p.getValueForText (text);
            EXPECT_TRUE (std::isfinite (normalised)) << id << " " << text;
            EXPECT_GE (normalised, 0.0f);
            EXPECT_LE (normalised, 1.0f);
        }
    }

    // JUCE reads "nan" as NaN, which the parameter replaces by its default. (The cutoff's
    // parser keeps only digits, so there "nan" reads as 0 and is clamped.)
    for (const auto* id : { "dry", "drive", "lfo0FreeRate" })
        EXPECT_FLOAT_EQ (parameter (id).getValueForText ("nan"), parameter (id).getDefaultValue()) << id;
}

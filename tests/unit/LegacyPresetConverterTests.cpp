/*
 * Converts small hand-written first-generation presets in a temporary folder and checks what comes
 * out, from the exact file text down to single parameter values. A test writes XML below the
 * source folder, runs the conversion through the fixture and reads the result back, either as raw
 * text or as a table of ids and values. Several tests also hold the conversion against the search
 * for pending presets, which has to name the same files that the conversion would write. What
 * already exists in the destination decides what is pending, so blocking paths must be set up
 * before converting. The closing tests load a converted preset into a processor and check where
 * the legacy folder lies.
 */
#include "ProcessorTestSupport.h"

#include "engine/PresetBanks.h"
#include "presets/ZorchPresetConverter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vn::test;
namespace Z = vn::Zorch2;

namespace
{

// GoogleTest builds a new fixture object for each test, so the paths are set up anew every time.
// Neither preset folder is created by the fixture: the source appears with the first written
// preset, and the destination either by a test's own hand or through the conversion.
class LegacyPresetConverterTest : public ::testing::Test
{
protected:
    /** Writes a first-generation preset below the source folder. */
    juce::File writeLegacy (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = source.getChildFile (relativePath);
        // Paths such as "Sub/Deeper/B.vnpreset" need their folders before the text can be written.
        // For a preset at the top level this creates the source folder itself.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    /** A first-generation preset with these attributes on "PARAMS". */
    juce::File writeLegacyParams (const juce::String& relativePath, const juce::String& attributes)
    {
        // The attributes are pasted in unescaped, so they must already be well-formed name="value"
        // pairs, separated by spaces. The version is fixed; tests that need another root or
        // version call writeLegacy with the whole text.
        return writeLegacy (relativePath,
                            "<?xml version=\"1.0\"?>\n<Zorch version=\"1.2.0\"><PARAMS " + attributes + "/></Zorch>\n");
    }

    juce::File destinationOf (const juce::String& relativePath) const
    {
        // getChildFile treats a leading "~" as a home folder, so this helper does not suit names
        // that start with one; the tilde test builds its paths by joining strings instead.
        return destination.getChildFile (relativePath);
    }

    std::vector<double> convertAll (std::function<bool()> shouldExit = [] { return false; })
    {
        // Holds one entry per progress call, in order. The list is empty when there is nothing to
        // convert, which lets a test tell an idle run from one that processed files.
        std::vector<double> progress;
        // The tag and version are fixed here so that the expected texts do not change with the
        // plug-in's own version. Only the processor test passes the real ones.
        Z::convertLegacyPresets (source, destination, ".vnpreset", "Zorch2", "1.0.1", shouldExit,
                                 [&] (double value) { progress.push_back (value); });
        return progress;
    }

    /** The converted "PARAMS" of one preset as id -> value text, in file order. */
    static juce::StringPairArray convertedParams (const juce::File& file)
    {
        // A file that is missing or cannot be parsed, or one without "PARAMS", gives an empty
        // array. Reading an unknown id then returns an empty string, so checks for absence have to
        // use containsKey.
        juce::StringPairArray values;

        if (const auto xml = juce::parseXML (file))
            if (auto* params = xml->getChildByName ("PARAMS"))
                for (auto* param : params->getChildIterator())
                    values.set (param->getStringAttribute ("id"), param->getStringAttribute ("value"));

        return values;
    }

    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are built from this folder.
    ScopedTempFolder scratch;
    juce::File source = scratch / "Zorch/presets", destination = scratch / "Zorch2/presets";
};

} // namespace

//==============================================================================
TEST_F (LegacyPresetConverterTest, AnActiveHighPassFilterIsWrittenByteForByte)
{
    // The input carries details with a fate of their own: a child inside PARAMS, which is dropped,
    // a sibling element, which is kept, and low-pass values, which go unused because filterType 1
    // selects the high-pass ones.
    writeLegacy ("Bass/Growl.vnpreset",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Zorch version=\"1.2.0\" company=\"Vornak\">\n"
                 "  <PARAMS drive=\"12.5\" bypassFilter=\"0\" filterType=\"1\" hipassFreq=\"500\" hipassRes=\"0.5\""
                 " lowpassFreq=\"9000\" lowpassRes=\"0.1\" wet=\"0\" lfoSyncOrFree=\"1\" lfoSyncedPeriod=\"19\""
                 " lfoWaveform=\"2\" lfoFreeRate=\"3.5\"><junk/></PARAMS>\n"
                 "  <Extra keep=\"yes\"/>\n"
                 "</Zorch>\n");

    // One pending file means a single report of 0.0, made as the file starts. No closing 1.0
    // follows.
    EXPECT_EQ (convertAll(), std::vector<double> { 0.0 });

    // The order is part of the check. Old parameters that keep their id come first, then the fixed
    // values, then the ones derived from renamed or inverted attributes. Copied values keep their
    // text ("12.5"), while computed ones are written as doubles ("500.0"). The resonance of 0.5
    // becomes 50.0 and also lowers wet from 0 by about 9.54, close to 20 * log10 (1/3). Line ends
    // are "\r\n" although the input used "\n".
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Zorch2 version=\"1.0.1\" company=\"Vornak\" fromPlugin=\"Zorch\" fromVersion=\"1.2.0\">\r\n"
        "  <PARAMS>\r\n"
        "    <PARAM id=\"drive\" value=\"12.5\"/>\r\n"
        "    <PARAM id=\"filterType\" value=\"2\"/>\r\n"
        "    <PARAM id=\"wet\" value=\"-9.542410598238892\"/>\r\n"
        "    <PARAM id=\"driveCharacter\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"oversampling\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"filterPosition\" value=\"1.0\"/>\r\n"
        "    <PARAM id=\"lfo0Depth\" value=\"100.0\"/>\r\n"
        "    <PARAM id=\"lfo1Depth\" value=\"100.0\"/>\r\n"
        "    <PARAM id=\"lfo0PhaseDiff\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"lfo1PhaseDiff\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"lfo1SyncOrFree\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"lfo1SyncedPeriod\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"lfo1Waveform\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"lfo1FreeRate\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"driveModSource\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"crushModSource\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"downsampModSource\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"filterFreqModSource\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"filterResModSource\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"compEnabled\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"compAmount\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"compPhat\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"crushDitherAmount\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"crushDitherDualMode\" value=\"1.0\"/>\r\n"
        "    <PARAM id=\"downsampJitter\" value=\"0.0\"/>\r\n"
        "    <PARAM id=\"downsampJitterDualMode\" value=\"1.0\"/>\r\n"
        "    <PARAM id=\"dryEnabled\" value=\"1\"/>\r\n"
        "    <PARAM id=\"wetEnabled\" value=\"1\"/>\r\n"
        "    <PARAM id=\"filterEnabled\" value=\"1.0\"/>\r\n"
        "    <PARAM id=\"lfo0SyncOrFree\" value=\"1.0\"/>\r\n"
        "    <PARAM id=\"lfo0SyncedPeriod\" value=\"19.0\"/>\r\n"
        "    <PARAM id=\"lfo0Waveform\" value=\"2.0\"/>\r\n"
        "    <PARAM id=\"lfo0FreeRate\" value=\"3.5\"/>\r\n"
        "    <PARAM id=\"filterFreq\" value=\"500.0\"/>\r\n"
        "    <PARAM id=\"filterRes\" value=\"50.0\"/>\r\n"
        "  </PARAMS>\r\n"
        "  <Extra keep=\"yes\"/>\r\n"
        "</Zorch2>\r\n";

    EXPECT_EQ (destinationOf ("Bass/Growl.vnpreset").loadFileAsString(), expected);
}

// Covers the conversion rules one at a time. Every case becomes its own preset file, a single run
// converts them all, and the results are then compared only for the ids a case lists.
TEST_F (LegacyPresetConverterTest, WorkedExamples)
{
    struct Case
    {
        const char* name;
        juce::String attributes;
        std::vector<std::pair<const char*, const char*>> expected; // id, value text; nullptr = absent
    };

    // Two wet cases show the resonance rule: -3 with a resonance of 0.25 gives about -9.02, a drop
    // of about 6.02, whereas a bypassed filter leaves the wet text "0" untouched. The result does
    // not go below -100. A missing bypassFilter counts as an active filter. A missing LFO
    // attribute becomes 0.0, but one that reads as "nan" is left out altogether, and its old name
    // disappears too.
    const std::vector<Case> cases {
        { "bypassed filter keeps the wet level",
          R"(bypassFilter="1" filterType="1" hipassFreq="500" hipassRes="0.5" wet="0")",
          { { "wet", "0" },
            { "filterEnabled", "0.0" },
            { "filterFreq", "500.0" },
            { "filterRes", "50.0" },
            { "filterType", "2" },
            { "hipassFreq", nullptr },
            { "hipassRes", nullptr },
            { "bypassFilter", nullptr } } },
        { "no wet and no resonance", R"(bypassFilter="0")", { { "wet", "0.0" }, { "filterEnabled", "1.0" } } },
        { "wet at the floor", R"(bypassFilter="0" wet="-100" lowpassRes="0.3")", { { "wet", "-100.0" } } },
        { "wet below the floor", R"(wet="-120")", { { "wet", "-100.0" } } },
        { "low-pass resonance with a wet level",
          R"(wet="-3" lowpassRes="0.25" lowpassFreq="1200")",
          { { "wet", "-9.020589041166124" }, { "filterFreq", "1200.0" }, { "filterRes", "25.0" } } },
        { "absent bypass switches",
          R"(bypassFilter="0")",
          { { "dryEnabled", "1" },
            { "wetEnabled", "1" },
            { "filterEnabled", "1.0" },
            { "bypassDrySignal", nullptr } } },
        { "bypassed dry and wet paths",
          R"(bypassDrySignal="1" bypassWetSignal="1")",
          { { "dryEnabled", "0" }, { "wetEnabled", "0" } } },
        { "no filter type reads the low-pass values",
          R"(lowpassFreq="800" lowpassRes="0.2" hipassFreq="50" hipassRes="0.9")",
          { { "filterType", "0" }, { "filterFreq", "800.0" }, { "filterRes", "20.0" }, { "lowpassFreq", nullptr } } },
        { "filter type 3 stays and reads the low-pass values",
          R"(filterType="3" lowpassFreq="800" lowpassRes="0.2" hipassFreq="50")",
          { { "filterType", "3" }, { "filterFreq", "800.0" }, { "filterRes", "20.0" } } },
        { "the LFO becomes LFO A",
          R"(lfoSyncedPeriod="19")",
          { { "lfo0SyncedPeriod", "19.0" },
            { "lfo1SyncedPeriod", "0.0" },
            { "lfo0Waveform", "0.0" },
            { "lfoSyncedPeriod", nullptr } } },
        { "values that read as no number leave their parameters at the defaults",
          R"(bypassFilter="0" wet="-3" lfoSyncedPeriod="nan" lowpassFreq="nan" lowpassRes="nan")",
          { { "lfo0SyncedPeriod", nullptr },
            { "filterFreq", nullptr },
            { "filterRes", nullptr },
            { "wet", "-3.0" },
            { "lfoSyncedPeriod", nullptr } } },
        { "fixed values win over old ones",
          R"(oversampling="3" compEnabled="1" drive="40")",
          { { "oversampling", "0.0" }, { "compEnabled", "0.0" }, { "drive", "40" } } },
    };

    // The index in the file name ties a result back to its case, so both loops must build the name
    // in the same way.
    for (size_t i = 0; i < cases.size(); ++i)
        writeLegacyParams ("Case" + juce::String ((int) i) + ".vnpreset", cases[i].attributes);

    convertAll();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Adds the case name to every failure message below, since the file names alone say
        // nothing about the rule being tested.
        SCOPED_TRACE (cases[i].name);
        const auto values = convertedParams (destinationOf ("Case" + juce::String ((int) i) + ".vnpreset"));

        for (const auto& [id, text] : cases[i].expected)
        {
            // Absence needs its own branch: values[id] gives an empty string for a missing id,
            // which would look the same as a parameter written with an empty value.
            if (text == nullptr)
                EXPECT_FALSE (values.containsKey (id)) << id;
            else
                EXPECT_EQ (values[id], text) << id;
        }
    }
}

// Shows which variations of the outer tags are accepted. A missing version, a lower-case "params"
// and a missing PARAMS still convert; a lower-case root or broken XML does not.
TEST_F (LegacyPresetConverterTest, RootAndParamsTags)
{
    writeLegacy ("NoVersion.vnpreset", R"(<Zorch><PARAMS drive="5"/></Zorch>)");
    writeLegacy ("LowerCaseParams.vnpreset", R"(<Zorch version="1.0"><params drive="5"/></Zorch>)");
    writeLegacy ("NoParams.vnpreset", R"(<Zorch version="1.1" other="x"><Something/></Zorch>)");
    writeLegacy ("LowerCaseRoot.vnpreset", R"(<zorch version="1.0"><PARAMS drive="5"/></zorch>)");
    writeLegacy ("Broken.vnpreset", R"(<Zorch version="1.0"><PARAMS)");

    convertAll();

    // Gives a null pointer if the converted file is missing or cannot be parsed, so a test has to
    // check the result before reading from it.
    const auto root = [this] (const char* name) { return juce::parseXML (destinationOf (name)); };

    const auto noVersion = root ("NoVersion.vnpreset");
    ASSERT_NE (noVersion, nullptr);
    EXPECT_EQ (noVersion->getTagName(), "Zorch2");
    // getStringAttribute also returns an empty string for a missing attribute. Only this check
    // proves that fromVersion is written even when the old preset had no version.
    EXPECT_TRUE (noVersion->hasAttribute ("fromVersion"));
    EXPECT_EQ (noVersion->getStringAttribute ("fromVersion"), "");
    EXPECT_EQ (noVersion->getStringAttribute ("version"), "1.0.1");

    EXPECT_EQ (convertedParams (destinationOf ("LowerCaseParams.vnpreset"))["drive"], "5");
    EXPECT_NE (root ("LowerCaseParams.vnpreset")->getChildByName ("PARAMS"), nullptr);

    // Without PARAMS no parameter list is made up, not even for the fixed values. The old version
    // attribute keeps its place but takes the new number, other attributes stay, and the two
    // origin attributes are added at the end.
    EXPECT_EQ (destinationOf ("NoParams.vnpreset").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<Zorch2 version=\"1.0.1\" other=\"x\" fromPlugin=\"Zorch\" fromVersion=\"1.1\">\r\n"
               "  <Something/>\r\n"
               "</Zorch2>\r\n");

    // What is not a first-generation preset leaves nothing behind, not even an empty file.
    EXPECT_FALSE (destinationOf ("LowerCaseRoot.vnpreset").exists());
    EXPECT_FALSE (destinationOf ("Broken.vnpreset").exists());
}

//==============================================================================
TEST_F (LegacyPresetConverterTest, ProgressCountsEveryFileNotAlreadyImported)
{
    for (int i = 0; i < 4; ++i)
        writeLegacyParams ("P" + juce::String (i) + ".vnpreset", R"(drive="1")");

    // The fraction is the number of files already handled divided by the total, reported before
    // each file: 0/4, 1/4, 2/4 and 3/4.
    EXPECT_EQ (convertAll(), (std::vector<double> { 0.0, (double) 0.25f, (double) 0.5f, (double) 0.75f }));

    // A second run finds them all done.
    EXPECT_TRUE (convertAll().empty());

    // Asked to stop, the walk ends before the next file.
    destination.deleteRecursively();
    // The callback answers false twice and true the third time. Exactly two reports and two files
    // therefore show that it is asked once per file, before that file is reported or written.
    int asked = 0;
    EXPECT_EQ (convertAll ([&] { return ++asked > 2; }).size(), 2u);
    EXPECT_EQ (destination.findChildFiles (juce::File::findFiles, true).size(), 2);
}

// A path counts as taken whether a file or a folder sits there. Both kinds must be left out of the
// pending list and survive the conversion unchanged.
TEST_F (LegacyPresetConverterTest, WhatIsAlreadyInTheUserBankIsNeverReplaced)
{
    writeLegacyParams ("Kept.vnpreset", R"(drive="1")");
    writeLegacyParams ("Folder.vnpreset", R"(drive="1")");
    writeLegacyParams ("New.vnpreset", R"(drive="1")");
    destination.createDirectory();
    // This text is not a valid preset, so the check after the run also shows that existing content
    // is not judged before it is kept.
    destinationOf ("Kept.vnpreset").replaceWithText ("mine");
    destinationOf ("Folder.vnpreset").createDirectory();

    EXPECT_EQ (Z::findPendingLegacyPresets (source, destination, ".vnpreset"),
               juce::Array<juce::File> (source.getChildFile ("New.vnpreset")));

    convertAll();
    EXPECT_EQ (destinationOf ("Kept.vnpreset").loadFileAsString(), "mine");
    EXPECT_TRUE (destinationOf ("Folder.vnpreset").isDirectory());
    EXPECT_TRUE (destinationOf ("New.vnpreset").existsAsFile());
}

// Mixes presets that should convert with ones that should not, and requires the search and the
// conversion to agree on both groups. If they differed, a preset could be offered for import again
// after every run.
TEST_F (LegacyPresetConverterTest, PendingPresetsAreExactlyTheOnesTheConversionWrites)
{
    writeLegacyParams ("A.vnpreset", R"(drive="1")");
    writeLegacyParams ("Sub/.Hidden.vnpreset", R"(drive="1")");
    writeLegacyParams ("Sub/Deeper/B.vnpreset", R"(drive="1")");
    writeLegacy ("Unreadable.vnpreset", "not xml at all");
    writeLegacy ("Other.vnpreset", R"(<SomethingElse/>)");
    // The root tag would be accepted here; it is the file extension that keeps this one out.
    writeLegacy ("notes.txt", R"(<Zorch/>)");
    destination.createDirectory();
    destination.getChildFile (".DS_Store").replaceWithText ("x"); // a bank with nothing but a hidden file
    // A folder occupies the target path of B, so B is not pending although its source is a valid
    // preset.
    destinationOf ("Sub/Deeper/B.vnpreset").createDirectory();

    const auto pending = Z::findPendingLegacyPresets (source, destination, ".vnpreset");
    // The count together with the two lookups fixes the exact set without depending on the order
    // in which the folder search returns files.
    EXPECT_EQ (pending.size(), 2);
    EXPECT_TRUE (pending.contains (source.getChildFile ("A.vnpreset")));
    EXPECT_TRUE (pending.contains (source.getChildFile ("Sub/.Hidden.vnpreset")));

    convertAll();

    // Everything pending was written; nothing else was; and nothing is pending any more, so
    // the import question does not come back.
    for (const auto& file : pending)
        EXPECT_TRUE (destination.getChildFile (file.getRelativePathFrom (source)).existsAsFile());

    EXPECT_FALSE (destinationOf ("Unreadable.vnpreset").exists());
    EXPECT_FALSE (destinationOf ("Other.vnpreset").exists());
    EXPECT_FALSE (destinationOf ("notes.txt").exists());
    EXPECT_TRUE (Z::findPendingLegacyPresets (source, destination, ".vnpreset").isEmpty());

    // A preset repaired later is pending again and converts.
    writeLegacyParams ("Unreadable.vnpreset", R"(drive="2")");
    // Only the repaired file is counted, because the presets converted before now exist in the
    // destination.
    EXPECT_EQ (Z::findPendingLegacyPresets (source, destination, ".vnpreset").size(), 1);
    convertAll();
    EXPECT_EQ (convertedParams (destinationOf ("Unreadable.vnpreset"))["drive"], "2");
}

TEST_F (LegacyPresetConverterTest, NamesStartingWithATildeConvertIntoTheUserBank)
{
    // JUCE reads a relative path that starts with "~" as one in a home folder: such presets
    // were never converted.
    const auto below = [] (const juce::File& folder, const char* path) {
        // Joins the strings into one absolute path, in which "~" is an ordinary character because
        // it no longer stands at the start.
        return juce::File (folder.getFullPathName() + "/" + path);
    };

    // The first name is a file starting with a tilde; the second is a file inside a folder called
    // "~". Both relative paths begin with the character that JUCE expands.
    for (const auto* path : { "~Tilde.vnpreset", "~/In.vnpreset" })
    {
        const auto file = below (source, path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (R"(<Zorch version="1.2.0"><PARAMS drive="3"/></Zorch>)");
    }

    EXPECT_EQ (Z::findPendingLegacyPresets (source, destination, ".vnpreset").size(), 2);
    convertAll();

    for (const auto* path : { "~Tilde.vnpreset", "~/In.vnpreset" })
        EXPECT_EQ (convertedParams (below (destination, path))["drive"], "3") << path;

    EXPECT_TRUE (Z::findPendingLegacyPresets (source, destination, ".vnpreset").isEmpty());
}

// A target that cannot be written must not stop the run with a partial result, and the preset has
// to stay available for a later attempt.
TEST_F (LegacyPresetConverterTest, AFailedWriteLeavesNoFileAndThePresetPending)
{
    writeLegacyParams ("Sub/A.vnpreset", R"(drive="1")");
    destination.createDirectory();
    // With a plain file called "Sub" in the way, the folder needed for "Sub/A.vnpreset" cannot be
    // created.
    destinationOf ("Sub").replaceWithText ("a file where the folder should be");

    convertAll();

    EXPECT_EQ (destinationOf ("Sub").loadFileAsString(), "a file where the folder should be");
    // The search is recursive, so a count of one means that only the blocking file is there and no
    // partly written output remains anywhere in the destination.
    EXPECT_EQ (destination.findChildFiles (juce::File::findFiles, true).size(), 1);
    EXPECT_EQ (Z::findPendingLegacyPresets (source, destination, ".vnpreset").size(), 1);
}

TEST_F (LegacyPresetConverterTest, AConvertedPresetLoadsIntoTheProcessor)
{
    // Declared before the processor and therefore destroyed after it, so it covers the processor's
    // whole lifetime.
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    writeLegacyParams ("Loadable.vnpreset", R"(drive="7" bypassFilter="0" lowpassFreq="1500" lowpassRes="0.3")");

    // Takes the tag and version from the processor instead of the constants in convertAll, so the
    // file carries what this processor expects to load.
    Z::convertLegacyPresets (
        source, destination, ".vnpreset", processor->getStateTag(), processor->getVersionString (true),
        [] { return false; }, [] (double) {});

    processor->presetsManager.loadPresetFile (destinationOf ("Loadable.vnpreset"), nullptr);
    EXPECT_EQ (processor->presetsManager.getCurrentPresetFile(), destinationOf ("Loadable.vnpreset"));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 7.0f);
    // The old resonance of 0.3 arrives as 30, on the new scale of 0 to 100.
    EXPECT_FLOAT_EQ (getPlain (*processor, "filterRes"), 30.0f);
    EXPECT_NEAR (getPlain (*processor, "filterFreq"), 1500.0f, 0.5f);
}

// Needs no fixture, since no presets are converted. Nothing else in the test creates the folder,
// so asking for its path must also have created it.
TEST (LegacyPresetsFolder, IsCreatedBelowTheUsersDataFolder)
{
    const auto path = Z::getLegacyPresetsFolder ("Vornak", "Zorch");
    const juce::File folder (path);

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Zorch");
    EXPECT_TRUE (folder.isAChildOf (getTestHome()));
    // With the new plug-in's name the same function gives the user bank's folder, so both
    // generations share one layout and differ only in the product folder.
    EXPECT_EQ (juce::File (Z::getLegacyPresetsFolder ("Vornak", "Zorch2")), vn::Zorch2::PresetBanks::getUserFolder());
}

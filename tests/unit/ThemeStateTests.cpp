/*
 * Drives the theme code with real files on disk and a settings tree that a new processor reads. A
 * test writes theme files into the factory or user folder, stores a selection, and then calls
 * start(), because the stored selection is resolved while the processor is built. What comes out
 * is read from two places: the processor's theme state and the settings, which a start may
 * rewrite. Parsing, loading, listing and selecting are also called directly. The fixture removes
 * both folders afterwards, so a theme from one test can't be picked up by another.
 */
#include "ProcessorTestSupport.h"
#include "ThemeFiles.h"

#include "engine/ThemeState.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::Zorch2;
using vn::pluginCore::SettingsIds::selectedTheme;
using vn::pluginCore::SettingsIds::selectedThemeFile;

namespace
{

class Themes : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so both paths are still usable here.
    // Deletion is recursive because the listing test also writes into a subfolder.
    ~Themes() override
    {
        factoryThemes.deleteRecursively();
        userThemes.deleteRecursively();
    }

    std::unique_ptr<PluginAudioProcessor> start() { return makeProcessor(); }

    ScopedCleanSettings settings;
    // Members are initialised in declaration order, so settings exists before the two temporary
    // processors that supply these paths. Each processor is gone once its folder has been copied
    // out.
    juce::File factoryThemes = makeProcessor()->theme.factoryThemesFolder();
    juce::File userThemes = makeProcessor()->theme.userThemesFolder();
};

} // namespace

TEST_F (Themes, FoldersLieBesideTheFactoryAndUserBanks)
{
    auto processor = start();
    EXPECT_EQ (factoryThemes, processor->presetsManager.factoryFolder.getSiblingFile ("themes"));
    EXPECT_EQ (userThemes, processor->presetsManager.userFolder.getSiblingFile ("themes"));
    // Banks that shared one parent would give the same sibling folder, and factory and user themes
    // could no longer be told apart.
    EXPECT_NE (factoryThemes, userThemes);
}

TEST_F (Themes, NoStoredThemeGivesTheDefaultColoursAndLeavesTheSettings)
{
    auto processor = start();
    EXPECT_EQ (processor->theme.colours, (ThemeColours { 0xFFB91B18, 0xFFC69858, 0xFF4C84D6 }));
    EXPECT_EQ (processor->theme.colours, processor->theme.defaultColours);
    EXPECT_TRUE (processor->theme.name.isEmpty());
    EXPECT_TRUE (processor->theme.path.isEmpty());
    // A missing property also reads as empty text, so hasProperty is what tells untouched settings
    // from cleared ones.
    EXPECT_FALSE (settings.tree().hasProperty (selectedTheme));
    EXPECT_FALSE (settings.tree().hasProperty (selectedThemeFile));
}

TEST_F (Themes, StoredFileIsSelected)
{
    const auto file = writeTheme (userThemes.getChildFile ("Ocean.xml"), "0xff112233");
    // The path is stored with a space at each end and must still be found. The stored name
    // disagrees with the file on purpose: the file wins, and the name is rewritten from its file
    // name without the extension.
    settings.tree().setProperty (selectedThemeFile, " " + file.getFullPathName() + " ", nullptr);
    settings.tree().setProperty (selectedTheme, "Something else", nullptr);

    auto processor = start();
    EXPECT_EQ (processor->theme.colours.main, 0xff112233u);
    EXPECT_EQ (processor->theme.name, "Ocean");
    EXPECT_EQ (processor->theme.path, file.getFullPathName());
    EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "Ocean");
}

TEST_F (Themes, MissingFileFallsBackToAThemeOfTheSameNameFactoryFirst)
{
    writeTheme (userThemes.getChildFile ("Dusk.xml"), "0xff000010");
    // Nothing is written to the "Gone" folder, so the path leads nowhere and the name "Dusk" has
    // to find the theme.
    settings.tree().setProperty (selectedThemeFile, userThemes.getChildFile ("Gone/Dusk.xml").getFullPathName(),
                                 nullptr);
    settings.tree().setProperty (selectedTheme, "Dusk", nullptr);

    auto processor = start();
    EXPECT_EQ (processor->theme.colours.main, 0xff000010u);
    EXPECT_EQ (settings.tree().getProperty (selectedThemeFile).toString(),
               userThemes.getChildFile ("Dusk.xml").getFullPathName());

    const auto factoryDusk = writeTheme (factoryThemes.getChildFile ("Dusk.xml"), "0xff000020");
    // The first start stored the user file's path here. Left in place, it would be found directly
    // and the lookup by name, which prefers the factory folder, would not be reached.
    settings.tree().setProperty (selectedThemeFile, "", nullptr);

    // The second processor is built while the first still exists, since the assignment frees the
    // old one after start() has returned.
    processor = start();
    EXPECT_EQ (processor->theme.colours.main, 0xff000020u);
    EXPECT_EQ (settings.tree().getProperty (selectedThemeFile).toString(), factoryDusk.getFullPathName());
}

TEST_F (Themes, UnknownNameGivesTheDefaultThemeAndClearsTheSettings)
{
    writeTheme (userThemes.getChildFile ("dark.xml"), "0xff000030");

    // "Dark" differs from dark.xml in case alone, so the lookup by name must be case-sensitive,
    // even where the file system is not. "Vanished" has no file at all.
    for (const auto* name : { "Dark", "Vanished" })
    {
        settings.tree().setProperty (selectedTheme, name, nullptr);
        settings.tree().setProperty (selectedThemeFile, "", nullptr);

        auto processor = start();
        EXPECT_EQ (processor->theme.colours, processor->theme.defaultColours) << name;
        EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "") << name;
        // Clearing leaves the key present with an empty value, unlike a start that had no stored
        // theme.
        EXPECT_TRUE (settings.tree().hasProperty (selectedThemeFile));
        EXPECT_EQ (settings.tree().getProperty (selectedThemeFile).toString(), "");
    }
}

TEST_F (Themes, ColourValuesFollowTheFileFormat)
{
    struct Case
    {
        juce::String text;
        bool valid;
        juce::uint32 value;
    };

    const auto folder = userThemes;
    juce::XmlElement element ("theme");

    // Accepted is 0x or 0X with exactly eight hex digits, spaces around it allowed. "0xffb91b1"
    // has seven digits and "0xffb91b180" nine; "0x-fb91b18" and "0xffb9 b18" have eight characters
    // after the prefix, but one of them is no digit.
    for (const auto& c :
         { Case { "0xffb91b18", true, 0xffb91b18 }, Case { "0XFFB91B18", true, 0xffb91b18 },
           Case { "  0xffb91b18  ", true, 0xffb91b18 }, Case { "0x00b91b18", true, 0x00b91b18 },
           Case { "0xffb9zz18", false, 0 }, Case { "0xffb91b1", false, 0 }, Case { "ffb91b18", false, 0 },
           Case { "0xffb91b180", false, 0 }, Case { "0x-fb91b18", false, 0 }, Case { "0xffb9 b18", false, 0 },
           Case { "0x", false, 0 }, Case { "", false, 0 } })
    {
        element.setAttribute ("mainColour", c.text);
        // The 7 is a marker that no valid case produces: a failed parse must leave the output as
        // it was.
        juce::uint32 out = 7;
        EXPECT_EQ (parseThemeColour (element, "mainColour", out), c.valid) << c.text;
        EXPECT_EQ (out, c.valid ? c.value : 7u) << c.text;
    }

    juce::uint32 out = 0;
    EXPECT_FALSE (parseThemeColour (element, "MainColour", out));

    ThemeColours colours;
    // The root tag is matched without regard to case, so "THEME" loads, while "palette" further
    // down is refused.
    EXPECT_TRUE (loadThemeFile (
        writeTheme (folder.getChildFile ("Upper.xml"), "0xff000001", "0xff000002", "0xff000003", "THEME"), colours));
    EXPECT_EQ (colours, (ThemeColours { 0xff000001, 0xff000002, 0xff000003 }));

    // One mistyped colour makes the whole file invalid: never a theme of mixed colours.
    const ThemeColours before = colours;
    EXPECT_FALSE (loadThemeFile (
        writeTheme (folder.getChildFile ("Typo.xml"), "0xff000001", "0xff00zz02", "0xff000003"), colours));
    EXPECT_EQ (colours, before);

    // All three values are well formed; the capital M alone makes the file invalid, as attribute
    // names must match exactly.
    folder.getChildFile ("Wrong.xml")
        .replaceWithText (R"(<theme MainColour="0xff000001" lfoAColour="0xff000002" lfoBColour="0xff000003"/>)");
    EXPECT_FALSE (loadThemeFile (folder.getChildFile ("Wrong.xml"), colours));
    EXPECT_FALSE (loadThemeFile (
        writeTheme (folder.getChildFile ("Other.xml"), "0xff000001", "0xff000002", "0xff000003", "palette"), colours));
}

TEST_F (Themes, ListingKeepsValidThemesInNaturalOrderIgnoringCase)
{
    for (const auto* name : { "b.xml", "A.xml", "theme10.xml", "theme2.xml" })
        writeTheme (userThemes.getChildFile (name), "0xff000001");

    // Three files that must be left out: c.xml has no colours, while d.txt and sub/e.xml hold
    // valid themes but have the wrong extension or lie in a subfolder.
    userThemes.getChildFile ("c.xml").replaceWithText ("<theme/>");
    writeTheme (userThemes.getChildFile ("d.txt"), "0xff000001");
    writeTheme (userThemes.getChildFile ("sub/e.xml"), "0xff000001");

    juce::StringArray names;
    for (const auto& file : listThemeFiles (userThemes))
        names.add (file.getFileName());

    // Numbers compare by value, so theme2 comes before theme10; a plain character comparison would
    // put the 1 of "10" first.
    EXPECT_EQ (names, juce::StringArray ({ "A.xml", "b.xml", "theme2.xml", "theme10.xml" }));
    EXPECT_TRUE (listThemeFiles ({}).isEmpty());
    EXPECT_TRUE (listThemeFiles (userThemes.getChildFile ("none")).isEmpty());
}

TEST_F (Themes, SelectingAnInvalidFileChangesNothing)
{
    auto processor = start();
    auto& theme = processor->theme;

    EXPECT_FALSE (selectThemeFile (theme, userThemes.getChildFile ("missing.xml")));
    // An existing path is not enough: the folder itself is no theme file and is refused.
    EXPECT_FALSE (selectThemeFile (theme, userThemes));
    EXPECT_EQ (theme.colours, theme.defaultColours);
    EXPECT_FALSE (settings.tree().hasProperty (selectedTheme));

    // An assertion, because the checks on resetting and clearing mean nothing unless Sun was
    // really selected.
    ASSERT_TRUE (selectThemeFile (theme, writeTheme (userThemes.getChildFile ("Sun.xml"), "0xffabcdef")));
    resetToDefaultTheme (theme);
    EXPECT_EQ (theme.colours, theme.defaultColours);
    EXPECT_TRUE (theme.name.isEmpty());
    EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "Sun"); // reset leaves the settings

    // Resetting touches the state in memory, so the stored selection would still apply at the next
    // start. Clearing is what empties the stored name.
    clearSelectedTheme (theme);
    EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "");
}

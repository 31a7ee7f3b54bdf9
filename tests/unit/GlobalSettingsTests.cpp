/*
 * Checks how one settings tree is shared in memory and kept in a file on disk: where the file is,
 * when it is written, and how a write merges with what is there by then. A test takes a holder,
 * directly through getInstance or inside a processor, changes its tree, releases it and loads the
 * file again through a separate InnerData. Releasing the last holder does the writing, so what was
 * saved is checked after that. The tests share one path, which the fixture clears around each of
 * them.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace vn::test;
using vn::pluginCore::PluginGlobalSettings;

namespace
{

class GlobalSettings : public ::testing::Test
{
protected:
    // Members are initialised before the constructor's body, so `file` is already set here
    // although it is declared further down.
    GlobalSettings() { file.deleteFile(); }
    // A test's local holders are destroyed when its body returns, before the fixture, so whatever
    // they write on release is deleted too.
    ~GlobalSettings() override { file.deleteFile(); }

    /** The settings tree as the file holds it now, read the way another process would. */
    juce::ValueTree readFile()
    {
        // An InnerData of its own loads from disk; a holder could show the shared tree in memory
        // instead.
        const PluginGlobalSettings::InnerData reader (file);
        return reader.settings.createCopy();
    }

    const juce::File file = PluginGlobalSettings::getSettingsFile();
};

} // namespace

TEST_F (GlobalSettings, LivesInTheUsersSettingsFolder)
{
    EXPECT_EQ (file.getFileName(), "Zorch2.settings");
    // The tests delete and overwrite this file, so it has to lie below the test home and not among
    // the settings of whoever runs them.
    EXPECT_TRUE (file.isAChildOf (getTestHome()));
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Zorch2");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Vornak");
}

TEST_F (GlobalSettings, HoldersShareOneTreeAndTheLastOneWritesTheFile)
{
    auto first = makeProcessor();
    auto second = makeProcessor();
    ASSERT_EQ (first->globalSettings, second->globalSettings);
    EXPECT_EQ (first->productSettings, first->globalSettings);
    EXPECT_EQ (first->theme.settings, first->globalSettings);

    first->globalSettings->settings.setProperty ("defaultWidth", "1400", nullptr);
    EXPECT_EQ (second->globalSettings->settings.getProperty ("defaultWidth").toString(), "1400");

    first.reset();
    EXPECT_FALSE (file.exists());

    second.reset();
    ASSERT_TRUE (file.existsAsFile());

    const auto stored = readFile();
    EXPECT_TRUE (stored.hasType ("settings"));
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1400");
}

TEST_F (GlobalSettings, FirstStartReadsDefaultsAndWritesOnlyWhatWasSet)
{
    {
        auto settings = PluginGlobalSettings::getInstance();
        EXPECT_EQ (settings->settings.getNumProperties(), 0);
        // The fallback is returned without being stored, which is why one property, not two, is
        // counted in the file below.
        EXPECT_EQ (settings->settings.getProperty ("checkForUpdates", "1").toString(), "1");
        settings->settings.setProperty ("showTooltips", false, nullptr);
    }

    const auto stored = readFile();
    EXPECT_EQ (stored.getNumProperties(), 1);
    // A missing property would convert to false as well, so the count above is what shows that the
    // value was written.
    EXPECT_FALSE ((bool) stored.getProperty ("showTooltips"));
}

TEST_F (GlobalSettings, HoldersThatSetNothingLeaveTheFileAsItWas)
{
    // Written by hand, as JUCE would not write it: any write of the file shows in its bytes.
    const juce::String byHand = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                "\n<!-- kept -->\n"
                                R"(<PROPERTIES><VALUE name="settings"><settings defaultWidth="1300"/></VALUE></PROPERTIES>)";

    for (const auto fileBefore : { false, true })
    {
        SCOPED_TRACE (fileBefore ? "a file written by hand" : "no file");
        file.deleteFile();

        if (fileBefore)
        {
            file.getParentDirectory().createDirectory();
            // The explicit line feed keeps the line ends as they are in the string; the default
            // would change them, and the comparison below would fail.
            ASSERT_TRUE (file.replaceWithText (byHand, false, false, "\n"));
        }

        {
            // Both processors load and read but set nothing, so even the last release at the end
            // of this scope must not write.
            auto first = makeProcessor();
            auto second = makeProcessor();
            EXPECT_EQ (first->globalSettings->settings.getProperty ("defaultWidth").toString(),
                       fileBefore ? "1300" : "");
        }

        EXPECT_EQ (file.existsAsFile(), fileBefore);

        if (fileBefore)
        {
            EXPECT_EQ (file.loadFileAsString(), byHand);
        }
    }
}

TEST_F (GlobalSettings, SavingKeepsWhatAnotherProcessWroteMeanwhile)
{
    {
        PluginGlobalSettings::InnerData before (file);
        before.settings.setProperty ("lastChangeLogTime", "100", nullptr);
        before.settings.setProperty ("dontImportZorchPreset", "1", nullptr);
    }

    auto settings = PluginGlobalSettings::getInstance();
    settings->settings.setProperty ("defaultWidth", "1400", nullptr);
    settings->settings.removeProperty ("dontImportZorchPreset", nullptr);

    {
        // Another process changes the file between our load and our release.
        PluginGlobalSettings::InnerData other (file);
        other.settings.setProperty ("selectedTheme", "Dark", nullptr);
        other.settings.setProperty ("defaultWidth", "999", nullptr);
        other.settings.setProperty ("lastChangeLogTime", "200", nullptr);
    }

    // The file now holds width 999, time 200, theme Dark and the preset key. Saving applies just
    // what changed here since loading: the width becomes 1400 and the preset key goes. The time is
    // still 100 in our tree, but as it was not changed here, 200 stays.
    settings.reset();

    const auto stored = readFile();
    EXPECT_EQ (stored.getProperty ("selectedTheme").toString(), "Dark"); // theirs, untouched here
    EXPECT_EQ (stored.getProperty ("lastChangeLogTime").toString(), "200");
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1400"); // changed here too: ours wins
    EXPECT_FALSE (stored.hasProperty ("dontImportZorchPreset")); // removed here
}

TEST_F (GlobalSettings, SavingKeepsAFileEditedByHand)
{
    // Loads while no file exists, so checkForUpdates, written below, is unknown to this holder;
    // its absence from our tree must not be taken for a removal.
    auto settings = PluginGlobalSettings::getInstance();
    settings->settings.setProperty ("defaultHeight", "700", nullptr);

    file.getParentDirectory().createDirectory();
    file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<PROPERTIES><VALUE name="settings"><settings checkForUpdates="0"/></VALUE></PROPERTIES>)");
    settings.reset();

    const auto stored = readFile();
    EXPECT_EQ (stored.getProperty ("checkForUpdates").toString(), "0");
    EXPECT_EQ (stored.getProperty ("defaultHeight").toString(), "700");
}

TEST_F (GlobalSettings, StoredTreeOfAnotherNameIsKeptUnderThatName)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<PROPERTIES><VALUE name="settings"><prefs defaultWidth="1300"/></VALUE></PROPERTIES>)");

    {
        auto settings = PluginGlobalSettings::getInstance();
        // The root's name does not matter for loading: `prefs` gives its width of 1300 just as
        // `settings` would, and saving adds the height to that same root.
        EXPECT_EQ (settings->settings.getProperty ("defaultWidth").toString(), "1300");
        settings->settings.setProperty ("defaultHeight", "600", nullptr);
    }

    const auto stored = readFile();
    EXPECT_TRUE (stored.hasType ("prefs"));
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1300");
    EXPECT_EQ (stored.getProperty ("defaultHeight").toString(), "600");
}

TEST_F (GlobalSettings, AHostileFileIsReadWithoutFaultLeftAsItWasAndReplacedOnlyBySaving)
{
    // Found by fuzzing: JUCE's own properties file, re-serialising what it parsed from this,
    // passed a null pointer to a copy. The file is now read only as outside text.
    const auto finding =
        juce::File (ZORCH2_SOURCE_DIR)
            .getChildFile ("tests/fuzz/corpus/settings_file/undefined-behaviour-in-reserialising.settings");
    juce::MemoryBlock hostile;
    ASSERT_TRUE (finding.loadFileAsData (hostile));
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (hostile.getData(), hostile.getSize()));

    juce::StringPairArray held;
    {
        auto settings = PluginGlobalSettings::getInstance();

        // Reading changes nothing on disk.
        juce::MemoryBlock afterReading;
        file.loadFileAsData (afterReading);
        EXPECT_TRUE (afterReading == hostile);

        settings->settings.setProperty ("defaultWidth", "1234", nullptr);
        // Runs after defaultWidth is set, so that the record includes it, and takes the values as
        // text, the form in which XML attributes come back.
        for (int i = 0; i < settings->settings.getNumProperties(); ++i)
        {
            const auto name = settings->settings.getPropertyName (i);
            held.set (name.toString(), settings->settings.getProperty (name).toString());
        }
    }

    // The last holder wrote a file that reads back as what was held.
    const auto stored = readFile();
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1234");
    // The count catches properties that saving added, the loop those that it lost or altered.
    EXPECT_EQ (stored.getNumProperties(), held.size());
    for (const auto& key : held.getAllKeys())
        EXPECT_EQ (stored.getProperty (key).toString(), held[key]) << key;
}

TEST_F (GlobalSettings, ReadsAValueStoredAsTextAndKeepsOtherKeys)
{
    file.getParentDirectory().createDirectory();
    // Here the tree is not a child element but escaped text in `val`; unescaped, it is a settings
    // element with a defaultWidth of 1100.
    file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<PROPERTIES><VALUE name="other" val="kept"/>)"
                          R"(<VALUE name="settings" val="&lt;settings defaultWidth=&quot;1100&quot;/&gt;"/>)"
                          R"(</PROPERTIES>)");

    {
        auto settings = PluginGlobalSettings::getInstance();
        EXPECT_EQ (settings->settings.getProperty ("defaultWidth").toString(), "1100");
        settings->settings.setProperty ("defaultHeight", "500", nullptr);
    }

    const auto stored = readFile();
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1100");
    EXPECT_EQ (stored.getProperty ("defaultHeight").toString(), "500");

    // InnerData gives access to the settings tree, not to the neighbouring entry, so that one is
    // looked up in the file's own XML.
    const auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    const auto* other = document->getChildByAttribute ("name", "other");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getStringAttribute ("val"), "kept");
}

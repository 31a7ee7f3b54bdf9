#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace vn::test;
using vn::pluginCore::PluginGlobalSettings;

namespace
{

class GlobalSettings : public ::testing::Test
{
protected:
    GlobalSettings() { file.deleteFile(); }
    ~GlobalSettings() override { file.deleteFile(); }

    /** The settings tree as the file holds it now, read the way another process would. */
    juce::ValueTree readFile()
    {
        const PluginGlobalSettings::InnerData reader (file);
        return reader.settings.createCopy();
    }

    const juce::File file = PluginGlobalSettings::getSettingsFile();
};

} // namespace

TEST_F (GlobalSettings, LivesInTheUsersSettingsFolder)
{
    EXPECT_EQ (file.getFileName(), "Zorch2.settings");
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
        EXPECT_EQ (settings->settings.getProperty ("checkForUpdates", "1").toString(), "1");
        settings->settings.setProperty ("showTooltips", false, nullptr);
    }

    const auto stored = readFile();
    EXPECT_EQ (stored.getNumProperties(), 1);
    EXPECT_FALSE ((bool) stored.getProperty ("showTooltips"));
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

    settings.reset();

    const auto stored = readFile();
    EXPECT_EQ (stored.getProperty ("selectedTheme").toString(), "Dark"); // theirs, untouched here
    EXPECT_EQ (stored.getProperty ("lastChangeLogTime").toString(), "200");
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1400"); // changed here too: ours wins
    EXPECT_FALSE (stored.hasProperty ("dontImportZorchPreset")); // removed here
}

TEST_F (GlobalSettings, SavingKeepsAFileEditedByHand)
{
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
        EXPECT_EQ (settings->settings.getProperty ("defaultWidth").toString(), "1300");
        settings->settings.setProperty ("defaultHeight", "600", nullptr);
    }

    const auto stored = readFile();
    EXPECT_TRUE (stored.hasType ("prefs"));
    EXPECT_EQ (stored.getProperty ("defaultWidth").toString(), "1300");
    EXPECT_EQ (stored.getProperty ("defaultHeight").toString(), "600");
}

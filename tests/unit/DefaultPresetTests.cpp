/*
 * Checks which stored default preset references a new processor loads at construction. The fixture
 * writes presets with drive at 55 into the user bank and beside it, so the drive value tells
 * whether one was loaded. Each test stores the reference in the settings first and creates the
 * processor afterwards.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace vn::test;
using vn::pluginCore::SettingsIds::defaultPreset;

namespace
{

class DefaultPreset : public ::testing::Test
{
protected:
    // Only Start/Warm.vnpreset is a valid target. The others each break one rule: a hidden name,
    // another extension, a place outside the bank, and a directory that merely has the preset
    // extension.
    DefaultPreset()
    {
        auto writer = makeProcessor();
        setPlain (*writer, "drive", 55.0f);
        writePreset (*writer, userBank.getChildFile ("Start/Warm.vnpreset"));
        writePreset (*writer, userBank.getChildFile (".Hidden.vnpreset"));
        writePreset (*writer, userBank.getChildFile ("Other.xml"));
        writePreset (*writer, outside);
        userBank.getChildFile ("Folder.vnpreset").createDirectory();
    }

    ~DefaultPreset() override
    {
        for (const auto* name : { "Start", ".Hidden.vnpreset", "Other.xml", "Folder.vnpreset" })
            userBank.getChildFile (name).deleteRecursively();
        outside.getParentDirectory().deleteRecursively();
    }

    // Members are constructed in this order: the clean settings are in place before the first
    // processor is made, userBank comes from that temporary processor, and outside is derived from
    // userBank.
    ScopedCleanSettings settings;
    juce::File userBank = makeProcessor()->presetsManager.userFolder;
    juce::File outside = userBank.getParentDirectory().getChildFile ("elsewhere/Out.vnpreset");
};

} // namespace

TEST_F (DefaultPreset, IsLoadedAtStartWithoutMarkingItDirty)
{
    settings.tree().setProperty (defaultPreset, defaultPresetText ("USER", "Start/Warm.vnpreset"), nullptr);

    auto processor = makeProcessor();

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 55.0f);
    EXPECT_EQ (processor->presetsManager.getCurrentPresetFile(), userBank.getChildFile ("Start/Warm.vnpreset"));
    EXPECT_FALSE (processor->presetsManager.isDirty());
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_TRUE (processor->aIsActive);
    // The loaded preset also fills the inactive slot B, so both slots start out equal.
    EXPECT_EQ (textOf (processor->slotB), processor->createStateXml (false)->toString());

    setPlain (*processor, "drive", 1.0f);
    EXPECT_TRUE (processor->presetsManager.isDirty());
}

TEST_F (DefaultPreset, ReferencesThatNameNoPlainPresetFileAreIgnored)
{
    const auto outsideRelative = outside.getRelativePathFrom (userBank);

    // In turn: malformed text, a missing file, a directory, a hidden file, a wrong extension, an
    // absolute path, a relative path that leaves the bank, an empty bank name and an unknown one.
    for (const auto& text :
         { juce::String ("not xml"), defaultPresetText ("USER", "Missing.vnpreset"),
           defaultPresetText ("USER", "Folder.vnpreset"), defaultPresetText ("USER", ".Hidden.vnpreset"),
           defaultPresetText ("USER", "Other.xml"),
           defaultPresetText ("USER", userBank.getChildFile ("Start/Warm.vnpreset").getFullPathName()),
           defaultPresetText ("USER", outsideRelative), defaultPresetText ("", "Start/Warm.vnpreset"),
           defaultPresetText ("Vendor", "Start/Warm.vnpreset") })
    {
        settings.tree().setProperty (defaultPreset, text, nullptr);
        auto processor = makeProcessor();

        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 0.0f) << text;
        EXPECT_TRUE (processor->presetsManager.currentPresetPath.isEmpty()) << text;

        // The parameters are listened to in every case.
        setPlain (*processor, "drive", 1.0f);
        EXPECT_TRUE (processor->presetsManager.isDirty()) << text;
    }
}

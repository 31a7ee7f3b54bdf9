/*
 * Saves presets through the manager of a processor and checks what is left behind: the file's
 * content, the dirty flag, the current preset, the undo history and the events sent to a listener.
 * The fixture writes a user and a factory preset with "drive" at 20; tests then change the live
 * value, so the number found in a file tells which state was written. Two replaceable callbacks
 * take the place of the overwrite question and the save dialog. Setup has to settle pending
 * messages and clear the undo history before the save, or its own traces would be counted. The
 * last test works without the fixture and compares a fresh processor's preset with the shipped
 * file.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace vn::test;
using Event = RecordingPresetsListener::Event;

namespace
{

// Gives an empty block when the file can't be read, so two unreadable files would compare as
// equal; callers make sure that at least one of them exists.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Looks up the entry with this id under PARAMS in the file itself, without going through the
// manager. A missing file, section or parameter gives -1, a value no test here expects, so each of
// these fails the comparison.
float savedValue (const juce::File& file, const juce::String& id)
{
    const auto xml = juce::parseXML (file);

    if (xml == nullptr)
        return -1.0f;

    if (auto* params = xml->getChildByName ("PARAMS"))
        if (auto* param = params->getChildByAttribute ("id", id))
            return (float) param->getDoubleAttribute ("value");

    return -1.0f;
}

// Gives each test its own processor, one user preset and one factory preset, and removes the
// preset folders afterwards.
class PresetSavingTest : public ::testing::Test
{
protected:
    PresetSavingTest()
    {
        userPreset.getParentDirectory().createDirectory();
        setPlain (*processor, "drive", 20.0f);
        // Both files start with "drive" at 20, the baseline that shows a file was not written
        // again.
        writePreset (*processor, userPreset);
        writePreset (*processor, factoryPreset);
        processor->undoManager.clearUndoHistory();
    }

    ~PresetSavingTest() override
    {
        // The callbacks hold references to locals of the test body, which are gone by now, and to
        // fixture members that are destroyed before the processor. They are dropped here so that
        // the manager can't call them during its own destruction.
        manager().overwriteConfirmationHook = nullptr;
        manager().saveAsFileChooser = nullptr;
        userBank.deleteRecursively();
        factoryPreset.getParentDirectory().deleteRecursively();
    }

    vn::pluginCore::PresetsManager& manager() { return processor->presetsManager; }

    /** Loads the preset, then changes "drive" so that it is dirty. */
    void loadAndEdit (const juce::File& file, float drive = 70.0f)
    {
        manager().loadPresetFile (file, nullptr);
        setPlain (*processor, "drive", drive);
        // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
        // that returns void.
        ASSERT_TRUE (settleMessages (*processor));
        settleUndoHistory();
    }

    /** Empties the undo history once the parameter tree has taken in every edit (it records
        them when it next brings itself up to date, as taking the state does).
    */
    void settleUndoHistory()
    {
        (void) processor->createStateXml (false);
        processor->undoManager.clearUndoHistory();
    }

    /** Replaces the save dialog: records where it starts and answers with the given file. */
    void answerSaveAsWith (std::optional<juce::File> answer)
    {
        // The answer is captured by value because the callback outlives this call. It replies at
        // once, inside savePresetAs, so tests can check the outcome on the next line. An empty
        // answer means a cancelled dialog: onChosen is then not called at all.
        manager().saveAsFileChooser = [this, answer] (const juce::File& startFolder, const juce::String& wildcard,
                                                      std::function<void (const juce::File&)> onChosen) {
            dialogStartFolders.push_back (startFolder);
            dialogWildcard = wildcard;

            if (answer.has_value())
                onChosen (*answer);
        };
    }

    // Member order matters: the settings are set up before the processor is made and outlive it,
    // and the files below take their paths from the processor's manager.
    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    juce::File userBank = processor->presetsManager.userFolder.getChildFile ("SavingTests");
    juce::File userPreset = userBank.getChildFile ("Mine.vnpreset");
    juce::File factoryPreset = processor->presetsManager.factoryFolder.getChildFile ("SavingTests/Theirs.vnpreset");
    std::vector<juce::File> dialogStartFolders;
    juce::String dialogWildcard;
};

} // namespace

//==============================================================================
TEST_F (PresetSavingTest, SaveFollowsItsDecisionTable)
{
    // What the overwrite callback does in a case: it isn't installed, it runs the save it is
    // given, or it takes the save and drops it.
    enum class Hook
    {
        none,
        runsTheSave,
        neverRuns
    };

    struct Case
    {
        const char* name;
        bool dirty;
        // An empty File stands for no current preset.
        juce::File current;
        // Applies to userPreset, whichever file is current.
        bool readOnly;
        Hook hook;
        bool expectWritten;
        bool expectHookCalled;
    };

    const auto missing = userBank.getChildFile ("Gone.vnpreset");
    // A write needs a dirty flag, an existing and writable user file, and a callback that, if
    // installed, runs the save. The clean case installs a callback that would save and expects no
    // call, which shows that the dirty flag is checked before the user is asked.
    std::vector<Case> cases {
        { "dirty user preset", true, userPreset, false, Hook::none, true, false },
        { "clean user preset", false, userPreset, false, Hook::runsTheSave, false, false },
        { "hook that saves", true, userPreset, false, Hook::runsTheSave, true, true },
        { "hook that never saves", true, userPreset, false, Hook::neverRuns, false, true },
        { "factory preset", true, factoryPreset, false, Hook::none, false, false },
        { "missing file", true, missing, false, Hook::none, false, false },
        { "no current preset", true, juce::File(), false, Hook::none, false, false },
        { "the bank folder itself", true, userBank, false, Hook::none, false, false },
    };

    // The superuser may write anywhere, so write protection only shows for other users.
    if (::geteuid() != 0)
        cases.push_back ({ "read-only user preset", true, userPreset, true, Hook::none, false, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Puts both files back to 20, as an earlier case may have left 55 in the user preset, then
        // moves the live value to 55. After the save, 55 in the file means written and 20 means
        // untouched.
        setPlain (*processor, "drive", 20.0f);
        writePreset (*processor, userPreset);
        writePreset (*processor, factoryPreset);
        setPlain (*processor, "drive", 55.0f);

        // The path is set directly instead of loading the file: a load would replace the live 55,
        // and some cases name a file that doesn't exist or a folder.
        manager().currentPresetPath.set (c.current == juce::File() ? juce::String() : c.current.getFullPathName());
        manager().setDirty (c.dirty);
        ASSERT_TRUE (settleMessages (*processor));
        settleUndoHistory();
        // Comes last in the setup, since the preset had to be rewritten above.
        userPreset.setReadOnly (c.readOnly);

        juce::StringArray hookNames;
        // The callback of the round before refers to that round's hookNames, so it is removed even
        // when this case installs none.
        manager().overwriteConfirmationHook = nullptr;

        if (c.hook != Hook::none)
            manager().overwriteConfirmationHook =
                [&hookNames, &c] (const juce::String& name, std::function<void()> save) {
                hookNames.add (name);
                if (c.hook == Hook::runsTheSave)
                    save();
            };

        // Registered only now, so the events of the setup are not counted.
        RecordingPresetsListener listener (manager());
        manager().resaveCurrentPreset();

        userPreset.setReadOnly (false);
        EXPECT_FLOAT_EQ (savedValue (userPreset, "drive"), c.expectWritten ? 55.0f : 20.0f);
        EXPECT_FLOAT_EQ (savedValue (factoryPreset, "drive"), 20.0f);
        EXPECT_FALSE (missing.exists());
        // The callback receives the preset's name without its extension.
        EXPECT_EQ (hookNames, c.expectHookCalled ? juce::StringArray ("Mine") : juce::StringArray());
        EXPECT_EQ (manager().isDirty(), c.dirty && ! c.expectWritten);
        EXPECT_EQ (manager().getCurrentPresetFile(), c.current); // a save never changes the current preset
        EXPECT_FALSE (processor->undoManager.canUndo());
        EXPECT_EQ (listener.count (Event::presetChanged), 0);
        // Stops here on a wrong count, because the access to the first event below needs one to be
        // there.
        ASSERT_EQ (listener.count (Event::dirtyChanged), c.expectWritten ? 1 : 0);

        if (c.expectWritten)
        {
            EXPECT_FALSE (listener.events[0].dirty);
        }
    }
}

TEST_F (PresetSavingTest, TheConfirmedSaveWritesTheStateOfTheMomentItRuns)
{
    loadAndEdit (userPreset, 30.0f);

    std::function<void()> pendingSave;
    // Keeps the save instead of running it, like a dialog that is still open. The file must stay
    // at 20 until then, and the edit to 44 made in between must be what gets written, not the 30
    // that was live when the save was requested.
    manager().overwriteConfirmationHook = [&] (const juce::String&, std::function<void()> save) {
        pendingSave = std::move (save);
    };

    manager().resaveCurrentPreset();
    ASSERT_TRUE (pendingSave != nullptr);
    EXPECT_FLOAT_EQ (savedValue (userPreset, "drive"), 20.0f);

    setPlain (*processor, "drive", 44.0f);
    pendingSave();
    EXPECT_FLOAT_EQ (savedValue (userPreset, "drive"), 44.0f);
    EXPECT_FALSE (manager().isDirty());
}

TEST_F (PresetSavingTest, AFailedWriteLeavesTheFileTheFlagAndTheCurrentPresetAsTheyWere)
{
    // A name so long that the temporary file written beside it cannot exist: the write fails
    // even for the superuser.
    const auto longName = userBank.getChildFile (juce::String::repeatedString ("n", 240) + ".vnpreset");
    // The name has 240 + 9 = 249 characters, which still fits the 255-byte limit usual on Linux
    // file systems, so the preset itself can exist.
    ASSERT_TRUE (longName.appendText (processor->createStateXml (false)->toString())); // written in place
    ASSERT_TRUE (longName.existsAsFile());
    const auto before = bytesOf (longName);

    loadAndEdit (longName);
    RecordingPresetsListener listener (manager());
    manager().resaveCurrentPreset();

    EXPECT_TRUE (bytesOf (longName) == before);
    EXPECT_TRUE (manager().isDirty());
    EXPECT_EQ (manager().getCurrentPresetFile(), longName);
    EXPECT_TRUE (listener.events.empty());

    // Nor does a save into a folder that is not there change anything, with or without reload.
    for (const auto reload : { false, true })
    {
        // A save doesn't create missing parent folders; tests that save into a new folder create
        // it first.
        EXPECT_FALSE (manager().savePresetToFile (userBank.getChildFile ("No/Such/Folder.vnpreset"), reload));
        EXPECT_EQ (manager().getCurrentPresetFile(), longName);
        EXPECT_TRUE (manager().isDirty());
        EXPECT_FALSE (processor->undoManager.canUndo());
    }
}

TEST_F (PresetSavingTest, SaveAsWritesWhereTheUserChoseEvenOutsideTheBanks)
{
    const ScopedTempFolder elsewhere;
    const auto outside = elsewhere / "Picked/Outside.vnpreset";
    outside.getParentDirectory().createDirectory();

    for (const auto reload : { false, true })
    {
        SCOPED_TRACE (reload ? "with reload" : "without reload");
        loadAndEdit (userPreset, 33.0f);
        // Removes the file of the first round, so that finding it below proves a write in this
        // round.
        outside.deleteFile();
        RecordingPresetsListener listener (manager());

        answerSaveAsWith (outside);
        manager().savePresetAs (reload);

        EXPECT_TRUE (outside.existsAsFile());
        EXPECT_FLOAT_EQ (savedValue (outside, "drive"), 33.0f);
        EXPECT_EQ (manager().getCurrentPresetFile(), outside);
        EXPECT_FALSE (manager().isDirty());
        EXPECT_EQ (listener.count (Event::dirtyChanged), 1);
        // Both variants make the new file current and clear the dirty flag, but only the reload
        // counts as a preset change and leaves an undo step.
        EXPECT_EQ (listener.count (Event::presetChanged), reload ? 1 : 0);
        EXPECT_EQ (processor->undoManager.canUndo(), reload);

        // The next dialog starts in the user bank, not in the folder picked outside it.
        EXPECT_EQ (manager().lastSaveAsFolder, juce::File());
        dialogStartFolders.clear();
        // The second dialog is cancelled, as only its start folder matters. The list was cleared
        // because the first dialog had already added an entry.
        answerSaveAsWith (std::nullopt);
        manager().savePresetAs (reload);
        ASSERT_EQ (dialogStartFolders.size(), 1u);
        EXPECT_EQ (dialogStartFolders[0], manager().userFolder);
    }
}

TEST_F (PresetSavingTest, AFailedSaveAsOutsideTheBanksIsReportedAndChangesNothing)
{
    const ScopedTempFolder elsewhere;
    loadAndEdit (userPreset);

    // One target lies in a folder that doesn't exist, the other is itself a folder. A single
    // loadAndEdit serves all four rounds, since a failed save has to leave the state as it was.
    for (const auto& target : { elsewhere / "No/Such/Folder.vnpreset", elsewhere.get() })
        for (const auto reload : { false, true })
        {
            SCOPED_TRACE (target.getFullPathName());
            EXPECT_FALSE (manager().savePresetToFile (target, reload));
            EXPECT_EQ (manager().getCurrentPresetFile(), userPreset);
            EXPECT_TRUE (manager().isDirty());
            EXPECT_FALSE (processor->undoManager.canUndo());
        }

    EXPECT_TRUE (elsewhere.get().isDirectory());
}

//==============================================================================
TEST_F (PresetSavingTest, SaveAsAddsTheMissingExtension)
{
    struct Case
    {
        juce::String chosenName, savedName;
    };

    // Only the preset extension counts, in upper or lower case: the ".2" of "Bass v1.2" is part of
    // the name, so the extension is added after it, while "Caps.VNPRESET" stays as it is.
    for (const auto& c : { Case { "My Bass", "My Bass.vnpreset" }, Case { "Bass v1.2", "Bass v1.2.vnpreset" },
                           Case { "Lead.vnpreset", "Lead.vnpreset" }, Case { "Caps.VNPRESET", "Caps.VNPRESET" } })
    {
        SCOPED_TRACE (c.chosenName.toStdString());
        const auto chosen = userBank.getChildFile (c.chosenName);
        answerSaveAsWith (chosen);
        manager().savePresetAs (false);

        // Fails only if the extension had to be added and a file with the bare name was written
        // too.
        EXPECT_FALSE (chosen.getFileName() != c.savedName && chosen.exists());
        EXPECT_TRUE (userBank.getChildFile (c.savedName).existsAsFile());
        EXPECT_EQ (manager().getCurrentPresetFile(), userBank.getChildFile (c.savedName));
    }

    EXPECT_EQ (dialogWildcard, "*.vnpreset");
}

TEST_F (PresetSavingTest, NamesStartingWithATildeAreSavedInTheirFolder)
{
    // JUCE takes a name that starts with "~" for a path in a home folder, or one relative to
    // the working folder: writing through it needs a working folder, which is gone here.
    const auto tilde = juce::File (userBank.getFullPathName() + "/~Tilde.vnpreset");
    writePreset (*processor, tilde);

    // Leaves the process in a deleted working folder for the rest of the test, so a path that is
    // resolved against that folder fails instead of landing somewhere by chance.
    struct WorkingFolderGone
    {
        WorkingFolderGone()
        {
            EXPECT_EQ (::chdir (gone.get().getFullPathName().toRawUTF8()), 0);
            gone.get().deleteRecursively();
        }
        // The working folder belongs to the whole process, so it has to be restored for the tests
        // that follow.
        ~WorkingFolderGone() { EXPECT_EQ (::chdir (previous.getFullPathName().toRawUTF8()), 0); }

        // Initialised before the constructor body runs, hence still the folder from before the
        // change.
        juce::File previous = juce::File::getCurrentWorkingDirectory();
        ScopedTempFolder gone;
    } workingFolderGone;

    loadAndEdit (tilde, 44.0f);
    manager().resaveCurrentPreset();
    EXPECT_FLOAT_EQ (savedValue (tilde, "drive"), 44.0f);
    EXPECT_FALSE (manager().isDirty());

    // Chosen without an extension, so the name also passes through the step that adds it.
    answerSaveAsWith (juce::File (userBank.getFullPathName() + "/~Chosen"));
    manager().savePresetAs (false);
    const auto chosen = juce::File (userBank.getFullPathName() + "/~Chosen.vnpreset");
    EXPECT_FLOAT_EQ (savedValue (chosen, "drive"), 44.0f);
    EXPECT_EQ (manager().getCurrentPresetFile(), chosen);
}

TEST_F (PresetSavingTest, AnExistingFileReachedByAddingTheExtensionIsOnlyOverwrittenOnConfirmation)
{
    loadAndEdit (userPreset, 66.0f);
    const auto other = userBank.getChildFile ("Other.vnpreset");
    // Writes "Other" with 10 and then returns the live value to 66, so the file shows whether it
    // was overwritten.
    setPlain (*processor, "drive", 10.0f);
    writePreset (*processor, other);
    setPlain (*processor, "drive", 66.0f);

    juce::StringArray askedFor;
    std::function<void()> pendingSave;
    manager().overwriteConfirmationHook = [&] (const juce::String& name, std::function<void()> save) {
        askedFor.add (name);
        pendingSave = std::move (save);
    };

    // The dialog was only asked about "Other", which doesn't exist; adding the extension leads to
    // a file that does. The question has to come from the manager, and until it is answered
    // neither that file nor the current preset may change.
    answerSaveAsWith (userBank.getChildFile ("Other"));
    manager().savePresetAs (false);

    EXPECT_EQ (askedFor, juce::StringArray ("Other"));
    EXPECT_FLOAT_EQ (savedValue (other, "drive"), 10.0f);
    EXPECT_EQ (manager().getCurrentPresetFile(), userPreset);

    ASSERT_TRUE (pendingSave != nullptr);
    pendingSave();
    EXPECT_FLOAT_EQ (savedValue (other, "drive"), 66.0f);
    EXPECT_EQ (manager().getCurrentPresetFile(), other);

    // A name chosen with its extension was already confirmed by the dialog itself.
    askedFor.clear();
    answerSaveAsWith (other);
    manager().savePresetAs (false);
    EXPECT_TRUE (askedFor.isEmpty());
}

TEST_F (PresetSavingTest, SaveAsWithReloadMakesTheNewFileCurrentAsAnUndoableLoad)
{
    loadAndEdit (userPreset, 35.0f);
    const auto target = userBank.getChildFile ("Sub/New.vnpreset");
    target.getParentDirectory().createDirectory();

    RecordingPresetsListener listener (manager());
    answerSaveAsWith (target);
    processor->switchToSlot (false);
    // Set again after the slot switch, so that the value to be saved is 35 whatever the slot held.
    setPlain (*processor, "drive", 35.0f);
    manager().savePresetAs (true);
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (manager().getCurrentPresetFile(), target);
    EXPECT_FALSE (manager().isDirty());
    EXPECT_EQ (listener.count (Event::presetChanged), 1);
    EXPECT_EQ (manager().lastSaveAsFolder, target.getParentDirectory());
    ASSERT_TRUE (processor->undoManager.canUndo());

    // Undo keeps the new file current and the values as they were saved.
    processor->switchToSlot (false);
    processor->undoManager.undo();
    EXPECT_EQ (manager().getCurrentPresetFile(), target);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 35.0f);
    EXPECT_TRUE (processor->aIsActive);
}

TEST_F (PresetSavingTest, SaveAsStartsWhereTheUserLastSavedOrWorks)
{
    answerSaveAsWith (std::nullopt); // the dialog is cancelled

    const auto sub = userBank.getChildFile ("Sub");
    sub.createDirectory();

    struct Case
    {
        const char* name;
        juce::File current, lastSaveAsFolder, expectedStart;
    };

    // The last save-as folder wins while it exists, then the folder of the current preset if that
    // is an existing user preset, then the user folder. A missing preset doesn't count even though
    // its bank folder is there.
    for (const auto& c : {
             Case { "nothing current", {}, {}, manager().userFolder },
             Case { "a user preset is current", userPreset, {}, userBank },
             Case { "a factory preset is current", factoryPreset, {}, manager().userFolder },
             Case { "a missing user preset is current",
                    userBank.getChildFile ("Gone.vnpreset"),
                    {},
                    manager().userFolder },
             Case { "the last save-as folder", userPreset, sub, sub },
             Case { "the last save-as folder is gone", userPreset, userBank.getChildFile ("Gone"), userBank },
         })
    {
        SCOPED_TRACE (c.name);
        manager().currentPresetPath.set (c.current.getFullPathName());
        manager().lastSaveAsFolder = c.lastSaveAsFolder;
        dialogStartFolders.clear();

        manager().savePresetAs (true);

        ASSERT_EQ (dialogStartFolders.size(), 1u);
        EXPECT_EQ (dialogStartFolders[0], c.expectedStart);
    }

    // Cancelling changed nothing.
    EXPECT_EQ (sub.findChildFiles (juce::File::findFiles, true).size(), 0);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (PresetSavingTest, TheNextSaveAsStartsInTheFolderOfTheLastOne)
{
    const auto target = userBank.getChildFile ("Deep/Er/Saved.vnpreset");
    target.getParentDirectory().createDirectory();

    answerSaveAsWith (target);
    manager().savePresetAs (true);
    ASSERT_TRUE (settleMessages (*processor));

    // With the saved file still current, its folder would be the start folder anyway. Clearing the
    // path leaves only the remembered folder to give the expected answer.
    manager().currentPresetPath.set ({});
    dialogStartFolders.clear();
    manager().savePresetAs (true);

    ASSERT_EQ (dialogStartFolders.size(), 1u);
    EXPECT_EQ (dialogStartFolders[0], target.getParentDirectory());
}

//==============================================================================
TEST (InitPreset, TheShippedFileIsWhatTheSaveCodeWritesForAFreshProcessor)
{
    // Declared before the processor, as in the fixture, so it is in place when the processor is
    // made and outlives it.
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    auto& manager = processor->presetsManager;

    const auto written = manager.userFolder.getChildFile ("InitCheck/Init.vnpreset");
    written.getParentDirectory().createDirectory();
    ASSERT_TRUE (manager.savePresetToFile (written, false));

    const auto shipped = juce::File (ZORCH2_SOURCE_DIR).getChildFile ("assets/presets/Init.vnpreset");

    // ZORCH2_WRITE_INIT_PRESET=1 refreshes the shipped file after a deliberate change.
    if (juce::SystemStats::getEnvironmentVariable ("ZORCH2_WRITE_INIT_PRESET", {}) == "1")
    {
        // Copied before the comparison, which then reads the refreshed file and passes.
        ASSERT_TRUE (written.copyFileTo (shipped));
    }

    // Compares bytes rather than values, so a change in the order or layout of the XML also fails.
    EXPECT_TRUE (bytesOf (written) == bytesOf (shipped))
        << "assets/presets/Init.vnpreset differs from a fresh processor's preset; if that is "
           "intended, run this test once with ZORCH2_WRITE_INIT_PRESET=1";

    written.getParentDirectory().deleteRecursively();
}

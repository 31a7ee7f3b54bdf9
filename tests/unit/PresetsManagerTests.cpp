/*
 * Drives a plugin processor's presets manager through loads, edits, undo, redo, A/B switches and
 * host restores, and checks what each leaves in the parameters, the current file, the dirty flag
 * and the listeners' event lists. The fixture writes two preset files with a separate processor,
 * so drive (25 or 75) and filterFreq (1000 or 3000) tell which state is live. Checks made before
 * settleMessages concern what happens at once, while those after it may also rest on work
 * delivered by the message loop. The PresetLocation tests at the end work without the fixture:
 * they split a file into bank and relative path, write that to XML and read it back.
 */
#include "ProcessorTestSupport.h"

#include "presets/PresetLocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vn::test;
using Event = RecordingPresetsListener::Event;

namespace
{

class PresetsManagerTest : public ::testing::Test
{
protected:
    // The members are initialised before this body runs, so presetA and presetB already name their
    // files. The separate writer leaves the processor under test at its initial values with no
    // edits on it.
    PresetsManagerTest()
    {
        // Two presets in the USER bank that differ in "drive" and "filterFreq".
        auto writer = makeProcessor();
        setPlain (*writer, "drive", 25.0f);
        setPlain (*writer, "filterFreq", 1000.0f);
        writePreset (*writer, presetA);
        // The same writer is reused, so B differs from A just in the two values set again here.
        setPlain (*writer, "drive", 75.0f);
        setPlain (*writer, "filterFreq", 3000.0f);
        writePreset (*writer, presetB);
    }

    // A destructor body runs before the members are destroyed, so bank is still usable here and
    // settings is still in force while the files are removed.
    ~PresetsManagerTest() override { bank.deleteRecursively(); }

    vn::pluginCore::PresetsManager& manager() { return processor->presetsManager; }

    // The order of these members matters: settings must exist before the processor is made, bank
    // is derived from the processor's user folder, and both presets from bank. Destruction runs
    // the other way, so settings goes last.
    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    juce::File bank = processor->presetsManager.userFolder.getChildFile ("ManagerTests");
    juce::File presetA = bank.getChildFile ("A.vnpreset");
    juce::File presetB = bank.getChildFile ("B.vnpreset");
};

} // namespace

TEST_F (PresetsManagerTest, LoadAppliesTheFileAndTellsTheListeners)
{
    RecordingPresetsListener listener (manager());
    manager().loadPresetFile (presetA, nullptr);

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 25.0f);
    EXPECT_EQ (manager().getCurrentPresetFile(), presetA);
    EXPECT_FALSE (manager().isDirty());
    ASSERT_EQ (listener.events.size(), 1u); // a clean load only tells about the preset
    EXPECT_EQ (listener.events[0].kind, Event::presetChanged);
    EXPECT_EQ (listener.events[0].file, presetA);
}

TEST_F (PresetsManagerTest, LoadingTheDirtyPresetAgainClearsTheFlagFirst)
{
    manager().loadPresetFile (presetA, nullptr);
    setPlain (*processor, "drive", 90.0f);
    ASSERT_TRUE (manager().isDirty());

    // The listener joins after the edit, so the change to dirty is not in its list and both events
    // below come from the reload alone.
    RecordingPresetsListener listener (manager());
    manager().loadPresetFile (presetA, nullptr);

    // The flag is cleared before the preset is announced, so a listener that hears presetChanged
    // has already been told that dirty is false.
    ASSERT_EQ (listener.events.size(), 2u);
    EXPECT_EQ (listener.events[0].kind, Event::dirtyChanged);
    EXPECT_FALSE (listener.events[0].dirty);
    EXPECT_EQ (listener.events[1].kind, Event::presetChanged);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 25.0f);
}

TEST_F (PresetsManagerTest, FilesThatHoldNoStateOfThisPluginChangeNothing)
{
    manager().loadPresetFile (presetA, nullptr);
    // The edit gives a refused load something to spoil: going through with a load would replace
    // the 90, clear the flag or change the current file.
    setPlain (*processor, "drive", 90.0f);

    const auto foreign = bank.getChildFile ("Foreign.vnpreset");
    auto foreignXml = processor->createStateXml (false);
    // This is a full state of this very processor with just the root tag renamed, so the tag is
    // the only thing that marks it as foreign.
    foreignXml->setTagName ("OtherPlugin");
    foreignXml->writeTo (foreign);

    const auto broken = bank.getChildFile ("Broken.vnpreset");
    // The root tag is the right one here, but neither element is closed, so the text does not
    // parse as XML.
    broken.replaceWithText ("<Zorch2 version=\"1.0.1\"><PARAMS>");

    RecordingPresetsListener listener (manager());

    // The last two entries are a path where no file was written and the bank folder itself.
    for (const auto& file : { foreign, broken, bank.getChildFile ("Missing.vnpreset"), bank })
    {
        manager().loadPresetFile (file, nullptr);

        EXPECT_EQ (manager().getCurrentPresetFile(), presetA) << file.getFileName();
        EXPECT_TRUE (manager().isDirty());
        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 90.0f);
        // The loading flag has to come down again when a load gives up early, not just when it
        // succeeds.
        EXPECT_FALSE (manager().loading.load());
    }

    EXPECT_TRUE (listener.events.empty());
}

TEST_F (PresetsManagerTest, NonFiniteValuesInAPresetFileAreIgnored)
{
    setPlain (*processor, "drive", 12.0f);

    auto xml = processor->createStateXml (false);
    // Only two values are spoilt; the tag and the structure stay as the processor wrote them.
    xml->getChildByName ("PARAMS")->getChildByAttribute ("id", "drive")->setAttribute ("value", "nan");
    xml->getChildByName ("PARAMS")->getChildByAttribute ("id", "filterFreq")->setAttribute ("value", "inf");
    const auto file = bank.getChildFile ("NaN.vnpreset");
    xml->writeTo (file);

    manager().loadPresetFile (file, nullptr);
    // Drive keeps the 12 set above. filterFreq was never set in this test, so it stays at its
    // initial 8000.
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 12.0f);
    EXPECT_FLOAT_EQ (getPlain (*processor, "filterFreq"), 8000.0f);
}

TEST_F (PresetsManagerTest, LockedParameterKeepsItsValueAcrossALoad)
{
    setPlain (*processor, "drive", 5.0f);
    processor->lockedParams.add ("drive");

    // B holds drive 75 and filterFreq 3000. The second value arriving shows that the load ran,
    // while the lock held drive at 5.
    manager().loadPresetFile (presetB, nullptr);

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 5.0f);
    EXPECT_FLOAT_EQ (getPlain (*processor, "filterFreq"), 3000.0f);
}

TEST_F (PresetsManagerTest, LoadMakesAActiveWithBothSlotsHoldingThePreset)
{
    // Passing false selects slot B. The load therefore starts with B active and has to bring A
    // back itself.
    processor->switchToSlot (false);
    manager().loadPresetFile (presetB, nullptr);

    EXPECT_TRUE (processor->aIsActive);
    EXPECT_TRUE (processor->slotA == processor->slotB);

    // Going to B after the load must still give 75, which shows that the preset reached the slot
    // that was not active.
    processor->switchToSlot (false);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 75.0f);
}

TEST_F (PresetsManagerTest, UndoAndRedoOfALoadWithTheMessageLoopRunning)
{
    manager().loadPresetFile (presetA, nullptr);
    // Work still pending from the first load is let through before the listener joins and the
    // undoable load begins.
    ASSERT_TRUE (settleMessages (*processor));

    RecordingPresetsListener listener (manager());
    manager().loadPresetFile (presetB, &processor->undoManager);
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 75.0f);
    EXPECT_EQ (manager().getCurrentPresetFile(), presetB);
    ASSERT_TRUE (processor->undoManager.canUndo());

    // B is made active between the load and the undo, so the check on aIsActive below passes only
    // if the undo switches back to A.
    processor->switchToSlot (false);
    ASSERT_TRUE (processor->undoManager.undo());
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_EQ (manager().getCurrentPresetFile(), presetA);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 25.0f);
    EXPECT_FLOAT_EQ (getPlain (*processor, "filterFreq"), 1000.0f);
    // Undo brings back A's file and values but leaves the state marked as changed, whereas the
    // redo further down ends clean.
    EXPECT_TRUE (manager().isDirty());
    EXPECT_TRUE (processor->aIsActive);
    EXPECT_TRUE (processor->slotA == processor->slotB);
    // The slot's text is compared with a state taken fresh from the live parameters, so a slot
    // still holding B's 75 after the undo would show up here.
    EXPECT_EQ (textOf (processor->slotA), processor->createStateXml (false)->toString());
    // The load of B started clean and ended clean, and both slots held the same values at the
    // switch, so the undo accounts for the single event.
    EXPECT_EQ (listener.count (Event::dirtyChanged), 1);

    ASSERT_TRUE (processor->undoManager.canRedo());
    ASSERT_TRUE (processor->undoManager.redo());
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_EQ (manager().getCurrentPresetFile(), presetB);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 75.0f);
    EXPECT_FALSE (manager().isDirty());
    EXPECT_TRUE (processor->slotA == processor->slotB);
    EXPECT_EQ (textOf (processor->slotA), processor->createStateXml (false)->toString());

    // Saving after redo gives the live values, not stale ones.
    const auto saved = xmlOf (saveState (*processor));
    EXPECT_FLOAT_EQ (
        (float) saved->getChildByName ("PARAMS")->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"),
        75.0f);
}

TEST_F (PresetsManagerTest, UndoOfALoadBringsBackAnEditTheTreeHadNotYetSeen)
{
    manager().loadPresetFile (presetA, nullptr);
    ASSERT_TRUE (settleMessages (*processor));

    // A new transaction keeps the edit below apart from whatever the undo manager gathered before
    // it.
    processor->undoManager.beginNewTransaction();
    setPlain (*processor, "drive", 60.0f); // no message loop in between

    // The load has to record the live 60 before overwriting it. Taking the earlier state from a
    // tree that lags behind would make undo return to 25, the value from A.
    manager().loadPresetFile (presetB, &processor->undoManager);
    processor->undoManager.undo();
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 60.0f);
}

TEST_F (PresetsManagerTest, LoadOfAMissingFileIsStillAnUndoableStep)
{
    manager().loadPresetFile (presetA, nullptr);
    setPlain (*processor, "drive", 40.0f);
    ASSERT_TRUE (settleMessages (*processor));
    // With the history emptied, canUndo below can be true only because of the load that found no
    // file.
    processor->undoManager.clearUndoHistory();

    RecordingPresetsListener listener (manager());
    manager().loadPresetFile (bank.getChildFile ("Missing.vnpreset"), &processor->undoManager);

    EXPECT_TRUE (listener.events.empty());
    EXPECT_EQ (manager().getCurrentPresetFile(), presetA);
    ASSERT_TRUE (processor->undoManager.canUndo());

    // The path is blanked by hand so that the undo has something to restore; otherwise the check
    // for presetA would pass even if undo did nothing.
    manager().currentPresetPath.set ({});
    processor->undoManager.undo();
    EXPECT_EQ (manager().getCurrentPresetFile(), presetA);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 40.0f);
}

TEST_F (PresetsManagerTest, OnlyTheFirstChangeAfterALoadNotifies)
{
    manager().loadPresetFile (presetA, nullptr);
    RecordingPresetsListener listener (manager());

    // The first edit turns the flag on. The second finds it on already, so one event comes out of
    // two edits.
    setPlain (*processor, "drive", 1.0f);
    setPlain (*processor, "drive", 2.0f);
    ASSERT_TRUE (settleMessages (*processor));

    ASSERT_EQ (listener.events.size(), 1u);
    EXPECT_EQ (listener.events[0].kind, Event::dirtyChanged);
    EXPECT_TRUE (listener.events[0].dirty);
}

TEST_F (PresetsManagerTest, HostRestoreAndPresetLoadNeverMarkDirty)
{
    auto source = makeProcessor();
    setPlain (*source, "drive", 66.0f);
    const auto blob = saveState (*source);

    manager().loadPresetFile (presetA, nullptr);
    RecordingPresetsListener listener (manager());

    // The restore moves drive from 25 to 66 and the load then moves it to 75, yet neither counts
    // as an edit by the user.
    restoreState (*processor, blob);
    manager().loadPresetFile (presetB, nullptr);
    // Parameter changes may be reported late, so the flag is checked only once the loop has
    // delivered what was pending.
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_FALSE (manager().isDirty());
    EXPECT_EQ (listener.count (Event::dirtyChanged), 0);
}

TEST_F (PresetsManagerTest, SwitchingABToOtherValuesMarksDirty)
{
    setPlain (*processor, "drive", 10.0f);
    processor->switchToSlot (false);
    manager().loadPresetFile (presetA, nullptr); // clean, A active, both slots drive 25
    // Only A is edited: it now holds 50 while B still has the 25 from the load.
    setPlain (*processor, "drive", 50.0f);
    // The edit itself raised the flag. Clearing it leaves the switch, which takes drive from 50 to
    // 25, as the only thing that can raise it again.
    manager().setDirty (false);

    processor->switchToSlot (false);
    EXPECT_TRUE (manager().isDirty());
}

TEST_F (PresetsManagerTest, DirtyMarkingFromAnotherThreadReachesListenersOnTheMessageThread)
{
    manager().loadPresetFile (presetA, nullptr);
    RecordingPresetsListener listener (manager());

    std::thread automation ([this] {
        for (int i = 0; i < 100; ++i)
            setPlain (*processor, "drive", (float) (i % 100));
    });
    // The join does not serve the message loop, so the notification is still waiting when the next
    // two checks run: the flag is up, the listener has heard nothing.
    automation.join();

    EXPECT_TRUE (manager().isDirty());
    EXPECT_TRUE (listener.events.empty()); // not called on the automating thread

    ASSERT_TRUE (settleMessages (*processor));

    // A hundred edits on the other thread come down to one event, as only the first of them
    // changes the flag.
    ASSERT_EQ (listener.events.size(), 1u);
    EXPECT_EQ (listener.events[0].kind, Event::dirtyChanged);
    EXPECT_TRUE (listener.events[0].dirty);
    EXPECT_TRUE (listener.events[0].onMessageThread);
}

TEST_F (PresetsManagerTest, AHostThreadHearsAtOnceOnlyWhileItHoldsTheMessageThreadOff)
{
    // A host's thread builds the editor (which listens) with the message thread held off, then
    // automates without holding it: from then on the listener hears on the message thread.
    manager().loadPresetFile (presetA, nullptr);
    std::unique_ptr<RecordingPresetsListener> listener;
    auto heardAtOnce = false;
    // This flag is polled while the host thread runs, so it must be atomic. heardAtOnce is read
    // only after the join and needs no such care.
    std::atomic<bool> done { false };

    std::thread host ([&] {
        {
            // This blocks until the message thread grants it, so the test's own thread has to
            // serve the loop meanwhile; joining straight away would leave both waiting.
            const juce::MessageManagerLock hold;
            listener = std::make_unique<RecordingPresetsListener> (manager());
            // The loaded preset was clean, so this is a real change, and the listener is called
            // before setDirty returns.
            manager().setDirty (true);
            heardAtOnce = listener->events.size() == 1;
        }
        manager().setDirty (false);
        done = true;
    });
    const auto finished =
        pollUntil ([&] { return done.load(); }, messageLoopDeadline, serveMessageLoop); // the loop grants the hold
    // The join comes before the assertion because a failing ASSERT leaves the function, and
    // destroying a thread that is still joinable ends the program.
    host.join();
    ASSERT_TRUE (finished);

    EXPECT_TRUE (heardAtOnce);
    ASSERT_TRUE (pollUntil ([&] { return listener->events.size() >= 2; }, messageLoopDeadline, serveMessageLoop));
    ASSERT_EQ (listener->events.size(), 2u);
    EXPECT_FALSE (listener->events[1].dirty);
    EXPECT_TRUE (listener->events[1].onMessageThread) << "called on the host's thread without the hold";
}

TEST_F (PresetsManagerTest, CurrentPresetPathIsNeverTornWhileAnotherThreadReadsIt)
{
    // The two paths differ in length, so a mixture of old and new text would match neither of
    // them.
    const juce::String first = presetA.getFullPathName(),
                       second = bank.getChildFile ("a much longer name.vnpreset").getFullPathName();
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    std::thread reader ([&] {
        // An empty path is accepted as well, since the reader may start before the first set
        // below.
        while (! stop)
            if (const auto path = manager().currentPresetPath.get();
                path != first && path != second && path.isNotEmpty())
                ++torn;
    });

    for (int i = 0; i < 20000; ++i)
        manager().currentPresetPath.set (i % 2 == 0 ? first : second);

    stop = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
}

//==============================================================================
TEST (PresetLocation, FindsTheBankAndPathOfAFile)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    auto& manager = processor->presetsManager;
    using Root = vn::pluginCore::PresetLocation::Root;

    struct Case
    {
        juce::File file;
        Root root;
        juce::String path;
        juce::String written;
    };

    for (const auto& c : { Case { manager.userFolder.getChildFile ("Fat.vnpreset"), Root::USER, "Fat.vnpreset",
                                  R"(<x root="USER" path="Fat.vnpreset"/>)" },
                           Case { manager.factoryFolder.getChildFile ("Legacy/Old.vnpreset"), Root::FACTORY,
                                  "Legacy/Old.vnpreset", R"(<x root="FACTORY" path="Legacy/Old.vnpreset"/>)" },
                           Case { manager.designerFolder.getChildFile ("D/E.vnpreset"), Root::DESIGNER, "D/E.vnpreset",
                                  R"(<x root="DESIGNER" path="D/E.vnpreset"/>)" },
                           Case { getTestHome().getChildFile ("Loose.vnpreset"), Root::none, "", R"(<x path=""/>)" },
                           // JUCE reads a path that starts with "~" as one in a home folder.
                           Case { juce::File (manager.userFolder.getFullPathName() + "/~Tilde.vnpreset"), Root::USER,
                                  "~Tilde.vnpreset", R"(<x root="USER" path="~Tilde.vnpreset"/>)" },
                           Case { juce::File (manager.factoryFolder.getFullPathName() + "/~/In.vnpreset"),
                                  Root::FACTORY, "~/In.vnpreset", R"(<x root="FACTORY" path="~/In.vnpreset"/>)" } })
    {
        // The constructor works out bank and relative path from the file. A file outside all three
        // banks gets Root::none and an empty path, and no root attribute is written for it.
        const vn::pluginCore::PresetLocation location (manager, c.file);
        EXPECT_EQ (location.root, c.root);
        EXPECT_EQ (location.path, c.path);

        juce::XmlElement element ("x");
        writePresetLocation (location, element);
        EXPECT_EQ (element.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()), c.written);

        // This one starts empty, so what it holds afterwards came from the element. The loose file
        // reads back as an empty File because its path was never recorded.
        vn::pluginCore::PresetLocation read (manager);
        readPresetLocation (read, element);
        EXPECT_EQ (read.getFile(), c.root == Root::none ? juce::File() : c.file);
    }
}

TEST (PresetLocation, ReadingKeepsWhatTheElementDoesNotName)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();

    vn::pluginCore::PresetLocation location (processor->presetsManager);
    location.root = vn::pluginCore::PresetLocation::Root::DESIGNER;
    location.path = "Kept.vnpreset";

    // The lower-case "user" is not taken for USER, and there is no path attribute, so both fields
    // keep what they held before.
    readPresetLocation (location, *juce::parseXML (R"(<x root="user"/>)"));
    EXPECT_EQ (location.root, vn::pluginCore::PresetLocation::Root::DESIGNER);
    EXPECT_EQ (location.path, "Kept.vnpreset");
}

// The presets bar on a real display: the name, the arrows, the presets menu and the
// right-click menu with the clipboard, chosen as a user chooses them.

#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "core/Identifiers.h"
#include "core/platform/DesktopServices.h"
#include "editor_framework/PresetsBar.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;
using vn::pluginCore::PresetsBar;

namespace
{
// Drives a presets bar in a real window through mouse clicks and popup menus, then checks the
// results in the processor, its presets manager, its undo history, the settings and the clipboard.
// Each test gets its own processor, with a bar, a window around the bar and a mouse driver built
// on top in that order and taken down in reverse. Presets are written to a scratch folder inside
// the user bank. Clicks and changes take effect through the message loop, so the tests poll for an
// expected result, or dispatch what is pending when nothing should change.
class PresetsBarOnDisplay : public ::testing::Test
{
protected:
    // Also called directly by the test that destroys the bar, so it has to work a second time on
    // the same processor: the folder is emptied first, and the bar, window and mouse are made
    // anew.
    void SetUp() override
    {
        folder.deleteRecursively();
        folder.createDirectory();
        bar = std::make_unique<PresetsBar> (*processor);
        bar->setSize (400, 40);
        window = std::make_unique<TestWindow> (*bar);
        // A failure here returns from SetUp at once, which leaves mouse null.
        ASSERT_TRUE (window->waitUntilShowing());
        mouse = std::make_unique<PeerMouseDriver> (*bar);

        // Menus stay open only while a component of the program has the keyboard focus.
        bar->setWantsKeyboardFocus (true);
        bar->grabKeyboardFocus();
    }

    // The mouse driver and the window were both built on a reference to the bar, so they go before
    // it. Resetting is harmless where a test has already destroyed them.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        window.reset();
        bar.reset();
        folder.deleteRecursively();
    }

    vn::pluginCore::PresetsManager& manager() { return processor->presetsManager; }

    // Saves the processor's present state with drive replaced by the given value, then puts drive
    // back. A test that later reads the file's drive value from the processor therefore sees the
    // effect of a load and not a leftover of writing the file. The path may name a subfolder, as
    // "Sub/Deep.vnpreset" does, which is created when needed.
    juce::File writePreset (const juce::String& relativePath, float drive)
    {
        const auto before = getPlain (*processor, "drive");
        setPlain (*processor, "drive", drive);
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        processor->createStateXml (false)->writeTo (file);
        setPlain (*processor, "drive", before);
        return file;
    }

    juce::String name() const { return bar->nameButton.getButtonText(); }

    void rightClickName() { mouse->rightClick (mouse->centreOf (bar->nameButton)); }

    /** Opens the name's right-click menu and chooses an item with the mouse. */
    [[nodiscard]] bool chooseFromRightClickMenu (const juce::String& itemText)
    {
        rightClickName();
        return chooseFromPopupMenu (itemText);
    }

    // Declared first, so the settings are in place before the processor is made and outlive it,
    // since members are destroyed in reverse order.
    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    // The initialiser reads the processor, so this member must stay declared after it.
    juce::File folder = processor->presetsManager.userFolder.getChildFile ("BarTests");
    std::unique_ptr<PresetsBar> bar;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouseDriver> mouse;
};
} // namespace

// Sets the list and the current preset by hand, clicks one arrow and compares the path and the
// sound with the neighbour expected. From the last of three, next wraps to index 0; from the
// first, previous wraps to index 2.
TEST_F (PresetsBarOnDisplay, ArrowsStepThroughTheListWithWrapAround)
{
    const juce::File p[] = { writePreset ("P1.vnpreset", 1.0f), writePreset ("P2.vnpreset", 2.0f),
                             writePreset ("P3.vnpreset", 3.0f) };
    // A path that is not in the bar's list. Like an empty current path, it has no neighbours, and
    // the step is expected to land on index 0.
    const auto outside = processor->presetsManager.factoryFolder.getChildFile ("NotListed.vnpreset");

    const struct
    {
        juce::File current;
        bool next;
        int expected;
    } cases[] = {
        { p[2], true, 0 }, { p[2], false, 1 }, { p[0], false, 2 },    { p[0], true, 1 },
        { {}, true, 0 },   { {}, false, 0 },   { outside, false, 0 },
    };

    mouse->moveTo (mouse->centreOf (bar->nameButton));

    for (const auto& c : cases)
    {
        // Set again in each round, so that the list holds exactly these three presets and its
        // indexes match those of p.
        bar->presetPaths = { p[0].getFullPathName(), p[1].getFullPathName(), p[2].getFullPathName() };
        // Changes the path without loading the file, so the sound is still that of the round
        // before until the click loads a preset.
        manager().currentPresetPath.set (c.current.getFullPathName());

        mouse->click (mouse->centreOf (c.next ? bar->nextButton : bar->previousButton));
        const auto expected = p[c.expected].getFullPathName();
        EXPECT_TRUE (pollUntil ([&] { return manager().currentPresetPath.get() == expected; }, messageLoopDeadline,
                                serveMessageLoop))
            << c.current.getFileName() << (c.next ? " next" : " previous");
        // The files were written with drive at index plus one: index 2 is P3, which holds 3.0.
        // This shows that the preset was really loaded and not just named as current.
        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), (float) c.expected + 1.0f);
    }

    // One preset: both arrows reload it, each an undo step.
    bar->presetPaths = { p[1].getFullPathName() };
    // In a list of one, a step ends on the path it started from, so the path cannot show that
    // anything was loaded. The undo history can, once it is empty before the clicks.
    processor->undoManager.clearUndoHistory();
    mouse->click (mouse->centreOf (bar->nextButton));
    mouse->click (mouse->centreOf (bar->previousButton));
    EXPECT_TRUE (pollUntil ([&] { return processor->undoManager.getNumActionsInCurrentTransaction() > 0; },
                            messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (manager().currentPresetPath.get(), p[1].getFullPathName());
}

// Follows the button's text through each way the current preset or its dirty mark can change.
// Every step starts from a different text than the one it waits for, so a poll cannot pass on the
// previous step's result.
TEST_F (PresetsBarOnDisplay, NameFollowsLoadsEditsHostRestoresAndUndo)
{
    const auto bass = writePreset ("Bass.vnpreset", 40.0f);
    const auto lead = writePreset ("Lead.vnpreset", 50.0f);

    manager().loadPresetFile (bass, &processor->undoManager);
    ASSERT_TRUE (pollUntil ([&] { return name() == "Bass"; }, messageLoopDeadline, serveMessageLoop));

    setPlain (*processor, "drive", 41.0f);
    EXPECT_TRUE (pollUntil ([&] { return name() == "Bass*"; }, messageLoopDeadline, serveMessageLoop));

    // Taken while Bass is current and edited from 40 to 41, so the saved state carries the dirty
    // mark as well as the preset.
    const auto hostState = saveState (*processor);
    manager().loadPresetFile (lead, &processor->undoManager);
    ASSERT_TRUE (pollUntil ([&] { return name() == "Lead"; }, messageLoopDeadline, serveMessageLoop));

    // The host puts back its state: the name shows that state's preset, dirty as it was.
    restoreState (*processor, hostState);
    EXPECT_TRUE (pollUntil ([&] { return name() == "Bass*"; }, messageLoopDeadline, serveMessageLoop));

    manager().loadPresetFile (lead, &processor->undoManager);
    ASSERT_TRUE (pollUntil ([&] { return name() == "Lead"; }, messageLoopDeadline, serveMessageLoop));
    // Lead was loaded over the restored, edited Bass. Undoing that load must bring back the
    // asterisk too, not just the name.
    processor->undoManager.undo();
    EXPECT_TRUE (pollUntil ([&] { return name() == "Bass*"; }, messageLoopDeadline, serveMessageLoop));

    // No current preset: the last name stays.
    manager().currentPresetPath.set ({});
    manager().notifyStateReplaced();
    // The text is expected to stay as it is, so there is no change to poll for. Handling the
    // pending messages gives a wrong update the chance to show before the check.
    dispatchPendingMessages();
    EXPECT_EQ (name(), "Bass*");
}

TEST_F (PresetsBarOnDisplay, ClickOnTheNameOpensThePresetsMenuAndChoosingLoads)
{
    writePreset ("Sub/Deep.vnpreset", 10.0f);
    const auto pick = writePreset ("GuiPick.vnpreset", 64.0f);
    (void) pick;

    // A preset straight in the USER bank, so that it is an item of the menu itself.
    const auto top = manager().userFolder.getChildFile ("BarTestsTopLevel.vnpreset");
    // The copy lies outside the scratch folder, so TearDown does not remove it and the test
    // deletes it at its end.
    pick.copyFileTo (top);

    // The click rebuilds the menu from the disk: the new preset is in it.
    processor->undoManager.clearUndoHistory();
    mouse->click (mouse->centreOf (bar->nameButton));
    ASSERT_TRUE (pollUntil ([&] { return bar->presetPaths.contains (top.getFullPathName()); }, messageLoopDeadline,
                            serveMessageLoop));
    juce::StringArray texts;
    // The iterator does not enter submenus by default, so this collects the texts of the top level
    // alone.
    for (juce::PopupMenu::MenuItemIterator it (bar->presetsMenu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_TRUE (texts.contains ("BarTestsTopLevel"));
    EXPECT_TRUE (texts.contains ("Save as...")) << "a bar of its own keeps the file items";

    // Chosen with the mouse; a bar that is gone gets nothing from a late result.
    const auto index = bar->presetPaths.indexOf (top.getFullPathName());
    // indexOf gives -1 for a path that is not in the list, which would turn into an item id below
    // the first preset's.
    ASSERT_GE (index, 0);
    // A preset's item id is firstPresetItemId plus its index in presetPaths, so index 3 answers
    // with firstPresetItemId + 3. The handler is static and takes the bar as an argument, and must
    // put up with a null one.
    PresetsBar::presetsMenuResult (bar->firstPresetItemId + index, nullptr);
    ASSERT_TRUE (chooseFromPopupMenu ("BarTestsTopLevel"));

    EXPECT_TRUE (pollUntil ([&] { return name() == "BarTestsTopLevel"; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 64.0f);
    // The history was cleared before the click, so a step that can be undone comes from choosing
    // the preset.
    EXPECT_TRUE (processor->undoManager.canUndo());
    top.deleteFile();
}

TEST_F (PresetsBarOnDisplay, RightClickMenuEnablesItsItemsByTheCurrentPreset)
{
    struct Case
    {
        const char* what;
        juce::File current;
        bool defaultEnabled;
    };
    const auto usable = writePreset ("Usable.vnpreset", 5.0f);
    const auto hidden = writePreset (".Hidden.vnpreset", 5.0f);
    // Has the same kind of content as the usable preset, so the extension is what must keep it
    // from becoming the default.
    const auto wrongExtension = writePreset ("Other.xml", 5.0f);

    const Case cases[] = { { "none", {}, false },
                           { "usable", usable, true },
                           { "hidden", hidden, false },
                           { "other extension", wrongExtension, false },
                           { "missing", folder.getChildFile ("Gone.vnpreset"), false } };

    // Builds a new menu on each call without showing it, so it reflects the path and clipboard of
    // that moment. Entries with id 0, such as separators, cannot be chosen and are left out.
    const auto enabledItems = [&] {
        juce::StringArray enabled;
        const auto menu = bar->createRightClickMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isEnabled && it.getItem().itemID != 0)
                enabled.add (it.getItem().text.trim());
        return enabled;
    };

    // With text on the clipboard the paste item would be enabled too, and the lists expected below
    // do not have it.
    vn::pluginCore::platform::copyTextToClipboard ({});

    for (const auto& c : cases)
    {
        manager().currentPresetPath.set (c.current.getFullPathName());
        // Given in menu order, because the arrays are compared item by item. The usable preset
        // expects three entries; the other cases expect two, without the default item.
        juce::StringArray expected { TRANS ("Copy to clipboard").trim() };
        if (c.defaultEnabled)
            expected.add (TRANS ("Set as Default Preset"));
        expected.add (TRANS ("Show preset in file manager"));
        EXPECT_EQ (enabledItems(), expected) << c.what << ": " << enabledItems().joinIntoString ("|");
    }

    // Paste is on once the clipboard holds text.
    vn::pluginCore::platform::copyTextToClipboard ("text");
    EXPECT_TRUE (enabledItems().contains (TRANS ("Paste from clipboard")));

    // A right click opens it; on Linux a control-click is a plain click and does not.
    rightClickName();
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (getPopupMenuItemTexts (*findShowingPopupMenu()).contains (TRANS ("Show preset in file manager")));
    juce::PopupMenu::dismissAllActiveMenus();
#if ! defined(__APPLE__)
    // JUCE counts a control-click as a popup click on macOS, so the check is left out there.
    EXPECT_FALSE (
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier).isPopupMenu());
#endif
}

TEST_F (PresetsBarOnDisplay, SetAsDefaultStoresTheLocationInsideItsBank)
{
    // Placed directly under the user bank and not in the scratch folder, so that the location
    // expected below is simply "Sub/My.vnpreset". That is also why the test removes the Sub folder
    // itself.
    const auto file = manager().userFolder.getChildFile ("Sub/My.vnpreset");
    file.getParentDirectory().createDirectory();
    processor->createStateXml (false)->writeTo (file);
    manager().currentPresetPath.set (file.getFullPathName());

    ASSERT_TRUE (chooseFromRightClickMenu (TRANS ("Set as Default Preset")));
    ASSERT_TRUE (pollUntil ([&] { return settings.tree().hasProperty (vn::pluginCore::SettingsIds::defaultPreset); },
                            messageLoopDeadline, serveMessageLoop));

    // The setting holds XML as text: the name of the bank and the path relative to it, in place of
    // the full path on disk.
    const auto xml = juce::parseXML (settings.tree()[vn::pluginCore::SettingsIds::defaultPreset].toString());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "defaultPreset");
    EXPECT_EQ (xml->getStringAttribute ("root"), "USER");
    EXPECT_EQ (xml->getStringAttribute ("path"), "Sub/My.vnpreset");
    file.getParentDirectory().deleteRecursively();
}

TEST_F (PresetsBarOnDisplay, CopyAndPasteGoThroughTheClipboard)
{
    const auto preset = writePreset ("Clip.vnpreset", 30.0f);
    manager().loadPresetFile (preset, nullptr);
    ASSERT_TRUE (pollUntil ([&] { return name() == "Clip"; }, messageLoopDeadline, serveMessageLoop));

    ASSERT_TRUE (chooseFromRightClickMenu (TRANS ("Copy to clipboard")));
    juce::String copied;
    ASSERT_TRUE (pollUntil (
        [&] {
        copied = vn::pluginCore::platform::getTextFromClipboard();
        return copied.isNotEmpty();
        },
        messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (copied.startsWith ("<?xml"));
    const auto copiedXml = juce::parseXML (copied);
    ASSERT_NE (copiedXml, nullptr);
    EXPECT_EQ (copiedXml->getTagName(), "Zorch2");
    // State that belongs to the editor and not to the sound must stay out of the copied text.
    for (const auto* editorOnly : { "lastPreset", "Settings" })
        EXPECT_EQ (copiedXml->getChildByName (editorOnly), nullptr) << editorOnly;
    EXPECT_FALSE (copiedXml->hasAttribute ("pluginEditorWidth"));
    EXPECT_FALSE (copiedXml->hasAttribute ("lockedParams"));

    // Foreign texts change nothing at all: not the sound, not the slots, not the dirty flag.
    const auto slotsBefore = processor->slotA;
    // Accepting a paste makes A active, as checked at the end, so starting from B exposes a text
    // that was wrongly accepted.
    processor->aIsActive = false;
    // Three ways to be refused: another root tag around otherwise good content, the right root
    // with no parameter the plugin knows, and text that is not XML.
    auto otherPlugin = copied.replace ("Zorch2", "OtherPlugin");
    auto noParameters =
        juce::String ("<?xml version=\"1.0\"?><Zorch2><PARAMS><PARAM id=\"nothing\" value=\"1\"/></PARAMS></Zorch2>");
    for (const auto& text : { otherPlugin, noParameters, juce::String ("not xml at all") })
    {
        vn::pluginCore::platform::copyTextToClipboard (text);
        ASSERT_TRUE (chooseFromRightClickMenu (TRANS ("Paste from clipboard")));
        dispatchPendingMessages();
        EXPECT_FALSE (manager().isDirty()) << text;
        EXPECT_FALSE (processor->aIsActive) << text;
        EXPECT_TRUE (processor->slotA == slotsBefore) << text;
        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 30.0f) << text;
    }

    // Our own text applies: A active, both slots hold it, dirty, "*" after the name.
    auto ours = juce::parseXML (copied);
    // Moves drive from the copied 30 to 88, so that the paste changes something that can be heard
    // and marks the preset dirty.
    ours->getChildByName ("PARAMS")->getChildByAttribute ("id", "drive")->setAttribute ("value", 88.0);
    vn::pluginCore::platform::copyTextToClipboard (ours->toString());
    ASSERT_TRUE (chooseFromRightClickMenu (TRANS ("Paste from clipboard")));
    ASSERT_TRUE (pollUntil ([&] { return name() == "Clip*"; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 88.0f);
    EXPECT_TRUE (processor->aIsActive);
    EXPECT_TRUE (processor->slotA == processor->slotB);
    // A paste replaces the sound but keeps the current preset, which is why the name reads
    // "Clip*".
    EXPECT_EQ (manager().currentPresetPath.get(), preset.getFullPathName());
}

// Destroys the bar while a menu's answer is still outstanding, first for each menu opened by a
// direct call, then for one opened by the mouse. A callback that still used the bar would touch a
// destroyed object.
TEST_F (PresetsBarOnDisplay, ClosingTheBarWithAMenuOpenIsSafe)
{
    for (const auto rightClick : { false, true })
    {
        // SetUp has already run for the first round; the second needs a new bar because the first
        // destroyed it.
        if (bar == nullptr)
            SetUp();

        // Each menu's answer is still to come when the bar goes.
        if (rightClick)
            bar->showRightClickMenu();
        else
            bar->showPresetsMenu();

        mouse.reset();
        window.reset();
        bar.reset();

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (
            pollUntil ([] { return findShowingPopupMenu() == nullptr; }, messageLoopDeadline, serveMessageLoop));
        // Lets a late answer run here, with the bar already gone, and not in some later test.
        dispatchPendingMessages();
    }

    // A real right click opens the menu; the bar goes while it is open.
    SetUp();
    rightClickName();
    EXPECT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    mouse.reset();
    window.reset();
    bar.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
}

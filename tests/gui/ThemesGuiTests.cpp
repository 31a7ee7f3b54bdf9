// The theme menu and the preset-overwrite question in the product editor, in a window on the
// virtual display, driven by real X mouse and keyboard input: keyboard preview and its undoing,
// a chosen theme remembered, closing the editor with the menu open, the question answered both
// ways, and the question and the change log never shown over each other.

#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include "editor/PluginAudioProcessorEditor.h"
#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace vn;
using namespace vn::test;
using namespace vn::test::gui;
using Editor = vn::Zorch2::PluginAudioProcessorEditor;

namespace
{
constexpr juce::uint32 defaultMain = 0xffb91b18, mossMain = 0xff40a040, oceanMain = 0xff2060d0;

juce::Component* findMenuItem (juce::Component& menu, const juce::String& text)
{
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr
                                                              && handler->getRole() == juce::AccessibilityRole::menuItem
                                                              && handler->getTitle() == text)
            return child;
    return nullptr;
}

class ThemesOnDisplay : public ::testing::Test
{
protected:
    ThemesOnDisplay()
    {
        themes.createDirectory();
        writeTheme ("Moss", "0xff40a040");
        writeTheme ("Ocean", "0xff2060d0");
    }

    ~ThemesOnDisplay() override
    {
        mouse.reset();
        window.reset();
        editor.reset();
        themes.deleteRecursively();
    }

    void writeTheme (const juce::String& name, const juce::String& main)
    {
        themes.getChildFile (name + ".xml")
            .replaceWithText ("<theme mainColour=\"" + main
                              + "\" lfoAColour=\"0xffc69858\" lfoBColour=\"0xff4c84d6\"/>");
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<TestWindow> (*editor, "Host");
        ASSERT_TRUE (window->waitUntilShowing());
        mouse = std::make_unique<PeerMouseDriver> (*editor);

        // The editor closes its menus when its window moves, and the window manager settles
        // a new window at its own pace: this window stays put, so its watcher is let go.
        editor->moveDetector.reset();
    }

    /** Opens the file menu as a click on its button does. */
    void openFileMenu() { mouse->click (mouse->centreOf (editor->header.burgerButton)); }

    juce::Point<int> screenCentreOf (juce::Component& c)
    {
        return window->toScreen (c, c.getLocalBounds().getCentre());
    }

    void click (juce::Component& c) { input.click (screenCentreOf (c)); }

    void tapKey (unsigned long keysym)
    {
        input.setKeyDown (keysym, true);
        input.setKeyDown (keysym, false);
    }

    /** Opens the file menu and its "Theme" sub-menu with the mouse; the sub-menu's window. */
    juce::Component* openThemeSubMenu()
    {
        openFileMenu();
        juce::Component* menu = nullptr;
        juce::Component* themeItem = nullptr;
        if (! pollUntil (
                [&] {
            menu = findShowingPopupMenu();
            themeItem = menu == nullptr ? nullptr : findMenuItem (*menu, "Theme");
            return themeItem != nullptr;
                },
                messageLoopDeadline, serveMessageLoop))
            return nullptr;

        input.moveTo (screenCentreOf (*themeItem));
        juce::Component* subMenu = nullptr;
        pollUntil (
            [&] {
            subMenu = findShowingPopupMenu();
            return subMenu != nullptr && findMenuItem (*subMenu, "Default") != nullptr;
            },
            messageLoopDeadline, serveMessageLoop);
        return subMenu;
    }

    /** The entry the open theme sub-menu highlights; empty when none. */
    static juce::String highlightedEntry (juce::Component& menu)
    {
        if (auto* entry = dynamic_cast<Zorch2::ThemeMenuItemComponent*> (&menu);
            entry != nullptr && entry->isItemHighlighted())
            return entry->name;
        for (auto* child : menu.getChildren())
            if (auto name = highlightedEntry (*child); name.isNotEmpty())
                return name;
        return {};
    }

    /** The down-arrow key held until the menu has moved its highlight onto the entry and the
        entry's timer has seen the key, then let go: the entry previews its theme. */
    testing::AssertionResult previewNextWithTheKeyboard (juce::Component& subMenu,
                                                         const juce::String& entryName,
                                                         const juce::String& themeName)
    {
        input.setKeyDown (XK_Down, true);
        const auto seen = pollUntil (
            [&] { return highlightedEntry (subMenu) == entryName && editor->themeMenuController.previewActive; },
            messageLoopDeadline, serveMessageLoop);
        const auto whatWasSeen = describeKeyboardNavigation (subMenu);
        input.setKeyDown (XK_Down, false);

        if (! seen)
            return testing::AssertionFailure() << "\"" << entryName << "\" was not highlighted with the key seen: "
                                               << whatWasSeen;

        if (! pollUntil ([&] { return processor->theme.name == themeName; }, messageLoopDeadline, serveMessageLoop))
            return testing::AssertionFailure() << "the theme was \"" << processor->theme.name << "\", not \""
                                               << themeName << "\"";

        return testing::AssertionSuccess();
    }

    /** Where the keys go and what the menu made of them, for a failure to say. */
    std::string describeKeyboardNavigation (juce::Component& subMenu)
    {
        auto* peer = window->getPeer();
        const auto yesNo = [] (bool b) { return b ? "yes" : "no"; };
        return ("highlighted \"" + highlightedEntry (subMenu) + "\"; the editor saw an arrow key: "
                + yesNo (editor->themeMenuController.previewActive)
                + "; the arrow key down as JUCE has it: " + yesNo (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::downKey))
                + "; the sub-menu showing: " + yesNo (subMenu.isShowing())
                + ", and the modal component that takes the keys: " + yesNo (juce::Component::getCurrentlyModalComponent() == &subMenu)
                + "; the window focused: " + yesNo (peer != nullptr && peer->isFocused())
                + "; the program active: " + yesNo (juce::Process::isForegroundProcess()))
            .toStdString();
    }

    juce::uint32 editorMainColour() { return editor->getThemedLookAndFeel().mainColour.getARGB(); }

    ScopedCleanSettings settings;
    std::unique_ptr<Zorch2::PluginAudioProcessor> processor = makeProcessor();
    const juce::File themes = processor->theme.userThemesFolder();
    XInputDriver input;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouseDriver> mouse;
};
} // namespace

//==============================================================================
TEST_F (ThemesOnDisplay, ArrowKeysPreviewTheHighlightedThemeAndClosingTheMenuPutsTheOldOneBack)
{
    ASSERT_TRUE (input.isAvailable());
    openEditor();

    auto* subMenu = openThemeSubMenu();
    ASSERT_NE (subMenu, nullptr);
    EXPECT_EQ (getPopupMenuItemTexts (*subMenu), juce::StringArray ({ "Default", "Moss", "Ocean" }));

    // Down walks into the sub-menu: "Default" (the theme in use), then Moss, which previews.
    ASSERT_TRUE (previewNextWithTheKeyboard (*subMenu, "Default", ""));
    ASSERT_TRUE (previewNextWithTheKeyboard (*subMenu, "Moss", "Moss"));
    EXPECT_TRUE (pollUntil ([&] { return editorMainColour() == mossMain; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (editor->mainComponent.driveKnob.findColour (juce::Slider::thumbColourId).getARGB(), mossMain);
    EXPECT_FALSE (settings.tree().hasProperty (pluginCore::SettingsIds::selectedTheme))
        << "a preview is not remembered";

    ASSERT_TRUE (previewNextWithTheKeyboard (*subMenu, "Ocean", "Ocean"));
    EXPECT_TRUE (pollUntil ([&] { return editorMainColour() == oceanMain; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (subMenu->findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), oceanMain)
        << "the open menu follows the preview";

    // Escape leaves the menu: the theme of before comes back.
    tapKey (XK_Escape);
    tapKey (XK_Escape);
    ASSERT_TRUE (
        pollUntil ([&] { return ! editor->themeMenuController.menuOpen; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (processor->theme.name.isEmpty());
    EXPECT_EQ (editorMainColour(), defaultMain);
    EXPECT_FALSE (settings.tree().hasProperty (pluginCore::SettingsIds::selectedTheme));
}

TEST_F (ThemesOnDisplay, AChosenThemeStaysWithTheInstanceAndComesBackWithTheProject)
{
    ASSERT_TRUE (input.isAvailable());
    auto other = makeProcessor(); // an instance open before the choice
    openEditor();

    ASSERT_NE (openThemeSubMenu(), nullptr);
    ASSERT_TRUE (chooseFromPopupMenu ("Ocean"));
    ASSERT_TRUE (
        pollUntil ([&] { return ! editor->themeMenuController.menuOpen; }, messageLoopDeadline, serveMessageLoop));

    EXPECT_EQ (processor->theme.name, "Ocean");
    EXPECT_EQ (editorMainColour(), oceanMain);
    EXPECT_EQ (settings.tree().getProperty (pluginCore::SettingsIds::selectedThemeFile).toString(),
               themes.getChildFile ("Ocean.xml").getFullPathName());
    EXPECT_TRUE (other->theme.name.isEmpty()) << "another open instance keeps its theme";

    // This instance's next editor shows it.
    mouse.reset();
    window.reset();
    editor.reset();
    openEditor();
    EXPECT_EQ (editorMainColour(), oceanMain);

    // The project saved and opened again: a new instance given the saved state has it.
    const auto state = saveState (*processor);
    auto reopened = makeProcessor();
    restoreState (*reopened, state);
    EXPECT_EQ (reopened->theme.name, "Ocean");
    EXPECT_EQ (reopened->theme.colours.main, oceanMain);

    // The menu marks the theme in use.
    ASSERT_NE (openThemeSubMenu(), nullptr);
    const auto& entries = editor->themeMenuController.entries;
    ASSERT_EQ (entries.size(), 2);
    tapKey (XK_Escape);
    tapKey (XK_Escape);
    ASSERT_TRUE (
        pollUntil ([&] { return ! editor->themeMenuController.menuOpen; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (processor->theme.name, "Ocean");
}

TEST_F (ThemesOnDisplay, ClosingTheEditorWithTheThemeMenuOpenDuringAPreviewIsSafe)
{
    ASSERT_TRUE (input.isAvailable());
    openEditor();

    auto* subMenu = openThemeSubMenu();
    ASSERT_NE (subMenu, nullptr);
    ASSERT_TRUE (previewNextWithTheKeyboard (*subMenu, "Default", ""));
    ASSERT_TRUE (previewNextWithTheKeyboard (*subMenu, "Moss", "Moss"));

    mouse.reset();
    window.reset();
    editor.reset();

    // The preview did not outlive the editor, and the closing menu calls nothing that is gone.
    EXPECT_TRUE (processor->theme.name.isEmpty());
    EXPECT_EQ (processor->theme.colours, processor->theme.defaultColours);
    EXPECT_TRUE (pollUntil ([] { return findShowingPopupMenu() == nullptr; }, messageLoopDeadline, serveMessageLoop));
    dispatchPendingMessages();

    // A new editor works as before.
    mouse.reset();
    openEditor();
    EXPECT_EQ (editorMainColour(), defaultMain);
}

//==============================================================================
class OverwriteQuestionOnDisplay : public ThemesOnDisplay
{
protected:
    OverwriteQuestionOnDisplay()
    {
        preset.getParentDirectory().createDirectory();
        auto& manager = processor->presetsManager;
        manager.savePresetToFile (preset, false);
        manager.currentPresetPath.set (preset.getFullPathName());
        manager.setDirty (false);
    }

    ~OverwriteQuestionOnDisplay() override { preset.getParentDirectory().deleteRecursively(); }

    /** Changes the state (the preset becomes dirty) and picks "Save" in the file menu. */
    void saveAfterAChange (float drive)
    {
        setPlain (*processor, "drive", drive);
        ASSERT_TRUE (
            pollUntil ([&] { return processor->presetsManager.isDirty(); }, messageLoopDeadline, serveMessageLoop));
        openFileMenu();
        ASSERT_TRUE (chooseFromPopupMenu ("Save"));
    }

    juce::String presetText() const { return preset.loadFileAsString(); }

    const juce::File preset = processor->presetsManager.userFolder.getChildFile ("ThemesGui/Crunch.vnpreset");
};

TEST_F (OverwriteQuestionOnDisplay, CancelKeepsTheFileSaveWritesIt)
{
    ASSERT_TRUE (input.isAvailable());
    openEditor();
    auto& overlay = editor->overwriteOverlay;
    const auto original = presetText();
    ASSERT_TRUE (original.isNotEmpty());

    saveAfterAChange (61.0f);
    ASSERT_TRUE (pollUntil ([&] { return overlay.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (overlay.messageLabel.getText(), "The preset \"Crunch\" already exists.\n\nDo you want to replace it?");
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());

    // The veil takes clicks meant for the controls under it.
    openFileMenu();
    dispatchPendingMessages();
    EXPECT_EQ (findShowingPopupMenu(), nullptr);

    click (overlay.cancelButton);
    ASSERT_TRUE (pollUntil ([&] { return ! overlay.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (presetText(), original);
    EXPECT_TRUE (processor->presetsManager.isDirty());

    saveAfterAChange (62.0f);
    ASSERT_TRUE (pollUntil ([&] { return overlay.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    click (overlay.saveButton);
    ASSERT_TRUE (pollUntil ([&] { return ! overlay.isVisible() && presetText() != original; }, messageLoopDeadline,
                            serveMessageLoop));
    EXPECT_FALSE (processor->presetsManager.isDirty());

    processor->presetsManager.loadPresetFile (preset, nullptr);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 62.0f);
}

TEST_F (OverwriteQuestionOnDisplay, TheQuestionAndTheChangeLogTakeTurns)
{
    ASSERT_TRUE (input.isAvailable());
    openEditor();
    auto& overlay = editor->overwriteOverlay;
    auto& changeLog = editor->changeLogOverlay;
    const auto original = presetText();

    // A change log arriving while the question shows waits for its answer.
    saveAfterAChange (63.0f);
    ASSERT_TRUE (pollUntil ([&] { return overlay.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    editor->changeLogReceived (*editor->updateChecker, "What is new");
    EXPECT_FALSE (changeLog.isVisible());
    EXPECT_TRUE (overlay.isEnabled());

    click (overlay.cancelButton);
    ASSERT_TRUE (pollUntil ([&] { return changeLog.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (presetText(), original);

    // A save asked for while the change log shows waits for the change log to close.
    processor->presetsManager.resaveCurrentPreset();
    EXPECT_FALSE (overlay.isVisible());

    click (changeLog.closeButton);
    ASSERT_TRUE (pollUntil ([&] { return overlay.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FALSE (changeLog.isVisible());
    EXPECT_TRUE (overlay.isEnabled());
    EXPECT_TRUE (editor->header.isEnabled());

    click (overlay.saveButton);
    ASSERT_TRUE (pollUntil ([&] { return ! overlay.isVisible() && presetText() != original; }, messageLoopDeadline,
                            serveMessageLoop));

    // Nothing waits any more: the editor's controls take clicks again.
    openFileMenu();
    EXPECT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    juce::PopupMenu::dismissAllActiveMenus();
}

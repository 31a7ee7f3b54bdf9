// The theme sub-menu's content and choices, and the overwrite question's layout and answers,
// without a display: the menu is read back from the PopupMenu the controller fills.

#include "ProcessorTestSupport.h"
#include "ThemeFiles.h"

#include "editor/PresetOverwriteConfirmationOverlay.h"
#include "editor/themes/ThemeMenuController.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::Zorch2;
using vn::pluginCore::SettingsIds::selectedTheme;
using vn::pluginCore::SettingsIds::selectedThemeFile;

namespace
{

/** One line of the sub-menu: "---" for a separator, else "<id> <text>", a "*" when ticked
    and "(plain)" for an entry without dots. */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add ("---");
            continue;
        }

        // Theme entries are components that carry their own tick; the item's flag counts only
        // where there is no such component.
        auto* entry = dynamic_cast<ThemeMenuItemComponent*> (item.customComponent.get());
        const auto ticked = entry != nullptr ? entry->ticked : item.isTicked;
        lines.add (juce::String (item.itemID) + " " + item.text + (ticked ? " *" : "")
                   + (entry == nullptr ? " (plain)" : ""));
    }

    return lines;
}

// Searches the top level only and gives null when no item is called "Theme". The result belongs to
// the menu passed in and goes with it.
const juce::PopupMenu* findThemeSubMenu (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Theme")
            return it.getItem().subMenu.get();
    return nullptr;
}

// Plain pointers to the menu's reference-counted components, valid only while that menu or a copy
// of it holds them. "Default" is among them as well as the theme files.
std::vector<ThemeMenuItemComponent*> entriesOf (const juce::PopupMenu& subMenu)
{
    std::vector<ThemeMenuItemComponent*> found;
    for (juce::PopupMenu::MenuItemIterator it (subMenu); it.next();)
        if (auto* entry = dynamic_cast<ThemeMenuItemComponent*> (it.getItem().customComponent.get()))
            found.push_back (entry);
    return found;
}

// A theme state on two temporary folders, with a controller working on it. Members are destroyed
// in reverse order, so menu and controller go before the state, the counter and the folders they
// refer to; keep that order when adding members.
class ThemeMenu : public ::testing::Test
{
protected:
    ThemeMenu()
    {
        // The state asks for its folders through functions, so pointing these at the temporary
        // folders is enough for the menu to list the files a test writes.
        state.factoryThemesFolder = [this] { return factory.get(); };
        state.userThemesFolder = [this] { return user.get(); };
    }

    /** Opens a menu as the header does, with its counter at 1000; the Theme sub-menu. */
    const juce::PopupMenu& open()
    {
        // Starts from an empty menu, as the entries of the last opening would otherwise remain.
        // The reference returned points into this member and holds until the next call.
        menu = juce::PopupMenu();
        // Stands for the header's other items; its id 1 lies outside the ids given to themes.
        menu.addItem (1, "Save");
        int nextId = 1000;
        controller.rebuildThemesSubMenu (menu, nextId);
        const auto* subMenu = findThemeSubMenu (menu);
        EXPECT_NE (subMenu, nullptr);
        return *subMenu;
    }

    ScopedCleanSettings settings;
    ScopedTempFolder factory, user;
    ThemeState state;
    int themeChanges = 0;
    ThemeMenuController controller { state, [this] { ++themeChanges; } };
    juce::PopupMenu menu;
};

} // namespace

TEST_F (ThemeMenu, SubMenuListsDefaultThenFactoryThenUserThemesWithSeparatorsBetweenGroups)
{
    // Without any files there is no separator, and "Default" takes the first id, ticked because no
    // theme is selected.
    EXPECT_EQ (describe (open()), juce::StringArray ({ "1000 Default *" }));
    EXPECT_TRUE (controller.menuOpen);
    controller.menuClosed (0);

    // The factory folder is still empty, and an empty group must not leave a separator of its own.
    writeTheme (user / "Sea.xml", "0xff0000ff");
    EXPECT_EQ (describe (open()), juce::StringArray ({ "1000 Default *", "---", "1001 Sea" }));
    controller.menuClosed (0);

    writeTheme (factory / "theme10.xml", "0xff00ff00");
    writeTheme (factory / "theme2.xml", "0xff00ff00");
    (factory / "broken.xml").replaceWithText ("<theme mainColour=\"0xff00zz00\"/>");
    ASSERT_TRUE (selectThemeFile (state, user / "Sea.xml"));
    // theme2 comes before theme10, so names are ordered by number, not character by character.
    // broken.xml is missing because its colour is not hexadecimal. Ids run on across the groups,
    // so Sea moves from 1001 to 1003.
    EXPECT_EQ (describe (open()),
               juce::StringArray ({ "1000 Default", "---", "1001 theme2", "1002 theme10", "---", "1003 Sea *" }));
    EXPECT_EQ (controller.defaultItemId, 1000);
    // Only files are counted here: "Default" has its own defaultItemId. The check must stop the
    // test on failure, since entries[2] is read next.
    ASSERT_EQ (controller.entries.size(), 3);
    EXPECT_EQ (controller.entries[2].file, user / "Sea.xml");
}

TEST_F (ThemeMenu, ChoosingSelectsAndRemembersClosingWithoutAChoicePutsTheThemeOfBeforeBack)
{
    writeTheme (user / "Sea.xml", "0xff0000ff");
    writeTheme (user / "Sun.xml", "0xffffff00");

    // A choice selects the theme and records it; closing keeps it.
    open();
    // Sea has id 1001 and Sun 1002. The choice is reported before the close, which is how
    // menuClosed can tell a chosen theme, to be kept, from a preview, to be undone.
    EXPECT_TRUE (controller.itemChosen (1002));
    controller.menuClosed (1002);
    EXPECT_EQ (state.name, "Sun");
    EXPECT_EQ (state.colours.main, 0xffffff00u);
    EXPECT_EQ (settings.tree().getProperty (selectedThemeFile).toString(), (user / "Sun.xml").getFullPathName());
    EXPECT_EQ (themeChanges, 1);

    // A preview (what an entry does while the arrow keys walk over it), then the menu closes
    // on another item or on nothing: the theme of before comes back, the settings untouched.
    for (const auto result : { 0, 1, 4711 })
    {
        // 0 is a menu closed without a choice, 1 the "Save" item and 4711 an id no item has. None
        // belongs to a theme, so itemChosen has to return false and leave the result to others.
        open();
        // Changed by hand after open(), because the theme put back is the one in place when the
        // menu opened.
        state.colours.main = 0xff0000ff;
        state.name = "Sea";
        state.path = (user / "Sea.xml").getFullPathName();
        EXPECT_FALSE (controller.itemChosen (result)) << result;
        controller.menuClosed (result);
        EXPECT_EQ (state.name, "Sun") << result;
        EXPECT_EQ (state.colours.main, 0xffffff00u) << result;
        EXPECT_FALSE (controller.menuOpen);
    }
    EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "Sun");

    // "Default": the built-in colours and both keys emptied, kept when the menu closes.
    open();
    EXPECT_TRUE (controller.itemChosen (controller.defaultItemId));
    controller.menuClosed (controller.defaultItemId);
    EXPECT_EQ (state.colours, state.defaultColours);
    EXPECT_TRUE (state.name.isEmpty());
    EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "");
    EXPECT_EQ (settings.tree().getProperty (selectedThemeFile).toString(), "");
}

TEST_F (ThemeMenu, AThemeFileGoneOrSpoiltBeforeItIsChosenLeavesTheThemeOfBefore)
{
    writeTheme (user / "Sea.xml", "0xff0000ff");
    writeTheme (user / "Sun.xml", "0xffffff00");
    ASSERT_TRUE (selectThemeFile (state, user / "Sun.xml"));

    // Each case damages Sea.xml between its listing and its choice. "0xff" is too short for a
    // colour, and a folder may bear the name of a file, so finding the name again is not enough.
    const struct
    {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        { "deleted", [&] { (user / "Sea.xml").deleteFile(); } },
        { "made invalid", [&] { (user / "Sea.xml").replaceWithText ("<theme mainColour=\"0xff\"/>"); } },
        { "replaced by a folder", [&] {
             (user / "Sea.xml").deleteFile();
             (user / "Sea.xml").createDirectory();
         } },
    };

    for (const auto& c : cases)
    {
        (user / "Sea.xml").deleteRecursively();
        // Written anew for each case, so that the menu lists a valid Sea as 1001 before it is
        // spoilt.
        writeTheme (user / "Sea.xml", "0xff0000ff");
        open();

        // Previewed, then spoilt, then chosen.
        state.colours.main = 0xff0000ff;
        state.name = "Sea";
        c.spoil();

        // True although the file no longer loads: the id still belongs to the theme menu. Neither
        // the preview nor the failed choice may stay, so the state and the stored name both remain
        // Sun.
        EXPECT_TRUE (controller.itemChosen (1001)) << c.what;
        controller.menuClosed (1001);
        EXPECT_EQ (state.name, "Sun") << c.what;
        EXPECT_EQ (state.colours.main, 0xffffff00u) << c.what;
        EXPECT_EQ (settings.tree().getProperty (selectedTheme).toString(), "Sun") << c.what;
    }
}

TEST_F (ThemeMenu, OnlyFilesDirectlyInAThemesFolderAreSelected)
{
    writeTheme (user / "Sea.xml", "0xff0000ff");
    const ScopedTempFolder elsewhere;
    const auto outside = writeTheme (elsewhere / "Evil.xml", "0xffff0000");
    const auto nested = writeTheme (user / "sub/Deep.xml", "0xffff0000");
    // Climbs out of the user folder and down into the other one. Its text begins with the user
    // folder's path, so comparing beginnings alone would take it for a file inside.
    const juce::File climbing (user.get().getFullPathName() + "/../" + elsewhere.get().getFileName() + "/Evil.xml");
    // The path works only if both temporary folders have the same parent; otherwise this case
    // would merely test a file that does not exist.
    ASSERT_TRUE (climbing.existsAsFile());

    for (const auto& file : { outside, nested, climbing })
    {
        open();
        // Swaps the file behind id 1001 after the menu was filled, so the location has to be
        // checked when the item is chosen, not only when the folder is listed.
        controller.entries.getReference (0).file = file;
        EXPECT_TRUE (controller.itemChosen (1001)) << file.getFullPathName();
        controller.menuClosed (1001);
        EXPECT_TRUE (state.name.isEmpty()) << file.getFullPathName();
        EXPECT_EQ (state.colours, state.defaultColours);
        // The key must not be written at all; an empty value, as "Default" stores, would fail
        // here.
        EXPECT_FALSE (settings.tree().hasProperty (selectedThemeFile));
    }
}

TEST_F (ThemeMenu, EntriesStopWhenTheMenuClosesOrTheControllerGoes)
{
    writeTheme (user / "Sea.xml", "0xff0000ff");

    auto entries = entriesOf (open());
    // "Default" and Sea: both entries watch while the menu is open.
    ASSERT_EQ (entries.size(), 2u);
    const auto held = menu; // the menu keeps its entries alive
    for (auto* entry : entries)
        EXPECT_TRUE (entry->isWatching());

    controller.menuClosed (0);
    for (auto* entry : entries)
        EXPECT_FALSE (entry->isWatching());

    // The owner going with the menu still open: the theme of before is back, the entries stop.
    auto owner = std::make_unique<ThemeMenuController> (state, [this] { ++themeChanges; });
    juce::PopupMenu other;
    int nextId = 1000;
    owner->rebuildThemesSubMenu (other, nextId);
    entries = entriesOf (*findThemeSubMenu (other));
    state.name = "Sea";
    state.colours.main = 0xff0000ff;
    // Does the work of a close when no result will arrive: the preview set by hand above is undone
    // at once, before the controller is destroyed.
    owner->abandonMenu();
    EXPECT_TRUE (state.name.isEmpty());
    EXPECT_EQ (state.colours, state.defaultColours);
    // The local menu still holds the entries, so they can be asked after their controller is gone.
    owner.reset();
    for (auto* entry : entries)
        EXPECT_FALSE (entry->isWatching());
}

TEST_F (ThemeMenu, EntrySizeFollowsThePopupMenuFont)
{
    // A fixed font size makes the expected measures independent of the default look.
    struct TwentyPixelMenus : juce::LookAndFeel_V4
    {
        juce::Font getPopupMenuFont() override { return juce::Font (20.0f); }
    } lookAndFeel;

    for (const juce::String name : { "A", "A theme with a rather long name to measure" })
    {
        ThemeMenuItemComponent entry (name, {}, false, {}, {}, {}, {});
        entry.setLookAndFeel (&lookAndFeel);
        int width = 0, height = 0;
        entry.getIdealSize (width, height);
        EXPECT_EQ (height, 31);
        // The text's width rounded up plus 62, but at least 140: "A" stays at the minimum and the
        // long name exceeds it.
        EXPECT_EQ (width, juce::jmax ((int) std::ceil (juce::Font (20.0f).getStringWidthFloat (name)) + 62, 140));
        entry.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST (PresetOverwriteOverlay, LayoutFollowsTheSizeDownToNothing)
{
    PresetOverwriteConfirmationOverlay overlay;

    overlay.setSize (1000, 500);
    // The panel is centred: (1000 - 378) / 2 = 311 and (500 - 210) / 2 = 145. Its content is inset
    // by 26 on each side, leaving 378 - 52 = 326. The buttons share that width less a gap of 9,
    // and the odd 317 splits into 158 and 159.
    EXPECT_EQ (overlay.panelBounds, juce::Rectangle<int> (311, 145, 378, 210));
    EXPECT_EQ (overlay.titleLabel.getBounds(), juce::Rectangle<int> (337, 162, 326, 42));
    EXPECT_EQ (overlay.messageLabel.getBounds(), juce::Rectangle<int> (337, 204, 326, 82));
    EXPECT_EQ (overlay.saveButton.getBounds(), juce::Rectangle<int> (337, 299, 158, 39));
    EXPECT_EQ (overlay.cancelButton.getBounds(), juce::Rectangle<int> (504, 299, 159, 39));

    // With no room at all, the insets must not lead to negative sizes or stray positions.
    overlay.setSize (0, 0);
    for (auto* c : std::initializer_list<juce::Component*> { &overlay.titleLabel, &overlay.messageLabel,
                                                             &overlay.saveButton, &overlay.cancelButton })
        EXPECT_EQ (c->getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (overlay.panelBounds, juce::Rectangle<int>());
}

TEST (PresetOverwriteOverlay, SaveRunsThePendingActionOnceAfterHidingCancelDropsIt)
{
    PresetOverwriteConfirmationOverlay overlay;
    int saves = 0, answers = 0;
    bool hiddenWhenSaved = false;
    overlay.onAnswered = [&] { ++answers; };

    // Hidden: neither button does anything.
    overlay.pendingAction = [&] { ++saves; };
    // The overlay has not been shown yet, so an answer now must neither run the action nor be
    // reported.
    overlay.confirm();
    overlay.cancel();
    EXPECT_EQ (saves, 0);
    EXPECT_EQ (answers, 0);

    // "Save": hidden first, then the action runs, once.
    overlay.setVisible (true);
    // Reading isVisible() inside the action records whether hiding came first.
    overlay.pendingAction = [&] {
        ++saves;
        hiddenWhenSaved = ! overlay.isVisible();
    };
    // The handlers are called directly, so no mouse click or display is needed.
    overlay.saveButton.onClick();
    EXPECT_EQ (saves, 1);
    EXPECT_TRUE (hiddenWhenSaved);
    EXPECT_FALSE (overlay.isVisible());
    // Emptied once used, so that a later answer cannot save a second time.
    EXPECT_FALSE (overlay.pendingAction);
    overlay.cancelButton.onClick(); // already hidden
    // One showing gives one answer: the cancel after the save is not reported.
    EXPECT_EQ (answers, 1);

    // "Cancel": hidden, the action destroyed without running.
    auto token = std::make_shared<int>();
    overlay.setVisible (true);
    overlay.pendingAction = [&, token] { ++saves; };
    token.reset();
    overlay.cancelButton.onClick();
    EXPECT_EQ (saves, 1);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.pendingAction);
    EXPECT_EQ (answers, 2);

    // An empty action: "Save" only hides.
    overlay.setVisible (true);
    // The cancel before left pendingAction empty. Calling an empty std::function throws, so the
    // overlay has to test it before the call.
    overlay.saveButton.onClick();
    EXPECT_FALSE (overlay.isVisible());
}

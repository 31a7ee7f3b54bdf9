/*
 * Builds a theme submenu whose entries can preview their theme in place, then either commits the
 * choice or puts the earlier theme back. rebuildThemesSubMenu() starts a round by copying the
 * current theme to backup; previews write straight into the shared ThemeState; itemChosen(),
 * menuClosed() or abandonMenu() settles the outcome. Changes are announced through themeChanged().
 * The ThemeState is held by pointer and must outlive the controller.
 */
#include "editor/themes/ThemeMenuController.h"

namespace vn::Zorch2
{

namespace
{
    // An unset provider gives an empty File, which isInThemesFolder() refuses as a folder.
    juce::File folderFrom (const std::function<juce::File()>& provider) { return provider ? provider() : juce::File(); }
} // namespace

ThemeMenuController::ThemeMenuController (ThemeState& t, std::function<void()> changed)
    : theme (&t),
      onThemeChanged (std::move (changed))
{}

// The entries' callbacks capture this controller, and a menu may still hold the entries.
ThemeMenuController::~ThemeMenuController() { detachItems(); }

void ThemeMenuController::themeChanged()
{
    if (onThemeChanged)
        onThemeChanged();
}

void ThemeMenuController::rebuildThemesSubMenu (juce::PopupMenu& menu, int& nextItemId)
{
    // Entries of an earlier menu still alive must not preview into this one.
    detachItems();

    backup = { theme->colours, theme->name, theme->path };
    menuOpen = true;
    previewActive = false;
    entries.clearQuick();

    // Ids come from the caller's running counter, so they stay apart from the menu's other items.
    // Starting at 10 with three files, Default gets 10, the files 11 to 13, and the caller
    // continues at 14.
    defaultItemId = nextItemId++;
    const auto currentPath = theme->path;

    juce::PopupMenu subMenu;
    addItem (subMenu, defaultItemId, TRANS ("Default"), theme->defaultColours, theme->name.isEmpty(), [this] {
        resetToDefaultTheme (*theme);
        themeChanged();
    });

    const auto factoryFiles = listThemeFiles (folderFrom (theme->factoryThemesFolder));
    const auto userFiles = listThemeFiles (folderFrom (theme->userThemesFolder));

    if (! factoryFiles.isEmpty() || ! userFiles.isEmpty())
        subMenu.addSeparator();

    addFileEntries (subMenu, factoryFiles, nextItemId, currentPath);

    if (! factoryFiles.isEmpty() && ! userFiles.isEmpty())
        subMenu.addSeparator();

    addFileEntries (subMenu, userFiles, nextItemId, currentPath);

    menu.addSeparator();
    menu.addSubMenu (TRANS ("Theme"), subMenu, true);
}

void ThemeMenuController::addFileEntries (juce::PopupMenu& subMenu,
                                          const juce::Array<juce::File>& files,
                                          int& nextItemId,
                                          const juce::String& currentPath)
{
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto id = nextItemId++;
        // Recorded before the file is read, so an unreadable file still has an entry and
        // itemChosen() can answer for it.
        entries.add ({ id, file });

        const auto ticked = file.getFullPathName().equalsIgnoreCase (currentPath);
        ThemeColours colours;

        // Changed since it was listed: still offered, without dots or preview.
        if (! loadThemeFile (file, colours))
        {
            subMenu.addItem (id, name, true, ticked);
            continue;
        }

        // The preview reads the file again instead of using the colours loaded for the dots, and
        // leaves the theme alone if that fails.
        addItem (subMenu, id, name, colours, ticked, [this, file] {
            ThemeInfo read;
            if (! isInThemesFolder (file) || ! readThemeFile (file, read))
                return;

            theme->colours = read.colours;
            theme->name = read.name;
            theme->path = read.path;
            themeChanged();
        });
    }
}

void ThemeMenuController::addItem (juce::PopupMenu& subMenu,
                                   int itemId,
                                   const juce::String& name,
                                   ThemeColours colours,
                                   bool ticked,
                                   std::function<void()> preview)
{
    auto* item = new ThemeMenuItemComponent (
        name, colours, ticked, [this] { previewActive = true; }, [this] { previewActive = false; },
        [this] { return menuOpen && previewActive; }, std::move (preview));

    // Remembered so that detachItems() can still reach the component after the menu has taken it
    // over.
    items.emplace_back (item);
    subMenu.addCustomItem (itemId, std::unique_ptr<juce::PopupMenu::CustomComponent> (item), nullptr, name);
}

bool ThemeMenuController::itemChosen (int itemId)
{
    if (itemId == defaultItemId)
    {
        // Unlike the preview of Default, a choice also calls clearSelectedTheme().
        resetToDefaultTheme (*theme);
        clearSelectedTheme (*theme);
        themeChanged();
        return true;
    }

    const auto* entry =
        std::find_if (entries.begin(), entries.end(), [itemId] (const auto& e) { return e.itemId == itemId; });

    // False tells the caller that the id belongs to some other menu item.
    if (entry == entries.end())
        return false;

    // A file gone or spoilt since the menu was built: the theme of before stays, whatever the
    // preview showed.
    if (isInThemesFolder (entry->file) && selectThemeFile (*theme, entry->file))
        themeChanged();
    else
        restoreBackup();

    return true;
}

void ThemeMenuController::menuClosed (int result)
{
    const auto isThemeEntry =
        result == defaultItemId
        || std::any_of (entries.begin(), entries.end(), [result] (const auto& e) { return e.itemId == result; });

    // A theme entry is left to itemChosen(); any other result, such as 0 for a dismissed menu,
    // undoes the preview. Since entries and backup survive this method, itemChosen() may run
    // before or after it.
    if (menuOpen && ! isThemeEntry)
        restoreBackup();

    menuOpen = false;
    previewActive = false;
    detachItems();
}

void ThemeMenuController::abandonMenu()
{
    if (menuOpen)
        restoreBackup();

    menuOpen = false;
    previewActive = false;
    detachItems();
}

void ThemeMenuController::restoreBackup()
{
    // Without a preview nothing differs, and listeners are spared a needless change call.
    if (theme->colours == backup.colours && theme->name == backup.name && theme->path == backup.path)
        return;

    theme->colours = backup.colours;
    theme->name = backup.name;
    theme->path = backup.path;
    themeChanged();
}

void ThemeMenuController::detachItems()
{
    for (auto& item : items)
        if (item != nullptr)
            item->detach();

    items.clear();
}

bool ThemeMenuController::isInThemesFolder (const juce::File& file) const
{
    // The menu's files come from listing the two folders; a file named in any other way (a
    // name with separators or "..") does not lie directly in one of them.
    const auto parent = file.getParentDirectory();
    // The empty File has to be ruled out first, or an unset folder could match a file without a
    // parent.
    const auto isIn = [&parent] (const juce::File& folder) { return folder != juce::File() && parent == folder; };

    return file.hasFileExtension ("xml")
           && (isIn (folderFrom (theme->factoryThemesFolder)) || isIn (folderFrom (theme->userThemesFolder)));
}

} // namespace vn::Zorch2

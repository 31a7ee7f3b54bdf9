#pragma once

#include "editor/themes/ThemeMenuItemComponent.h"
#include "engine/ThemeState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vn::Zorch2
{

/** A theme file's entry in the open menu. */
struct ThemeMenuEntry
{
    int itemId = 0;
    juce::File file;
};

/** The "Theme" sub-menu of the editor's file menu and the state of the open menu: the built-in
    theme and every theme file of the factory and user themes folders, previewed while the
    arrow keys walk over them, chosen for good with a click, and the theme of before put back
    when the menu closes without a theme chosen. Message thread only.
*/
class ThemeMenuController
{
public:
    ThemeMenuController (ThemeState& theme, std::function<void()> onThemeChanged);
    ~ThemeMenuController();

    /** Appends the "Theme" sub-menu, its ids taken from nextItemId; the menu counts as open
        from here until menuClosed. */
    void rebuildThemesSubMenu (juce::PopupMenu& menu, int& nextItemId);

    /** A chosen id: true when it is one of the theme entries (and was handled). */
    bool itemChosen (int itemId);

    /** Every close of the menu, after itemChosen: without a theme chosen the theme of before
        comes back. */
    void menuClosed (int result);

    /** The owner is going while the menu may still show: puts the theme of before back if the
        menu is open, and makes the entries inert (a closing menu may keep them a while). */
    void abandonMenu();

    ThemeState* theme = nullptr;
    std::function<void()> onThemeChanged;
    int defaultItemId = 0;
    juce::Array<ThemeMenuEntry> entries;
    ThemeInfo backup;
    bool menuOpen = false;
    /** Set while an arrow key is held, cleared by the mouse moving over an entry. */
    bool previewActive = false;

private:
    void addFileEntries (juce::PopupMenu& subMenu,
                         const juce::Array<juce::File>& files,
                         int& nextItemId,
                         const juce::String& currentPath);
    void addItem (juce::PopupMenu& subMenu,
                  int itemId,
                  const juce::String& name,
                  ThemeColours colours,
                  bool ticked,
                  std::function<void()> preview);
    void restoreBackup();
    void detachItems();
    /** An entry's file lies directly in one of the two themes folders. */
    bool isInThemesFolder (const juce::File& file) const;
    void themeChanged();

    std::vector<juce::Component::SafePointer<ThemeMenuItemComponent>> items;

    JUCE_DECLARE_NON_COPYABLE (ThemeMenuController)
};

} // namespace vn::Zorch2

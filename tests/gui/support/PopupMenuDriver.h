#pragma once

#include "MessageLoopTurn.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::test::gui
{

/** The popup menu showing on the desktop, or inside a window when it was opened with a
    parent component; nullptr when none shows. */
juce::Component* findShowingPopupMenu();

/** The texts of the items of a popup menu window, in order (separators left out). */
juce::StringArray getPopupMenuItemTexts (juce::Component& menu);

/** Waits for a popup menu to show, then chooses the item with this text by moving the mouse
    onto it and clicking it through the menu window's peer, as a user does. Returns whether
    the menu showed, had the item and closed on the click.
*/
[[nodiscard]] bool chooseFromPopupMenu (const juce::String& itemText,
                                        std::chrono::milliseconds deadline = messageLoopDeadline);

} // namespace vn::test::gui

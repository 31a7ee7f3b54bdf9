#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

class PluginProcessor;
class PresetsManager;

/** Item ids of the presets menu. */
namespace PresetsMenuIds
{
    inline constexpr int save = 1;
    inline constexpr int saveAs = 2;
    inline constexpr int init = 3;
    inline constexpr int manual = 4;
    /** Never added to the presets menu; reveals the USER bank folder. */
    inline constexpr int revealUserFolder = 5;
    /** The first preset item; preset item n is presetPaths[n - firstPreset]. */
    inline constexpr int firstPreset = 6;
} // namespace PresetsMenuIds

/** The presets menu and the flat list of its preset files, in item-id order (the list the
    previous and next arrows step through).
*/
struct PresetsMenu
{
    juce::PopupMenu menu;
    /** Full paths of the preset items; item id firstPresetItemId + i is entry i. */
    juce::StringArray presetPaths;
    int firstPresetItemId = PresetsMenuIds::firstPreset;

    /** The preset file of a menu result, or an empty file when the id names no preset item. */
    juce::File getPresetFile (int itemId) const;
};

/** Builds the presets menu from the disk: unless hideFileItems, "Save", "Save as...",
    "Init" and "Manual" first, then one section per bank that holds presets (USER, FACTORY,
    DESIGNER), each a tree of sub-menus in natural order with the factory "Legacy" folder
    last. The current preset and every sub-menu on the way to it are ticked.

    processor may be null; it is only asked for the manual's address. Message thread.
*/
PresetsMenu createPresetsMenu (const PresetsManager& manager, const PluginProcessor* processor, bool hideFileItems);

/** Adds one folder's presets and sub-folders to the menu, recursively; each preset item gets
    the running id, which then goes up by one, and its full path is appended to paths.
*/
void addFolderToMenu (const PresetsManager& manager,
                      juce::PopupMenu& menu,
                      const juce::File& folder,
                      int& itemId,
                      juce::StringArray& paths);

} // namespace vn::pluginCore

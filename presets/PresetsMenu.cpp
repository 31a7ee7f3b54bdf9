/*
 * Builds a popup menu from the preset folders on disk, together with a flat list of file paths
 * that turns a chosen item id back into its file. createPresetsMenu adds the fixed items, then
 * walks the banks; the walk recurses through the folders and passes the same running id and path
 * list down by reference. A preset item takes one id and appends one path in the same step, and
 * getPresetFile relies on this pairing. Nothing is kept between calls, so a menu shows the disk as
 * it was when built.
 */
#include "presets/PresetsMenu.h"

#include "core/PluginProcessor.h"
#include "core/platform/DesktopServices.h"
#include "core/platform/FileAliases.h"
#include "presets/PresetFolderScan.h"
#include "presets/PresetsManager.h"

#include <algorithm>

namespace vn::pluginCore
{

namespace
{
    bool samePath (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    // Lists one level only, files and folders mixed, without hidden entries. The factory root has
    // its own ordering, while every other folder sorts naturally.
    juce::Array<juce::File> getSortedEntries (const juce::File& folder, const juce::File& factoryFolder)
    {
        juce::Array<juce::File> entries;

        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (! platform::isHiddenFile (entry.getFile()))
                entries.add (entry.getFile());

        const auto isFactoryRoot = samePath (folder, factoryFolder);

        std::sort (entries.begin(), entries.end(), [&] (const juce::File& a, const juce::File& b) {
            return (isFactoryRoot ? comparePresetEntries (folder, a, b) : compareNaturally (a, b)) < 0;
        });

        return entries;
    }

    // onTheWayDown holds the canonical paths of the folders still open above this one, not of all
    // folders visited. A folder linked from two places can therefore be listed in both, and only a
    // loop is cut.
    void addFolder (const PresetsManager& manager,
                    juce::PopupMenu& menu,
                    const juce::File& folder,
                    int& itemId,
                    juce::StringArray& paths,
                    juce::StringArray& onTheWayDown)
    {
        const auto canonical = platform::getCanonicalPath (folder);

        // A link back into a folder being listed would never end.
        if (onTheWayDown.contains (canonical))
            return;

        onTheWayDown.add (canonical);

        const auto currentFile = manager.getCurrentPresetFile();
        const auto isFactoryRoot = samePath (folder, manager.factoryFolder);
        const auto presetWildcard = "*" + manager.presetExtension;

        for (const auto& entry : getSortedEntries (folder, manager.factoryFolder))
        {
            if (entry.isDirectory())
            {
                // Tested before the sub-menu is built, so that a folder without matching files
                // leaves no entry.
                if (onTheWayDown.contains (platform::getCanonicalPath (entry))
                    || ! folderHasMatchingFiles (entry, presetWildcard, onTheWayDown))
                    continue;

                if (isFactoryRoot && entry.getFileName().equalsIgnoreCase ("Legacy"))
                    menu.addSeparator();

                juce::PopupMenu subMenu;
                // The id and the path list carry on through the nesting: if this sub-menu takes
                // ids 6 and 7, the next preset beside it gets 8.
                addFolder (manager, subMenu, entry, itemId, paths, onTheWayDown);
                menu.addSubMenu (entry.getFileName(), std::move (subMenu), true, nullptr,
                                 currentFile != juce::File() && currentFile.isAChildOf (entry));
                continue;
            }

            // The init preset is left out here; when it is shown, it is a fixed item with its own
            // id.
            if (entry.getFullPathName().isEmpty() || ! entry.existsAsFile() || platform::isHiddenFile (entry)
                || ! entry.hasFileExtension (manager.presetExtension) || samePath (entry, manager.initPresetFile))
                continue;

            menu.addItem (itemId, entry.getFileNameWithoutExtension(), true, samePath (entry, currentFile));
            paths.add (entry.getFullPathName());
            ++itemId;
        }

        onTheWayDown.removeString (canonical);
    }

    bool isUsableInitPreset (const PresetsManager& manager)
    {
        const auto& init = manager.initPresetFile;
        return init.existsAsFile() && ! platform::isHiddenFile (init)
               && init.hasFileExtension (manager.presetExtension);
    }
} // namespace

juce::File PresetsMenu::getPresetFile (int itemId) const
{
    // With a first id of 6, id 8 gives entry 2. A dismissed menu returns 0, which gives -6 and so
    // an empty file.
    const auto index = itemId - firstPresetItemId;
    return juce::isPositiveAndBelow (index, presetPaths.size()) ? juce::File (presetPaths[index]) : juce::File();
}

void addFolderToMenu (const PresetsManager& manager,
                      juce::PopupMenu& menu,
                      const juce::File& folder,
                      int& itemId,
                      juce::StringArray& paths)
{
    juce::StringArray onTheWayDown;
    addFolder (manager, menu, folder, itemId, paths, onTheWayDown);
}

PresetsMenu createPresetsMenu (const PresetsManager& manager, const PluginProcessor* processor, bool hideFileItems)
{
    PresetsMenu result;
    auto& menu = result.menu;

    if (! hideFileItems)
    {
        menu.addItem (PresetsMenuIds::save, TRANS ("Save"), manager.canResave (manager.getCurrentPresetFile()));
        menu.addItem (PresetsMenuIds::saveAs, TRANS ("Save as") + "...");
        menu.addSeparator();

        if (isUsableInitPreset (manager))
        {
            menu.addItem (PresetsMenuIds::init, TRANS ("Init"));
            menu.addSeparator();
        }

        if (processor != nullptr && processor->getManualUrl().toString (true).isNotEmpty())
            menu.addItem (PresetsMenuIds::manual, TRANS ("Manual"));

        // PopupMenu merges neighbouring separators, so this one adds no second line when there is
        // no manual.
        menu.addSeparator();
    }

    result.firstPresetItemId = PresetsMenuIds::firstPreset;
    // Runs on across the banks without a reset, so ids stay unique and match the positions in
    // presetPaths.
    auto itemId = result.firstPresetItemId;

    const std::pair<juce::File, const char*> banks[] = { { manager.userFolder, "User Presets" },
                                                         { manager.factoryFolder, "Vornak Presets" },
                                                         { manager.designerFolder, "Designer Presets" } };

    for (const auto& [folder, header] : banks)
    {
        if (! folderHasMatchingFiles (folder, "*" + manager.presetExtension))
            continue;

        menu.addSectionHeader (juce::translate (header));
        addFolderToMenu (manager, menu, folder, itemId, result.presetPaths);
    }

    return result;
}

} // namespace vn::pluginCore

/*
 * Answers questions about preset folders on disk by walking them recursively, depth first. The
 * three recursive helpers share one scheme: a list of canonical paths holds just the folders the
 * walk is inside at that moment, each added before its entries are read and removed afterwards. A
 * folder reached again from within itself is therefore skipped, while one reached through two
 * separate branches is walked both times. The public functions pick the helper and supply that
 * list; the comparisons only look at paths and order entries for a listing.
 */
#include "presets/PresetFolderScan.h"

#include "core/platform/FileAliases.h"

namespace vn::pluginCore
{

namespace
{
    /** Calls the function for each direct entry of the folder, hidden ones included. */
    template <typename Function>
    void forEachEntry (const juce::File& folder, int whatToLookFor, Function&& function)
    {
        // Not recursive by itself: the callers descend on their own, so that each folder passes
        // their check against the list first.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToLookFor))
            if (! function (entry.getFile()))
                return;
    }

    bool holdsAnyFile (const juce::File& folder, juce::StringArray& onTheWayDown)
    {
        const auto canonical = platform::getCanonicalPath (folder);

        // Already being searched further up, so it can add no new answer; without this a link to a
        // parent would recurse without end.
        if (onTheWayDown.contains (canonical))
            return false;

        onTheWayDown.add (canonical);
        auto found = false;

        forEachEntry (folder, juce::File::findFilesAndDirectories, [&] (const juce::File& entry) {
            // A link whose target is gone still counts as a file, as the listing shows it.
            found = entry.isDirectory() ? holdsAnyFile (entry, onTheWayDown) : true;
            // Stopping at the first hit is also what keeps the result, since the next entry would
            // overwrite it.
            return ! found;
        });

        onTheWayDown.removeString (canonical);
        return found;
    }

    bool holdsFileWithExtension (const juce::File& folder,
                                 const juce::String& extension,
                                 juce::StringArray& onTheWayDown)
    {
        const auto canonical = platform::getCanonicalPath (folder);

        if (onTheWayDown.contains (canonical))
            return false;

        onTheWayDown.add (canonical);
        auto found = false;

        forEachEntry (folder, juce::File::findFilesAndDirectories, [&] (const juce::File& entry) {
            const auto file = platform::resolveAliasPath (entry);
            // The name is tested before the kind, so a folder whose own name has the extension
            // counts without being opened.
            found = file.hasFileExtension (extension)
                    || (file.isDirectory() && holdsFileWithExtension (file, extension, onTheWayDown));
            return ! found;
        });

        onTheWayDown.removeString (canonical);
        return found;
    }

    void collectFiles (const juce::File& folder,
                       const juce::String& wildcard,
                       juce::StringArray& onTheWayDown,
                       juce::Array<juce::File>& results)
    {
        const auto canonical = platform::getCanonicalPath (folder);

        if (onTheWayDown.contains (canonical))
            return;

        onTheWayDown.add (canonical);

        forEachEntry (folder, juce::File::findFilesAndDirectories, [&] (const juce::File& entry) {
            // Folders are only descended into, never added, even when their name matches the
            // wildcard.
            if (entry.isDirectory())
                collectFiles (entry, wildcard, onTheWayDown, results);
            else if (entry.getFileName().matchesWildcard (wildcard, ! juce::File::areFileNamesCaseSensitive()))
                results.add (entry);

            return true;
        });

        onTheWayDown.removeString (canonical);
    }
} // namespace

bool folderHasMatchingFiles (const juce::File& folder,
                             const juce::String& wildcard,
                             const juce::StringArray& foldersOnTheWayDown)
{
    const auto resolved = platform::resolveAliasPath (folder);

    if (! resolved.isDirectory())
        return false;

    // A copy, because the helpers add to and remove from the list as they go.
    auto onTheWayDown = foldersOnTheWayDown;

    // Needs its own walk: stripping the star below would leave an empty extension, whereas
    // "*.vnpreset" becomes ".vnpreset".
    if (wildcard == "*")
        return holdsAnyFile (resolved, onTheWayDown);

    return holdsFileWithExtension (resolved, wildcard.removeCharacters ("*"), onTheWayDown);
}

bool isLegacyFolder (const juce::File& root, const juce::File& entry)
{
    return entry.isDirectory() && entry.getParentDirectory().getFullPathName().equalsIgnoreCase (root.getFullPathName())
           && entry.getFileName().equalsIgnoreCase ("Legacy");
}

int compareNaturally (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().compareNatural (b.getFullPathName(), false);
}

int comparePresetEntries (const juce::File& root, const juce::File& a, const juce::File& b)
{
    const auto aIsLegacy = isLegacyFolder (root, a), bIsLegacy = isLegacyFolder (root, b);

    // With exactly one Legacy folder the names don't matter: Legacy against "Zebra" gives 1. Two
    // that differ only in case fall through to the natural order.
    if (aIsLegacy != bIsLegacy)
        return aIsLegacy ? 1 : -1;

    return compareNaturally (a, b);
}

juce::Array<juce::File> findFilesRecursively (const juce::File& folder, const juce::String& wildcard)
{
    juce::Array<juce::File> results;
    juce::StringArray onTheWayDown;

    if (folder.isDirectory())
        collectFiles (folder, wildcard, onTheWayDown, results);

    return results;
}

} // namespace vn::pluginCore

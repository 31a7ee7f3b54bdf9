#pragma once

#include <juce_core/juce_core.h>

/** Walking the bank folders: which folders hold presets, the order entries are listed in,
    and the files below a folder.

    Every walk follows links (and on macOS Finder aliases), but never into a folder it is
    already inside: a bank that contains itself through a link still ends.
*/
namespace vn::pluginCore
{

/** Whether the folder (an alias resolved) holds, at any depth, an entry whose name has the
    wildcard's extension ("*.vnpreset"), aliases resolved and hidden entries counted. With
    the wildcard "*" alone: whether it holds any file at any depth.

    foldersOnTheWayDown: canonical paths (platform::getCanonicalPath) of the folders a caller
    is already inside; the walk does not enter them again.
*/
bool folderHasMatchingFiles (const juce::File& folder,
                             const juce::String& wildcard,
                             const juce::StringArray& foldersOnTheWayDown = {});

/** True for the folder "Legacy" (any case) directly inside the root. */
bool isLegacyFolder (const juce::File& root, const juce::File& entry);

/** Order of the entries of the FACTORY bank folder: the Legacy folder last, everything else
    in natural order of the full paths, ignoring case. Negative when a goes first.
*/
int comparePresetEntries (const juce::File& root, const juce::File& a, const juce::File& b);

/** Natural order of the full paths ignoring case (digit runs by value). Negative when a goes first. */
int compareNaturally (const juce::File& a, const juce::File& b);

/** Every file at any depth below the folder whose name matches the wildcard, hidden files
    included, in the order the folders list them.
*/
juce::Array<juce::File> findFilesRecursively (const juce::File& folder, const juce::String& wildcard);

} // namespace vn::pluginCore

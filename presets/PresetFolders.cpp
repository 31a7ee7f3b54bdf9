/*
 * Builds the bank folder paths level by level and creates the missing folders on the way, so
 * merely asking for a path can change the disk. A path is returned even if its folder could not be
 * created, so callers can't take its existence for granted.
 */
#include "presets/PresetFolders.h"

#include "core/platform/PlatformFolders.h"

namespace vn::pluginCore
{

juce::File createFolderIfMissing (const juce::File& folder)
{
    // A machine-wide folder is often not writable for the user: the bank then stays empty.
    if (! folder.exists())
        (void) folder.createDirectory();

    return folder;
}

juce::File getChildFileLiterally (const juce::File& folder, const juce::String& relativePath)
{
    // The "./" hides the tilde from JUCE and drops out of the result: "~Pads/Soft.vnpreset"
    // becomes "./~Pads/Soft.vnpreset" and ends up as "~Pads/Soft.vnpreset" inside the folder.
    return folder.getChildFile (relativePath.startsWithChar ('~') ? "./" + relativePath : relativePath);
}

namespace
{
    juce::File makerAndProductBelow (const juce::File& base, const juce::String& makerName, const char* productName)
    {
        const auto maker = createFolderIfMissing (base.getChildFile (makerName));
        return createFolderIfMissing (maker.getChildFile (productName));
    }
} // namespace

juce::File getPluginDataFolder (const juce::String& makerName, const char* productName)
{
    return makerAndProductBelow (platform::getUserDataFolder(), makerName, productName);
}

juce::File getSharedPluginDataFolder (const juce::String& makerName, const char* productName)
{
    return makerAndProductBelow (platform::getSharedDataFolder(), makerName, productName);
}

juce::File getSharedPresetsFolder (const juce::String& makerName, const char* productName)
{
    return createFolderIfMissing (getSharedPluginDataFolder (makerName, productName).getChildFile ("presets"));
}

} // namespace vn::pluginCore

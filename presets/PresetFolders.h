#pragma once

#include <juce_core/juce_core.h>

/** The folders of the preset banks.

    On macOS the user's folder is ~/Library/Application Support and the machine-wide one
    /Library/Application Support; elsewhere the platform layer's user and shared data
    folders stand in for them.
*/
namespace vn::pluginCore
{

/** The user's data folder, child maker, child product; maker and product created when missing. */
juce::File getPluginDataFolder (const juce::String& makerName, const char* productName);

/** The same chain under the machine-wide data folder. */
juce::File getSharedPluginDataFolder (const juce::String& makerName, const char* productName);

/** The child "presets" of the machine-wide plug-in folder, created when missing: the FACTORY bank. */
juce::File getSharedPresetsFolder (const juce::String& makerName, const char* productName);

/** The file at a relative path below the folder, every name in it taken as it is: JUCE's
    getChildFile takes a path that starts with "~" for one in a home folder, where a bank holds
    a file or folder of that name. An absolute path or ".." still lead where they point.
*/
juce::File getChildFileLiterally (const juce::File& folder, const juce::String& relativePath);

/** Creates the folder when it does not exist; a failure is ignored and the folder returned all the same. */
juce::File createFolderIfMissing (const juce::File& folder);

} // namespace vn::pluginCore

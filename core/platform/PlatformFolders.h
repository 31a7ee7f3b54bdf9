#pragma once

#include <juce_core/juce_core.h>

/** Where the system keeps its files on each platform.

    macOS: ~/Library/Application Support for the user's data and settings, and
    /Library/Application Support for data shared by all users.
    Linux: $XDG_DATA_HOME (default ~/.local/share) for the user's data, the first entry of
    $XDG_DATA_DIRS (default /usr/local/share) for shared data, and $XDG_CONFIG_HOME
    (default ~/.config) for settings.
*/
namespace vn::pluginCore::platform
{

juce::File getUserDataFolder();
juce::File getSharedDataFolder();
juce::File getUserSettingsFolder();

} // namespace vn::pluginCore::platform

#include "core/platform/PlatformFolders.h"

namespace vn::pluginCore::platform
{

namespace
{
    [[maybe_unused]] juce::File fromEnvironment (const char* variable, const juce::String& fallback)
    {
        // Relative paths in these variables are invalid and must be ignored.
        const auto value =
            juce::SystemStats::getEnvironmentVariable (variable, {}).upToFirstOccurrenceOf (":", false, false);

        if (juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File (fallback);
    }

    [[maybe_unused]] juce::File homeLibrary (const juce::String& subPath)
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("Library")
            .getChildFile (subPath);
    }
} // namespace

juce::File getUserDataFolder()
{
#if JUCE_MAC
    return homeLibrary ("Application Support");
#else
    return fromEnvironment ("XDG_DATA_HOME", "~/.local/share");
#endif
}

juce::File getSharedDataFolder()
{
#if JUCE_MAC
    return juce::File ("/Library/Application Support");
#else
    return fromEnvironment ("XDG_DATA_DIRS", "/usr/local/share");
#endif
}

juce::File getUserSettingsFolder()
{
#if JUCE_MAC
    return homeLibrary ("Application Support");
#else
    return fromEnvironment ("XDG_CONFIG_HOME", "~/.config");
#endif
}

} // namespace vn::pluginCore::platform

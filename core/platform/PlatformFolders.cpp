#include "core/platform/PlatformFolders.h"

#include "core/ExternalText.h"

namespace vn::pluginCore::platform
{

namespace
{
    [[maybe_unused]] juce::File fromEnvironment (const char* variable, const juce::String& fallback)
    {
        // Relative paths in these variables are invalid and must be ignored, and so are bytes
        // that are no UTF-8: no folder of that name could be reached.
        if (! isWellFormedEnvironmentText (variable))
            return juce::File (fallback);

        const auto value = environmentText (variable).upToFirstOccurrenceOf (":", false, false);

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

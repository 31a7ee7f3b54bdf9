#include "core/platform/PlatformFolders.h"

#include "core/ExternalText.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#if ! JUCE_MAC && ! JUCE_WINDOWS
# include <pwd.h>
# include <unistd.h>
#endif

namespace vn::pluginCore::platform
{

namespace
{
    // A folder named from outside counts only as an absolute path of well-formed UTF-8: a
    // relative one would depend on wherever the host runs, and no folder named by bytes that
    // are no UTF-8 could be reached. "~" is no absolute path here: the shell expands it
    // before a value reaches the environment, so one that is left names a folder "~".
    [[maybe_unused]] std::optional<juce::File> absoluteFolder (const juce::String& path)
    {
        if (! path.startsWithChar ('/'))
            return std::nullopt;

        return juce::File (path);
    }

    // The slash is checked first: bytes that start with one are read as UTF-8, never as UTF-16.
    [[maybe_unused]] std::optional<juce::File> absoluteFolder (const char* bytes)
    {
        if (bytes == nullptr || bytes[0] != '/' || ! isWellFormedText (bytes, std::strlen (bytes)))
            return std::nullopt;

        return juce::File (juce::String::fromUTF8 (bytes));
    }

#if ! JUCE_MAC && ! JUCE_WINDOWS
    std::optional<juce::File> accountHome (uid_t user)
    {
        passwd entry {};
        passwd* found = nullptr;
        std::vector<char> buffer (16384);

        if (::getpwuid_r (user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
            return std::nullopt;

        return absoluteFolder (found->pw_dir);
    }

    // HOME, else the password database's home folder (as when HOME is unset). An empty or
    // relative HOME counts as unset: "$HOME/.config" of an empty HOME is the file system's
    // root. Without any home, the user's own folder in the temporary folder, as glib did.
    juce::File homeFolder()
    {
        if (const auto home = absoluteFolder (std::getenv ("HOME")))
            return *home;

        const auto user = ::getuid();

        if (const auto home = accountHome (user))
            return *home;

        return juce::File ("/tmp").getChildFile ("user-" + juce::String ((juce::int64) user));
    }

    // The variable's folder (up to a colon), or the default below the home folder. The XDG
    // rules make a relative path invalid, to be ignored.
    juce::File fromEnvironment (const char* variable, const char* defaultBelowHome)
    {
        if (isWellFormedEnvironmentText (variable))
            if (const auto folder =
                    absoluteFolder (environmentText (variable).upToFirstOccurrenceOf (":", false, false)))
                return *folder;

        return homeFolder().getChildFile (defaultBelowHome);
    }

    // The first absolute entry of a list of folders, or the default; relative entries are
    // ignored as the XDG rules ask.
    juce::File firstFromEnvironment (const char* variable, const juce::File& fallback)
    {
        if (! isWellFormedEnvironmentText (variable))
            return fallback;

        for (const auto& entry : juce::StringArray::fromTokens (environmentText (variable), ":", {}))
            if (const auto folder = absoluteFolder (entry))
                return *folder;

        return fallback;
    }
#endif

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
    return fromEnvironment ("XDG_DATA_HOME", ".local/share");
#endif
}

juce::File getSharedDataFolder()
{
#if JUCE_MAC
    return juce::File ("/Library/Application Support");
#else
    return firstFromEnvironment ("XDG_DATA_DIRS", juce::File ("/usr/local/share"));
#endif
}

juce::File getUserSettingsFolder()
{
#if JUCE_MAC
    return homeLibrary ("Application Support");
#else
    return fromEnvironment ("XDG_CONFIG_HOME", ".config");
#endif
}

} // namespace vn::pluginCore::platform

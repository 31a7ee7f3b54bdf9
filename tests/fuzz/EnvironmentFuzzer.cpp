// The host process's environment as the plug-in reads it: the language variables that pick
// the interface language, and the XDG variables and HOME (which JUCE reads for "~" in their
// defaults) that place the settings file, the update gate file and the preset folders. Nothing
// is created at the paths read (the preset folders would be): only where they lead is checked.
//
// Input: the variables' values in the order of `variables`, separated by NUL bytes; a missing
// value leaves its variable unset.

#include "FuzzSupport.h"

#include "core/GlobalSettings.h"
#include "core/LocalisedStringsManager.h"
#include "core/ProductInfo.h"
#include "core/platform/PlatformFolders.h"
#include "core/platform/PreferredLanguages.h"
#include "update/UpdateCheckGate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace
{
const char* const variables[] = { "LANGUAGE",        "LC_ALL",        "LC_MESSAGES",   "LANG",
                                  "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME" };

struct InterfaceLanguage : vn::pluginCore::LocalisedStringsManager
{
    using LocalisedStringsManager::getLanguageCode;
};

// A folder named by a variable: its first entry when that is an absolute path, else the
// default; never a path relative to wherever the host runs.
void checkFolder (const juce::File& folder, const char* variable)
{
    const auto path = folder.getFullPathName();

    if (! path.startsWithChar ('/'))
        vn::fuzz::fail (juce::String (variable) + " gave the folder \"" + path + "\"");
}

// A default below the home folder is never at the file system's root: an empty HOME is no home
// of "/" (only an account whose home is the root puts it there).
void checkNotAtTheRoot (const juce::File& folder, const char* defaultBelowHome, const char* variable)
{
    const auto startsWithSlash = [] (const char* value) { return value != nullptr && value[0] == '/'; };

    if (startsWithSlash (std::getenv (variable)) || startsWithSlash (std::getenv ("HOME")))
        return;

    const auto* account = ::getpwuid (::getuid());
    const bool homeIsRoot = account != nullptr && std::strcmp (account->pw_dir, "/") == 0;

    if (! homeIsRoot && folder == juce::File ("/").getChildFile (defaultBelowHome))
        vn::fuzz::fail (juce::String (variable) + " gave the folder \"" + folder.getFullPathName() + "\" at the root");
}

void checkBelow (const juce::File& file, const juce::File& folder, const juce::String& what)
{
    // Compared as bytes, against the folder as its children see it: JUCE keeps "//" and "/."
    // in a path as given, which its isAChildOf does not follow, and a comparison of characters
    // would take a malformed path's word for where its characters end.
    const auto parent = folder.getChildFile ("child").getParentDirectory().getFullPathName();
    const auto prefix = parent.trimCharactersAtEnd ("/").toStdString() + "/";

    if (file.getFullPathName().toStdString().rfind (prefix, 0) != 0)
        vn::fuzz::fail (what + " " + file.getFullPathName() + " is not below " + folder.getFullPathName());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vn::pluginCore;

    const auto* end = reinterpret_cast<const char*> (data) + size;
    const auto* next = reinterpret_cast<const char*> (data);

    for (const auto* variable : variables)
    {
        if (next >= end)
        {
            ::unsetenv (variable);
            continue;
        }

        const auto* valueEnd = std::find (next, end, '\0');
        ::setenv (variable, std::string (next, valueEnd).c_str(), 1);
        next = valueEnd == end ? end : valueEnd + 1;
    }

    (void) platform::getPreferredLanguages();

    const InterfaceLanguage strings;
    const auto& code = strings.getLanguageCode();

    if (! juce::StringArray { "en", "fr", "es", "it", "pt" }.contains (code))
        vn::fuzz::fail ("language " + code.quoted());

    if (juce::translate ("Save Preset").isEmpty())
        vn::fuzz::fail ("no text for \"Save Preset\" in " + code);

    const auto settingsFolder = platform::getUserSettingsFolder();
    checkFolder (settingsFolder, "XDG_CONFIG_HOME");
    const auto dataFolder = platform::getUserDataFolder();
    checkFolder (dataFolder, "XDG_DATA_HOME");

    checkNotAtTheRoot (settingsFolder, ".config", "XDG_CONFIG_HOME");
    checkNotAtTheRoot (dataFolder, ".local/share", "XDG_DATA_HOME");
    checkFolder (platform::getSharedDataFolder(), "XDG_DATA_DIRS");

    // The USER bank's place as getPluginDataFolder finds it, without creating the folders.
    const auto userPresets = dataFolder.getChildFile (ProductInfo::makerName)
                                 .getChildFile (ProductInfo::productName)
                                 .getChildFile ("presets");
    checkBelow (userPresets, dataFolder, "the user presets folder");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home != juce::File())
        checkFolder (home, "HOME");

    checkBelow (PluginGlobalSettings::getSettingsFile(), settingsFolder, "the settings file");
    checkBelow (UpdateCheckGate ({ {}, {}, ProductInfo::productName, ProductInfo::makerName }).getGateFile(),
                settingsFolder, "the update gate file");
    return 0;
}

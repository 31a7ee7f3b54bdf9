/*
 * Reads theme files, keeps the chosen colours in a ThemeState and remembers the choice in the
 * process-wide settings. Reading is layered: one colour attribute, then a whole file, then the
 * file with its name and path, and each layer writes its output only on success. Selecting builds
 * on that, so a bad file leaves both state and settings alone. Restoring tries the stored path,
 * then the stored name, then falls back to the built-in colours; the folder providers must be set
 * before it for the search by name to find anything.
 */
#include "engine/ThemeState.h"

#include "core/ExternalText.h"
#include "core/Identifiers.h"

namespace vn::Zorch2
{

namespace SettingsIds = pluginCore::SettingsIds;

ThemeState::ThemeState()
    : settings (pluginCore::PluginGlobalSettings::getInstance())
{}

namespace
{
    // An unset provider gives an empty File, for which listThemeFiles returns an empty list.
    juce::File folderFrom (const std::function<juce::File()>& provider) { return provider ? provider() : juce::File(); }

    juce::String readSetting (const ThemeState& state, const juce::Identifier& key)
    {
        return state.settings->settings.getProperty (key, juce::String()).toString().trim();
    }

    void writeSetting (ThemeState& state, const juce::Identifier& key, const juce::String& value)
    {
        state.settings->settings.setProperty (key, value, nullptr);
    }

    // Natural order of the full paths, ignoring case on every platform.
    struct ThemeFileOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareNatural (b.getFullPathName(), false);
        }
    };
} // namespace

bool parseThemeColour (const juce::XmlElement& element, const juce::String& attributeName, juce::uint32& out)
{
    if (! element.hasAttribute (attributeName))
        return false;

    const auto text = element.getStringAttribute (attributeName).trim();

    // Ten characters are the prefix plus eight digits: "0xffc69858" passes, "0xc69858" without its
    // alpha does not.
    if (! text.startsWithIgnoreCase ("0x") || text.length() != 10)
        return false;

    // Eight hexadecimal digits and nothing else: JUCE's parser would skip other characters
    // and make a different colour of a mistyped one.
    const auto digits = text.substring (2);
    if (! digits.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    // getHexValue32 returns a signed int, negative for an alpha of 80 or above; the cast gives
    // back the same 32 bits as an unsigned word.
    out = (juce::uint32) digits.getHexValue32();
    return true;
}

bool loadThemeFile (const juce::File& file, ThemeColours& out)
{
    if (! file.existsAsFile())
        return false;

    const auto xml = pluginCore::parseXmlFile (file);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("theme"))
        return false;

    // A local takes the colours first, so a bad third one cannot leave out half changed.
    ThemeColours read;

    if (! parseThemeColour (*xml, "mainColour", read.main) || ! parseThemeColour (*xml, "lfoAColour", read.lfoA)
        || ! parseThemeColour (*xml, "lfoBColour", read.lfoB))
        return false;

    out = read;
    return true;
}

juce::Array<juce::File> listThemeFiles (const juce::File& folder)
{
    juce::Array<juce::File> themes;

    // The path is tested as well because JUCE's isDirectory can return true for an empty File on
    // some platforms.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return themes;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        ThemeColours colours;
        // The colours are dropped; loading serves only to keep invalid files out of the list.
        if (loadThemeFile (file, colours))
            themes.add (file);
    }

    ThemeFileOrder order;
    themes.sort (order);
    return themes;
}

bool readThemeFile (const juce::File& file, ThemeInfo& out)
{
    ThemeColours colours;

    if (! file.existsAsFile() || ! loadThemeFile (file, colours))
        return false;

    out = { colours, file.getFileNameWithoutExtension(), file.getFullPathName() };
    return true;
}

void resetToDefaultTheme (ThemeState& state)
{
    state.colours = state.defaultColours;
    state.name = {};
    state.path = {};
}

bool selectThemeFile (ThemeState& state, const juce::File& file)
{
    ThemeInfo info;

    if (! readThemeFile (file, info))
        return false;

    state.colours = info.colours;
    state.name = info.name;
    state.path = info.path;

    writeSetting (state, SettingsIds::selectedTheme, info.name);
    writeSetting (state, SettingsIds::selectedThemeFile, info.path);
    return true;
}

void clearSelectedTheme (ThemeState& state)
{
    writeSetting (state, SettingsIds::selectedTheme, {});
    writeSetting (state, SettingsIds::selectedThemeFile, {});
}

void restoreSelectedTheme (ThemeState& state)
{
    // The path goes first because two folders may hold themes of the same name. The absolute-path
    // test comes before juce::File is built, since its constructor expects such a path.
    if (const auto storedPath = readSetting (state, SettingsIds::selectedThemeFile);
        storedPath.isNotEmpty() && juce::File::isAbsolutePath (storedPath)
        && selectThemeFile (state, juce::File (storedPath)))
        return;

    const auto storedName = readSetting (state, SettingsIds::selectedTheme);

    if (storedName.isEmpty())
    {
        resetToDefaultTheme (state);
        return;
    }

    auto candidates = listThemeFiles (folderFrom (state.factoryThemesFolder));
    candidates.addArray (listThemeFiles (folderFrom (state.userThemesFolder)));

    for (const auto& file : candidates)
    {
        if (file.getFileNameWithoutExtension() == storedName)
        {
            // Success stores the file's present path, so the next start needs no search. Failure
            // ends the loop without trying a later file of the same name.
            if (selectThemeFile (state, file))
                return;

            break;
        }
    }

    resetToDefaultTheme (state);
    // With both entries emptied, the next start goes straight to the built-in theme.
    clearSelectedTheme (state);
}

} // namespace vn::Zorch2

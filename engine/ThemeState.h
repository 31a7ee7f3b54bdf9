#pragma once

#include "core/GlobalSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vn::Zorch2
{

/** The three colours of a theme, as ARGB words. */
struct ThemeColours
{
    juce::uint32 main = 0;
    juce::uint32 lfoA = 0;
    juce::uint32 lfoB = 0;

    bool operator== (const ThemeColours& other) const noexcept
    {
        return main == other.main && lfoA == other.lfoA && lfoB == other.lfoB;
    }
    bool operator!= (const ThemeColours& other) const noexcept { return ! operator== (other); }
};

/** One theme as read from its file. */
struct ThemeInfo
{
    ThemeColours colours;
    juce::String name; // the file name without extension
    juce::String path; // the file's full path
};

/** The theme in use by one processor, and where the theme files are. Message thread only. */
struct ThemeState
{
    ThemeState();

    std::shared_ptr<pluginCore::PluginGlobalSettings::InnerData> settings;
    std::function<juce::File()> factoryThemesFolder;
    std::function<juce::File()> userThemesFolder;
    ThemeColours defaultColours { 0xffb91b18, 0xffc69858, 0xff4c84d6 };
    ThemeColours colours = defaultColours;
    juce::String name; // empty for the built-in theme
    juce::String path; // empty for the built-in theme
};

/** The valid theme files ("*.xml") directly inside the folder, sorted by path in natural
    order ignoring case.
*/
juce::Array<juce::File> listThemeFiles (const juce::File& folder);

/** Reads a theme file's colours; out is written only when the file is a valid theme. */
bool loadThemeFile (const juce::File& file, ThemeColours& out);

/** Reads one colour attribute: "0x" (either case) and exactly eight hexadecimal digits, with
    surrounding whitespace allowed; out is written only then.
*/
bool parseThemeColour (const juce::XmlElement& element, const juce::String& attributeName, juce::uint32& out);

/** loadThemeFile plus the theme's name and path. */
bool readThemeFile (const juce::File& file, ThemeInfo& out);

/** The built-in theme, in memory only. */
void resetToDefaultTheme (ThemeState& state);

/** Switches to a theme file and remembers it in the settings; false, changing nothing, when
    the file is no valid theme.
*/
bool selectThemeFile (ThemeState& state, const juce::File& file);

/** Empties the remembered theme in the settings; the colours stay. */
void clearSelectedTheme (ThemeState& state);

/** The start-up choice: the remembered file, else a theme of the remembered name (factory
    themes first), else the built-in theme.
*/
void restoreSelectedTheme (ThemeState& state);

} // namespace vn::Zorch2

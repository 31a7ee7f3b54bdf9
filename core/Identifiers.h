#pragma once

#include <juce_core/juce_core.h>

namespace vn::pluginCore
{

/** Keys of the process-wide settings tree. */
namespace SettingsIds
{
    inline const juce::Identifier settings { "settings" }; // file key and tree type
    inline const juce::Identifier lastWidth { "lastWidth" }; // declared for older files, unused
    inline const juce::Identifier lastHeight { "lastHeight" }; // declared for older files, unused
    inline const juce::Identifier checkForUpdates { "checkForUpdates" };
    inline const juce::Identifier lastChangeLogTime { "lastChangeLogTime" };
    inline const juce::Identifier defaultPreset { "defaultPreset" };

    inline const juce::Identifier defaultWidth { "defaultWidth" };
    inline const juce::Identifier defaultHeight { "defaultHeight" };
    inline const juce::Identifier showTooltips { "showTooltips" };
    inline const juce::Identifier selectedTheme { "selectedTheme" };
    inline const juce::Identifier selectedThemeFile { "selectedThemeFile" };
    inline const juce::Identifier dontImportZorchPreset { "dontImportZorchPreset" };
} // namespace SettingsIds

/** Types of the two trees the processor saves besides its parameters. */
namespace TreeIds
{
    inline const juce::Identifier data { "Data" }; // saved with the host state and in presets
    inline const juce::Identifier settings { "Settings" }; // saved with the host state only
} // namespace TreeIds

} // namespace vn::pluginCore

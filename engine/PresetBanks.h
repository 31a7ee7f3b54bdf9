#pragma once

#include <juce_core/juce_core.h>

/** Where this product's preset banks are. Each call creates missing folders and ignores
    failures (the machine-wide ones are often not writable for the user).
*/
namespace vn::Zorch2::PresetBanks
{

inline constexpr const char* presetExtension = ".vnpreset";

juce::File getFactoryFolder();
juce::File getUserFolder();
juce::File getDesignerFolder();
/** "Init.vnpreset" in the FACTORY folder; never created. */
juce::File getInitPresetFile();

} // namespace vn::Zorch2::PresetBanks

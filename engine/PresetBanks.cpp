/*
 * Works out the product's preset locations from the maker and product names; the init preset hangs
 * off the factory folder, so it moves with it.
 */
#include "engine/PresetBanks.h"

#include "core/ProductInfo.h"
#include "presets/PresetFolders.h"

namespace vn::Zorch2::PresetBanks
{

using namespace pluginCore;

juce::File getFactoryFolder() { return getSharedPresetsFolder (ProductInfo::makerName, ProductInfo::productName); }

juce::File getUserFolder()
{
    return createFolderIfMissing (
        getPluginDataFolder (ProductInfo::makerName, ProductInfo::productName).getChildFile ("presets"));
}

juce::File getDesignerFolder()
{
    return createFolderIfMissing (
        getSharedPluginDataFolder (ProductInfo::makerName, ProductInfo::productName).getChildFile ("DesignersPresets"));
}

// getChildFile only builds a path, so a caller must expect that no file is there.
juce::File getInitPresetFile() { return getFactoryFolder().getChildFile ("Init.vnpreset"); }

} // namespace vn::Zorch2::PresetBanks

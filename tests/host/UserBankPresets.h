#pragma once

#include "ProcessorTestSupport.h"

#include "core/ProductInfo.h"
#include "presets/PresetFolders.h"

#include <utility>
#include <vector>

namespace vn::test
{

/** Presets in the user's bank, for the editor's arrows to step through: one for each pair, with
    the drive at the first value and every other parameter (the bypass and the oversampling aside)
    at the second, named after the test and the drive. Returns the files, for the test to delete.
*/
inline std::vector<juce::File> writeUserBankPresets (const juce::String& namePrefix,
                                                     const std::vector<std::pair<float, float>>& drivesAndOthers)
{
    auto reference = makeProcessor();
    const auto folder =
        pluginCore::getPluginDataFolder (pluginCore::ProductInfo::makerName, pluginCore::ProductInfo::productName)
            .getChildFile ("presets");
    std::vector<juce::File> files;

    for (const auto& [drive, others] : drivesAndOthers)
    {
        for (auto* each : reference->getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (each))
                if (each != reference->getBypassParameter() && withId->getParameterID() != "oversampling")
                    each->setValueNotifyingHost (withId->getParameterID() == "drive" ? drive : others);

        files.push_back (folder.getChildFile (namePrefix + " " + juce::String (drive) + ".vnpreset"));
        writePreset (*reference, files.back());
    }

    return files;
}

} // namespace vn::test

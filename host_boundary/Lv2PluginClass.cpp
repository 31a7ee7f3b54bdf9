/*
 * Maps a plug-in's declared VST3 categories to one LV2 class name by table lookup. Each result is
 * a string literal, so the caller has nothing to free.
 */
#include "Lv2PluginClass.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace vn::hostBoundary
{
const char* getLv2PluginClass (bool isSynth, const char* vst3Categories)
{
    // A synth is settled here, without its categories being read.
    if (isSynth)
        return "lv2:InstrumentPlugin";

    static constexpr std::pair<const char*, const char*> lv2Classes[]
    {
        { "Instrument",  "lv2:InstrumentPlugin" },
        { "Analyzer",    "lv2:AnalyserPlugin" },
        { "Delay",       "lv2:DelayPlugin" },
        { "Distortion",  "lv2:DistortionPlugin" },
        { "Dynamics",    "lv2:DynamicsPlugin" },
        { "EQ",          "lv2:EQPlugin" },
        { "Filter",      "lv2:FilterPlugin" },
        { "Generator",   "lv2:GeneratorPlugin" },
        { "Modulation",  "lv2:ModulatorPlugin" },
        { "Pitch Shift", "lv2:PitchPlugin" },
        { "Reverb",      "lv2:ReverbPlugin" },
        { "Spatial",     "lv2:SpatialPlugin" },
        { "Surround",    "lv2:SpatialPlugin" },
        { "Tools",       "lv2:UtilityPlugin" }
    };

    // The declared order decides, not the table's: "Fx|Reverb|Delay" finds nothing for Fx, then
    // returns lv2:ReverbPlugin, though Delay stands earlier in the table. Names must match
    // exactly.
    for (const auto& category : juce::StringArray::fromTokens (vst3Categories, "|", ""))
        for (const auto& [name, lv2Class] : lv2Classes)
            if (category == name)
                return lv2Class;

    return "lv2:Plugin";
}
} // namespace vn::hostBoundary

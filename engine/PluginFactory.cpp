#include "engine/PluginAudioProcessor.h"

// The entry point JUCE's plug-in wrappers call once per instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new vn::Zorch2::PluginAudioProcessor();
    processor->loadDefaultPreset();
    return processor;
}

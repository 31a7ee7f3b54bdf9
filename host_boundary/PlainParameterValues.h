#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vn::hostBoundary
{
/** A parameter's value as an LV2 host sends and reads it: in the parameter's range (like the
    port's lv2:minimum and lv2:maximum), not normalised.
*/
inline float getPlainValue (const juce::AudioProcessorParameter& param, float normalised)
{
    if (auto* rangedParam = dynamic_cast<const juce::RangedAudioParameter*> (&param))
        return rangedParam->convertFrom0to1 (normalised);

    return normalised;
}

inline float getPlainValue (const juce::AudioProcessorParameter& param)
{
    return getPlainValue (param, param.getValue());
}

/** The parameters' defaults, plain, as dsp.ttl declares them for their ports: a value a parameter,
    in the order `parameters` gives them.
*/
template <typename Parameters>
std::vector<float> getPlainDefaults (const Parameters& parameters)
{
    std::vector<float> defaults;

    for (const auto* param : parameters)
        defaults.push_back (getPlainValue (*param, param->getDefaultValue()));

    return defaults;
}
} // namespace vn::hostBoundary

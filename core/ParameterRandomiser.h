#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace vn::pluginCore
{

class PluginProcessor;

/** What the randomise button may change, and how far: parameters it leaves alone and, per
    parameter, the normalised range its random value is drawn from.
*/
class ParameterRandomiser
{
public:
    explicit ParameterRandomiser (PluginProcessor& owner);

    /** The random value of this parameter is drawn from [0, maximum] (normalised). */
    void setRandomRange (const juce::String& parameterID, float normalisedMaximum);

    PluginProcessor* owner;
    juce::Random random;
    juce::StringArray excludedParameters;
    std::map<juce::String, juce::NormalisableRange<float>> randomRanges;

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterRandomiser)
};

/** Gives one parameter a random normalised value within its range and tells the host, as one
    complete change gesture; nothing when the value stays the same. */
void randomizeParameter (ParameterRandomiser& randomiser, juce::AudioProcessorParameterWithID& parameter);

/** Randomises every parameter that is not excluded, meta parameters first, as one undo
    transaction of the given undo manager (which may be null).
*/
void randomizeParameters (ParameterRandomiser& randomiser, juce::UndoManager* undoManager);

} // namespace vn::pluginCore

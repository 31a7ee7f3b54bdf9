#include "core/ParameterRandomiser.h"

#include "core/PluginProcessor.h"

namespace vn::pluginCore
{

ParameterRandomiser::ParameterRandomiser (PluginProcessor& ownerToUse)
    : owner (&ownerToUse),
      random (1)
{
    random.setSeedRandomly();
}

void ParameterRandomiser::setRandomRange (const juce::String& parameterID, float normalisedMaximum)
{
    randomRanges.insert_or_assign (parameterID, juce::NormalisableRange<float> (0.0f, normalisedMaximum));
}

void randomizeParameter (ParameterRandomiser& randomiser, juce::AudioProcessorParameterWithID& parameter)
{
    const auto it = randomiser.randomRanges.find (parameter.getParameterID());
    const auto range = it != randomiser.randomRanges.end() ? it->second : juce::NormalisableRange<float> (0.0f, 1.0f);

    const auto r = juce::jlimit (0.0f, 1.0f, randomiser.random.nextFloat());
    auto value = range.convertFrom0to1 (r);

    // The host hears the value the parameter takes: a choice, switch or stepped parameter keeps
    // its nearest step, and told the value between steps the host would keep another one.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
    {
        const auto& own = ranged->getNormalisableRange();
        value = own.convertTo0to1 (own.snapToLegalValue (own.convertFrom0to1 (value)));
    }

    // A complete gesture per change, so hosts writing automation in touch or latch mode
    // record it; a value that stays as it is is no edit.
    if (juce::approximatelyEqual (parameter.getValue(), value))
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

void randomizeParameters (ParameterRandomiser& randomiser, juce::UndoManager* undoManager)
{
    if (undoManager != nullptr)
    {
        // Taking the state brings the parameter tree up to date first, so that edits it has
        // not yet recorded stay in the transaction before.
        randomiser.owner->parameters.copyState();
        undoManager->beginNewTransaction();
    }

    for (const auto metaPass : { true, false })
        for (auto* parameter : randomiser.owner->getParameters())
            if (parameter->isMetaParameter() == metaPass)
                if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    if (! randomiser.excludedParameters.contains (withID->getParameterID()))
                        randomizeParameter (randomiser, *withID);
}

} // namespace vn::pluginCore

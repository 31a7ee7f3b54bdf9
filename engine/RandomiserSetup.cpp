/*
 * Builds the parameter randomiser for a processor, naming the parameters it must skip and capping
 * the range of others. Caps are normalised, so choice indices are converted through the
 * processor's own parameters, which have to exist by then.
 */
#include "engine/RandomiserSetup.h"

#include "core/PluginProcessor.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

std::unique_ptr<pluginCore::ParameterRandomiser> createRandomiser (pluginCore::PluginProcessor& processor)
{
    auto randomiser = std::make_unique<pluginCore::ParameterRandomiser> (processor);

    namespace P = Zorch2Params;

    for (const auto* id : { &P::wet, &P::dry, &P::dryEnabled, &P::wetEnabled, &P::dryWetLink, &P::oversampling,
                            &P::filterEnabled, &P::lfoA.syncOrFree, &P::lfoB.syncOrFree, &P::compEnabled })
        randomiser->excludedParameters.addIfNotAlreadyThere (id->getParamID());

    // The highest real entry of each choice, as a normalised value.
    const auto upTo = [&processor] (const juce::ParameterID& id, float plainMaximum) {
        if (auto* parameter = processor.parameters.getParameter (id.getParamID()))
            return parameter->convertTo0to1 (plainMaximum);

        // An unknown ID gives the top of the normalised range, which limits nothing.
        return 1.0f;
    };

    // Indices count from 0, so 3 admits four filter types; in a choice of five entries it would
    // convert to 0.75.
    randomiser->setRandomRange (P::filterType.getParamID(), upTo (P::filterType, 3.0f));
    randomiser->setRandomRange (P::filterPosition.getParamID(), upTo (P::filterPosition, 1.0f));
    randomiser->setRandomRange (P::lfoA.waveform.getParamID(), upTo (P::lfoA.waveform, 5.0f));
    randomiser->setRandomRange (P::lfoB.waveform.getParamID(), upTo (P::lfoB.waveform, 5.0f));
    // 0.9 is passed on unconverted: it is a normalised position, not a plain parameter value.
    randomiser->setRandomRange (P::crush.getParamID(), 0.9f);
    randomiser->setRandomRange (P::downsamp.getParamID(), 0.9f);
    randomiser->setRandomRange (P::filterRes.getParamID(), 0.9f);

    return randomiser;
}

} // namespace vn::Zorch2

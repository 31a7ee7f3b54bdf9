/*
 * Crossfades between a processed and a bypass buffer when a stage is switched. setTarget records
 * the new state and retargets two gain ramps, and mix applies both ramps to a block and adds the
 * results; once they have settled it just copies the selected buffer. prepare must run first to
 * give the ramps their length. The ramps advance inside mix, so a fade stands still while mix is
 * not called.
 */
#include "engine/dsp/OnOffFader.h"

#include "core/ApproxEqual.h"

#include <cmath>

namespace vn::Zorch2
{

namespace
{
    void copyChannels (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int numSamples)
    {
        const auto numChannels = juce::jmin (source.getNumChannels(), destination.getNumChannels());

        for (int channel = 0; channel < numChannels; ++channel)
            destination.copyFrom (channel, 0, source, channel, 0, numSamples); // follows the clear marks
    }
} // namespace

OnOffFader::OnOffFader() = default;

void OnOffFader::setTarget (bool shouldBeBypassed) noexcept
{
    if (bypassed.load() == shouldBeBypassed)
        return;

    bypassed.store (shouldBeBypassed);

    // Both ramps start together from wherever they are, so they stay complementary even
    // when a fade is reversed halfway.
    setTargetIfChanged (processedGain, shouldBeBypassed ? 0.0f : 1.0f);
    setTargetIfChanged (bypassGain, shouldBeBypassed ? 1.0f : 0.0f);
}

void OnOffFader::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (int) spec.numChannels;
    const auto numSamples = (int) spec.maximumBlockSize;

    if (bypassCopy.getNumChannels() != numChannels || bypassCopy.getNumSamples() != numSamples)
        bypassCopy.setSize (numChannels, numSamples, false, false, true);

    const auto flag = bypassed.load() ? 1.0f : 0.0f;
    processedGain.setCurrentAndTargetValue (1.0f - flag);
    bypassGain.setCurrentAndTargetValue (flag);

    // The single-precision constant gives 440 samples at 44.1 kHz, 479 at 48 kHz.
    rampLength = spec.sampleRate > 0.0 ? (int) std::floor ((double) fadeSeconds * spec.sampleRate) : 0;
    // In JUCE a reset also jumps to the target, so the gains set above are kept and no fade
    // survives preparation.
    processedGain.reset (rampLength);
    bypassGain.reset (rampLength);
}

void OnOffFader::mix (const juce::AudioBuffer<float>& bypassSource,
                      const juce::AudioBuffer<float>& processedSource,
                      juce::AudioBuffer<float>& output)
{
    const auto numSamples =
        juce::jmin (bypassSource.getNumSamples(), processedSource.getNumSamples(), output.getNumSamples());
    if (numSamples <= 0)
        return;

    if (! isFading())
    {
        const auto& source = bypassed.load() ? bypassSource : processedSource;

        if (&source != &output)
            copyChannels (source, output, numSamples);

        return;
    }

    // Taken before output is written, and scaled in the copy because the source is const.
    bypassCopy.makeCopyOf (bypassSource, true);
    bypassGain.applyGain (bypassCopy, numSamples);

    if (&processedSource != &output)
        copyChannels (processedSource, output, numSamples);

    // Both ramps advance by the same numSamples, here and above, which keeps their sum at one.
    processedGain.applyGain (output, numSamples);

    // Output channels beyond those of the bypass source get no bypass signal during the fade.
    const auto numChannels = juce::jmin (bypassCopy.getNumChannels(), output.getNumChannels());

    for (int channel = 0; channel < numChannels; ++channel)
        output.addFrom (channel, 0, bypassCopy, channel, 0, numSamples);
}

} // namespace vn::Zorch2

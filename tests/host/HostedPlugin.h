#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vn::test
{

/** Loads the plug-in binary a host would load, through JUCE's own hosting classes. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format,
                                                       const juce::String& fileOrIdentifier,
                                                       double sampleRate = 48000.0,
                                                       int blockSize = 512);

/** Renders a buffer through an instance in blocks of the given size, in place. */
void renderInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize);

/** A stereo impulse at sample 0 followed by silence. */
juce::AudioBuffer<float> makeImpulse (int length);

/** The index of the largest absolute sample of a channel. */
int findPeak (const juce::AudioBuffer<float>& buffer, int channel);

/** The hosted parameter JUCE's VST3 wrapper made from a string parameter ID. */
juce::AudioProcessorParameter* findVst3Parameter (juce::AudioPluginInstance& instance, const juce::String& id);

/** Links an LV2 bundle into ~/.lv2 (a folder of the test home), makes that folder the only one
    JUCE's LV2 hosting searches (LV2_PATH) and returns the identifier it loads the plug-in by:
    its URI. Call before the LV2PluginFormat is made.
*/
juce::String linkLv2BundleForJucesHosting (const juce::File& bundle, const juce::String& uri);

/** The hosted parameter JUCE's LV2 hosting made from the control port of a parameter ID. */
juce::AudioProcessorParameter* findLv2Parameter (juce::AudioPluginInstance& instance, const juce::String& id);

/** The processor's parameters that the LV2 bundle labels step by step (its scale points): the
    discrete ones of 2 to 100 steps, the choices and the switches.
*/
std::vector<juce::RangedAudioParameter*> parametersWithScalePoints (juce::AudioProcessor& processor);

} // namespace vn::test

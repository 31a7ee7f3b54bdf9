#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::Zorch2::FreqParamFormat
{

/** Filter cutoff texts, unit included: "20.50Hz", "440Hz", "8.00k", "12.3k", "20k".
    Parsing accepts "2.5k", "2,5 kHz" and "800 Hz".
*/
juce::AudioParameterFloatAttributes makeAttributes();

/** LFO rate texts: the maximum as an integer, "0" near zero, ".0005" and ".005" for very
    slow rates, otherwise two decimals.
*/
juce::AudioParameterFloatAttributes getLfoFreqParameterAttributes (float maximumRate);

} // namespace vn::Zorch2::FreqParamFormat

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vn::Zorch2
{

/** Processing side of every filter type of a filter slot. Filters are mono: one object filters
    one channel.
*/
class FilterBase
{
public:
    virtual ~FilterBase() = default;

    /** Clears the signal state; settings and coefficients stay. */
    virtual void reset() = 0;

    /** Adapts to a sample rate. The block size is passed on; no filter type needs it. */
    virtual void prepare (float sampleRate, int maximumBlockSize) = 0;

    /** Filters a run of samples in place. */
    virtual void process (float* samples, int numSamples) = 0;

    virtual float processSample (float x) = 0;

    /** Crossfade gain of this filter's stage inside its slot. Only the slot reads and writes it. */
    juce::SmoothedValue<float> gain;
};

/** Control side of every filter type: cutoff in Hz and a resonance amount in 0..1 that each
    type maps to its own quantity. A value equal to the stored one within float tolerance
    changes nothing (unless forced); a value that is not finite is ignored.
*/
class FreqResControlledFilter
{
public:
    virtual ~FreqResControlledFilter() = default;

    virtual void setFrequency (float frequency, bool force) = 0;
    virtual void setResonance (float resonance) = 0;
};

} // namespace vn::Zorch2

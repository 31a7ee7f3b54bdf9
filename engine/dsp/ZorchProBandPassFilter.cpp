/*
 * Drives each sample through the rational tanh and then through a one-channel state-variable
 * band-pass. The setters only store values and raise a dirty flag; both processing calls hand
 * pending values to the filter before they touch a sample, so a block runs with one set of
 * coefficients.
 */
#include "engine/dsp/ZorchProBandPassFilter.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/Saturation.h"

#include <algorithm>
#include <cmath>

namespace vn::Zorch2
{

ZorchProBandPassFilter::ZorchProBandPassFilter()
{
    stateVariableFilter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    stateVariableFilter.reset(); // its constructed state is not silent
}

void ZorchProBandPassFilter::reset() { stateVariableFilter.reset(); }

void ZorchProBandPassFilter::prepare (float newSampleRate, int maximumBlockSize)
{
    // Written as a negation so that NaN is refused too; the filter then keeps its previous rate
    // and state.
    if (! (newSampleRate > 0.0f) || ! std::isfinite (newSampleRate))
        return;

    stateVariableFilter.prepare ({ (double) newSampleRate, (juce::uint32) std::max (maximumBlockSize, 1), 1 });

    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        // Also gets the starting frequency and resonance into the filter when no setter ran before
        // the first block.
        coefficientsDirty = true;
    }
}

void ZorchProBandPassFilter::setFrequency (float hz, bool force)
{
    if (! std::isfinite (hz))
        return;

    // Here force only raises the flag: applyPendingCoefficients still compares the cutoffs, so an
    // unchanged one is not recomputed.
    if (force || ! approxEqual (hz, frequency))
    {
        frequency = hz;
        coefficientsDirty = true;
    }
}

void ZorchProBandPassFilter::setResonance (float amount)
{
    // An amount of 0.5 gives 0.4 + 12.3 = 12.7; a NaN or infinite amount carries over into q and
    // is refused below.
    const float q = 0.4f + 24.6f * amount;

    if (! std::isfinite (q) || approxEqual (q, resonance))
        return;

    resonance = q;
    coefficientsDirty = true;
}

void ZorchProBandPassFilter::applyPendingCoefficients()
{
    if (! coefficientsDirty)
        return;

    // Each setter of the state-variable filter recomputes its coefficients (one tangent), so
    // only the setting that moved is passed on; its prepare already recomputed them for a new rate.
    if (stateVariableFilter.getCutoffFrequency() != frequency)
        stateVariableFilter.setCutoffFrequency (frequency);

    if (stateVariableFilter.getResonance() != resonance)
        stateVariableFilter.setResonance (resonance);

    coefficientsDirty = false;
}

float ZorchProBandPassFilter::processSample (float x)
{
    applyPendingCoefficients();
    return stateVariableFilter.processSample (0, rationalTanh (x, positiveGain, negativeGain));
}

void ZorchProBandPassFilter::process (float* samples, int numSamples)
{
    applyPendingCoefficients();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = stateVariableFilter.processSample (0, rationalTanh (samples[i], positiveGain, negativeGain));
}

} // namespace vn::Zorch2

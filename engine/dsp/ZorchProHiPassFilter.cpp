/*
 * Runs four one-pole stages in series, each passing on its input minus its low-pass part, inside a
 * feedback loop solved within the same sample. The setters compute coefficients at once; prepare
 * must supply the rate before a cutoff means anything, and reapplies the last request.
 */
#include "engine/dsp/ZorchProHiPassFilter.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

void ZorchProHiPassFilter::reset() { stageState.fill (0.0f); }

void ZorchProHiPassFilter::prepare (float newSampleRate, int)
{
    if (! (newSampleRate > 0.0f))
        return;

    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        nyquist = 0.5f * newSampleRate;
        inverseSampleRate = 1.0f / newSampleRate;
        prepared = true;
        // Needs the new nyquist and inverseSampleRate set above; forced because the cutoff may be
        // unchanged while its coefficients are not.
        setFrequency (requestedFrequency, true);
    }

    reset();
}

void ZorchProHiPassFilter::setFrequency (float hz, bool force)
{
    if (! std::isfinite (hz))
        return;

    if (! force && approxEqual (hz, frequency))
        return;

    // Kept unlimited, so that a request of 22000 Hz held below 16000 at a rate of 32000 comes back
    // in full at 48000.
    requestedFrequency = hz;
    frequency = std::min (hz, std::nextafter (nyquist, -std::numeric_limits<float>::infinity()));

    // The argument stays below pi / 2, past which the tangent turns negative. A cutoff of a
    // quarter of the rate gives t = 1, so stageGain 0.5 and stagePole 0.
    const float t = std::tan (frequency * inverseSampleRate * 3.1415927f);
    stageGain = 2.0f * t / (2.0f * t + 2.0f);
    stagePole = (2.0f * t - 2.0f) / (2.0f * t + 2.0f);
}

void ZorchProHiPassFilter::setResonance (float amount)
{
    if (! std::isfinite (amount) || approxEqual (amount, resonance))
        return;

    resonance = amount;
    feedback = amount * 3.99999f;
    inputGain = 1.0f / (1.0f + feedback);
    // At amount 0.5 the feedback is about 2: the input is scaled by 1/3 and the loop divides the
    // pass band by 3 again, so a gain of 9 restores it.
    outputGain = compensateGain ? (1.0f + feedback) * (1.0f + feedback) : 1.0f + feedback;
}

float ZorchProHiPassFilter::processSample (float in)
{
    const float g = stageGain;
    const float c = stagePole;
    auto& z = stageState;

    const float x = inputGain * in;
    const float h = 1.0f - g;
    const float h2 = h * h;

    // Output of the fourth stage if the loop were linear; it closes the feedback without delay.
    const float y = (h * (h * (h * (h * x - z[0]) - z[1]) - z[2]) - z[3]) / (1.0f + feedback * h2 * h2);
    const float u = x - feedback * y;

    // Each stage reads its state for the low-pass part before overwriting it with the value for
    // the next sample.
    const float l1 = z[0] + g * u;
    z[0] = rationalTanh (g * u - c * l1, saturationGainPositive, saturationGainNegative);
    const float y1 = u - l1;

    const float l2 = z[1] + g * y1;
    z[1] = g * y1 - c * l2;
    const float y2 = y1 - l2;

    const float l3 = z[2] + g * y2;
    z[2] = rationalTanh (g * y2 - c * l3, saturationGainPositive, saturationGainNegative);
    const float y3 = y2 - l3;

    // The value y already equals this stage's high-pass output y3 - l4, so only its state is left
    // to update.
    const float l4 = z[3] + g * y3;
    z[3] = g * y3 - c * l4;

    return outputGain * y;
}

void ZorchProHiPassFilter::process (float* samples, int numSamples)
{
    if (! prepared)
        return;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

} // namespace vn::Zorch2

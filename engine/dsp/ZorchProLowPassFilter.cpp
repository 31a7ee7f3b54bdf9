#include "engine/dsp/ZorchProLowPassFilter.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::Zorch2
{

void ZorchProLowPassFilter::reset() { stageState.fill (0.0f); }

void ZorchProLowPassFilter::prepare (float newSampleRate, int)
{
    if (! (newSampleRate > 0.0f))
        return;

    if (! approxEqual (newSampleRate, sampleRate))
    {
        sampleRate = newSampleRate;
        nyquist = 0.5f * newSampleRate;
        inverseSampleRate = 1.0f / newSampleRate;
        setFrequency (requestedFrequency, true);
    }

    reset();
}

void ZorchProLowPassFilter::setFrequency (float hz, bool force)
{
    if (! std::isfinite (hz))
        return;

    if (! force && approxEqual (hz, frequency))
        return;

    requestedFrequency = hz;
    frequency = std::min (hz, std::nextafter (nyquist, -std::numeric_limits<float>::infinity()));

    const float t = std::tan (frequency * inverseSampleRate * 3.1415927f);
    stageGain = 2.0f * t / (2.0f * t + 2.0f);
    stagePole = (2.0f * t - 2.0f) / (2.0f * t + 2.0f);

    const float g2 = stageGain * stageGain;
    stageGain4 = g2 * g2;
    loopNormaliser = 1.0f / (1.0f + stageGain4 * feedback);
}

void ZorchProLowPassFilter::setResonance (float amount)
{
    if (! std::isfinite (amount) || approxEqual (amount, resonance))
        return;

    resonance = amount;
    feedback = amount * 3.99999f;
    inputGain = 1.0f / (1.0f + feedback);
    outputGain = compensateGain ? (1.0f + feedback) * (1.0f + feedback) : 1.0f + feedback;
    loopNormaliser = 1.0f / (1.0f + stageGain4 * feedback);
}

float ZorchProLowPassFilter::processSample (float in)
{
    const float g = stageGain;
    const float c = stagePole;
    auto& z = stageState;

    const float x = inputGain * in;

    // Output of the fourth stage if the loop were linear; it closes the feedback without delay.
    const float y = loopNormaliser * ((((g * x + z[0]) * g + z[1]) * g + z[2]) * g + z[3]);
    const float u = x - feedback * y;

    const float y1 = z[0] + g * u;
    z[0] = rationalTanh (g * u - c * y1, saturationGainPositive, saturationGainNegative);

    const float y2 = z[1] + g * y1;
    z[1] = g * y1 - c * y2;

    const float y3 = z[2] + g * y2;
    z[2] = rationalTanh (g * y2 - c * y3, saturationGainPositive, saturationGainNegative);

    z[3] = g * y3 - c * y;

    return outputGain * y;
}

void ZorchProLowPassFilter::process (float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

} // namespace vn::Zorch2

#include "engine/dsp/LfoSmoothing.h"

#include "core/ApproxEqual.h"

#include <cmath>

namespace vn::Zorch2
{

void setLfoSmoothingCoefficients (LfoSmoothing& smoothing, double sampleRate)
{
    // tan (pi * 1000 / rate); past a quarter turn the pole would leave the unit circle.
    constexpr auto largestAngle = 0.49f * juce::MathConstants<float>::pi;
    auto angle = 3141.5928f / (float) sampleRate;

    if (! (angle >= 0.0f && angle < largestAngle))
        angle = largestAngle;

    const auto k = std::tan (angle);

    for (auto& filter : smoothing)
        *filter.coefficients = std::array<float, 4> { k, k, k + 1.0f, k - 1.0f };
}

void LfoSmoothingFilter::processAndClip (float* samples, int numSamples) noexcept
{
    const auto* c = coefficients->getRawCoefficients();
    const auto b0 = c[0], b1 = c[1], a1 = c[2];
    auto lv1 = state;

    // The clip in the same pass: a second loop costs more than the clipping at short blocks.
    // LFO values are never NaN or -0, where the orders of comparison would differ.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i];
        const auto output = input * b0 + lv1;
        const auto belowOne = output < 1.0f ? output : 1.0f;
        samples[i] = belowOne > 0.0f ? belowOne : 0.0f;
        lv1 = (input * b1) - (output * a1);
    }

    juce::dsp::util::snapToZero (lv1);
    state = lv1;
}

void resetLfoSmoothing (LfoSmoothing& smoothing) noexcept
{
    for (auto& filter : smoothing)
        filter.reset();
}

void prepareLfoDepth (juce::SmoothedValue<float>& depth, float depthPercent, double sampleRate) noexcept
{
    depth.setTargetValue (depthPercent * 0.01f);
    depth.reset (sampleRate, 0.01);
}

void applyLfoDepth (juce::SmoothedValue<float>& depth,
                    float depthPercent,
                    juce::AudioBuffer<float>& buffer,
                    int numSamples) noexcept
{
    setTargetIfChanged (depth, depthPercent * 0.01f);
    depth.applyGain (buffer, numSamples);
}

} // namespace vn::Zorch2

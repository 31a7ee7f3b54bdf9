#include "engine/dsp/LfoSmoothing.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/FloatLanes.h"
#include "engine/dsp/SettledGain.h"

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

namespace
{
    /** JUCE's clip to [0, 1] without its per-call set-up: groups of four as its vector loop
        takes them, the rest as its scalar loop.
    */
    void clipToUnitRange (float* samples, int numSamples) noexcept
    {
        const auto low = FloatLanes::all (0.0f), high = FloatLanes::all (1.0f);
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
            FloatLanes::maximum (FloatLanes::minimum (FloatLanes::loadUnaligned (samples + i), high), low)
                .storeUnaligned (samples + i);

        for (; i < numSamples; ++i)
            samples[i] = juce::jmax (juce::jmin (samples[i], 1.0f), 0.0f);
    }
} // namespace

void LfoSmoothingFilter::processAndClip (float* samples, int numSamples) noexcept
{
    const auto* c = coefficients->getRawCoefficients();
    const auto b0 = c[0], b1 = c[1], a1 = c[2];
    auto lv1 = state;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i];
        const auto output = input * b0 + lv1;
        samples[i] = output;
        lv1 = (input * b1) - (output * a1);
    }

    juce::dsp::util::snapToZero (lv1);
    state = lv1;

    clipToUnitRange (samples, numSamples);
}

void LfoSmoothingFilter::processAndClipPair (LfoSmoothingFilter& first,
                                             LfoSmoothingFilter& second,
                                             float* firstSamples,
                                             float* secondSamples,
                                             int numSamples) noexcept
{
    const auto* c = first.coefficients->getRawCoefficients();
    const auto* d = second.coefficients->getRawCoefficients();
    const auto b0 = c[0], b1 = c[1], a1 = c[2];
    const auto e0 = d[0], e1 = d[1], f1 = d[2];
    auto lv1 = first.state, mv1 = second.state;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = firstSamples[i];
        const auto output = input * b0 + lv1;
        firstSamples[i] = output;
        lv1 = (input * b1) - (output * a1);

        const auto otherInput = secondSamples[i];
        const auto otherOutput = otherInput * e0 + mv1;
        secondSamples[i] = otherOutput;
        mv1 = (otherInput * e1) - (otherOutput * f1);
    }

    juce::dsp::util::snapToZero (lv1);
    juce::dsp::util::snapToZero (mv1);
    first.state = lv1;
    second.state = mv1;

    clipToUnitRange (firstSamples, numSamples);
    clipToUnitRange (secondSamples, numSamples);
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

    // Full depth, settled (the default): the values stay as they are.
    if (! depth.isSmoothing() && depth.getTargetValue() == 1.0f)
        return;

    applyGain (depth, buffer, numSamples);
}

} // namespace vn::Zorch2

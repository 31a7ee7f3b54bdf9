#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** The vector operations the DSP needs, on whatever the platform offers: JUCE's
    FloatVectorOperations (SIMD where available) and plain loops the compiler vectorises.
*/
namespace vn::pluginCore::vector
{

inline void fill (float* destination, float value, int numSamples) noexcept
{
    juce::FloatVectorOperations::fill (destination, value, numSamples);
}

/** destination[i] = source[i] * gain */
inline void scale (float* destination, const float* source, float gain, int numSamples) noexcept
{
    juce::FloatVectorOperations::multiply (destination, source, gain, numSamples);
}

/** destination[i] = source[i] * gain + addend[i] */
inline void
    scaleAndAdd (float* destination, const float* source, float gain, const float* addend, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = source[i] * gain + addend[i];
}

inline void clip (float* destination, const float* source, float low, float high, int numSamples) noexcept
{
    juce::FloatVectorOperations::clip (destination, source, low, high, numSamples);
}

inline void tanh (double* destination, const double* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = std::tanh (source[i]);
}

/** destination[i] = log (cosh (source[i])) */
inline void logCosh (double* destination, const double* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = std::log (std::cosh (source[i]));
}

} // namespace vn::pluginCore::vector

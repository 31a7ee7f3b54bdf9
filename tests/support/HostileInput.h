#pragma once

// What a careless host or user feeds a plug-in: texts for parameter fields, normalised
// values, input samples. Shared by the processor's own stress test and the one through the
// built VST3.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vn::test
{

inline constexpr float outputLimit = 4.0f;

/** Texts a user or a host may type into any parameter's field. */
inline const juce::StringArray& hostileTexts()
{
    static const juce::StringArray texts {
        "",
        " ",
        "nan",
        "-nan",
        "NaN",
        "inf",
        "-inf",
        "+inf",
        "infinity",
        "1e39",
        "-1e39",
        "1e-45",
        "1e308",
        "-0",
        "0x7fffffff",
        "99999999999999999999999999999999999999999999999999",
        "-99999999999999999999999999999999999999999999999999",
        "2,5 kHz",
        "20000000k",
        "-20k",
        "k",
        "kHz",
        "Hz",
        ".",
        "-",
        "--5",
        "5e",
        "1.2.3",
        "\t42\n",
        "42 %",
        "-48.0 dB",
        juce::String::fromUTF8 ("\xc2\xbd"), // one half, as one character
        juce::String::fromUTF8 ("\xef\xbc\x91\xef\xbc\x92"), // full-width digits
        "On",
        "off",
        "ON",
        "Sync",
        "Per-Channel",
        "ramp up",
        "reserved",
        "x8",
        "1/64T",
        "16/1d",
        juce::String::repeatedString ("9", 4000),
        juce::String::repeatedString ("-", 500) + "1",
    };
    return texts;
}

inline juce::String randomText (juce::Random& random)
{
    switch (random.nextInt (4))
    {
        case 0:
            return hostileTexts()[random.nextInt (hostileTexts().size())];
        case 1:
            return juce::String ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (12) - 3));
        case 2:
            return juce::String (random.nextInt ({ -100, 20000 })) + (random.nextBool() ? "k" : "");
        default:
        {
            juce::String text;
            for (int i = random.nextInt (12); --i >= 0;)
                text << (juce::juce_wchar) random.nextInt ({ 1, 0x3000 });
            return text;
        }
    }
}

/** Fills the input: ordinary signals mostly, and now and then the worst a host can send. */
inline void fillInput (juce::AudioBuffer<float>& buffer, int length, juce::Random& random)
{
    const auto kind = random.nextInt (10);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < length; ++i)
        {
            const auto noise = 2.0f * random.nextFloat() - 1.0f;

            switch (kind)
            {
                case 0:
                    samples[i] = 0.0f;
                    break;
                case 1:
                    samples[i] = 1000.0f * noise;
                    break;
                case 2:
                    samples[i] = random.nextInt (7) == 0 ? std::numeric_limits<float>::quiet_NaN() : noise;
                    break;
                case 3:
                    samples[i] = random.nextBool() ? std::numeric_limits<float>::infinity()
                                                   : -std::numeric_limits<float>::infinity();
                    break;
                case 4:
                    samples[i] = noise < 0.0f ? -std::numeric_limits<float>::max() : 1.0e30f;
                    break;
                case 5:
                    samples[i] = 1.0e-40f * noise; // denormal
                    break;
                case 6:
                    samples[i] = noise < 0.0f ? -1.0f : 1.0f;
                    break;
                default:
                    samples[i] = noise;
                    break;
            }
        }
    }
}

/** A normalised value as a host automates it; rarely one outside [0, 1]. */
inline float randomNormalised (juce::Random& random)
{
    switch (random.nextInt (20))
    {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f;
        case 2:
            return random.nextBool() ? -0.5f : 1.5f;
        default:
            return random.nextFloat();
    }
}

/** Every output sample is finite; a processed one also lies inside the output range, while a
    bypassed block passes peaks of any height unchanged, as a bypassed effect must.
*/
inline ::testing::AssertionResult
    outputIsSafe (const juce::AudioBuffer<float>& buffer, int length, bool bypassed = false)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            if (const auto sample = buffer.getSample (channel, i);
                ! std::isfinite (sample) || (! bypassed && ! (std::abs (sample) <= outputLimit)))
                return ::testing::AssertionFailure() << "channel " << channel << " sample " << i << " is " << sample;

    return ::testing::AssertionSuccess();
}

} // namespace vn::test

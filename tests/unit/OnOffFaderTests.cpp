/*
 * Checks the crossfade between a bypass and a processed buffer by reading its gains from constant
 * inputs. Two faders get the same targets but opposite sources of ones and zeros, so their outputs
 * are the two gains, which must add up to 1. A fader is prepared, given a target and then mixed
 * block by block, carrying its fade from one block to the next.
 */
#include "engine/dsp/OnOffFader.h"

#include <gtest/gtest.h>

#include <vector>

using vn::Zorch2::OnOffFader;

namespace
{
juce::AudioBuffer<float> constantBuffer (float value, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);
    return buffer;
}

/** A fader pair fed with complementary unit sources: one output shows the bypass gain,
    the other the processed gain, sample by sample.
*/
struct GainProbe
{
    OnOffFader bypassProbe, processedProbe;

    void prepare (double rate, int blockSize)
    {
        for (auto* fader : { &bypassProbe, &processedProbe })
            fader->prepare ({ rate, (juce::uint32) blockSize, 2 });
    }

    void setTarget (bool bypassed)
    {
        bypassProbe.setTarget (bypassed);
        processedProbe.setTarget (bypassed);
    }

    /** Appends this block's gains. */
    void mix (int numSamples, std::vector<float>& bypassGains, std::vector<float>& processedGains)
    {
        const auto ones = constantBuffer (1.0f, numSamples), zeros = constantBuffer (0.0f, numSamples);
        // The outputs start at 5, which no mix of ones and zeros can give, so a sample left
        // unwritten shows up.
        auto bypassOut = constantBuffer (5.0f, numSamples), processedOut = constantBuffer (5.0f, numSamples);

        bypassProbe.mix (ones, zeros, bypassOut);
        processedProbe.mix (zeros, ones, processedOut);

        for (int i = 0; i < numSamples; ++i)
        {
            // Channel 1 is recorded and channel 0 compared with it, so both channels must get the
            // same gain.
            bypassGains.push_back (bypassOut.getSample (1, i));
            processedGains.push_back (processedOut.getSample (1, i));
            EXPECT_EQ (bypassOut.getSample (0, i), bypassOut.getSample (1, i));
        }
    }
};
} // namespace

TEST (OnOffFader, FadesLinearlyOverTenMillisecondsWithComplementaryGains)
{
    struct Case
    {
        double rate;
        int rampLength;
    };

    // Both lengths are one sample short of ten milliseconds, which would be 441 and 480 samples.
    for (const auto& test : { Case { 44100.0, 440 }, Case { 48000.0, 479 } })
    {
        GainProbe probe;
        probe.prepare (test.rate, 512);
        EXPECT_EQ (probe.bypassProbe.getRampLength(), test.rampLength);

        std::vector<float> bypassGains, processedGains;
        probe.setTarget (true);
        probe.mix (512, bypassGains, processedGains);

        for (int i = 0; i < 512; ++i)
        {
            // The first sample already takes a step: at 44.1 kHz the gain is 1/440 at index 0,
            // reaches 1 at index 439 and stays there.
            const auto expected = i < test.rampLength ? (float) (i + 1) / (float) test.rampLength : 1.0f;
            EXPECT_NEAR (bypassGains[(size_t) i], expected, 1.0e-5f) << test.rate << " " << i;
            EXPECT_NEAR (bypassGains[(size_t) i] + processedGains[(size_t) i], 1.0f, 1.0e-5f)
                << i; // summed float steps
        }

        EXPECT_FALSE (probe.bypassProbe.isFading());
        EXPECT_TRUE (probe.bypassProbe.isSettledBypassed());
    }
}

TEST (OnOffFader, RepeatingTheStateLeavesAFadeAloneAndReversingGoesBackOverAFullRamp)
{
    GainProbe probe;
    probe.prepare (44100.0, 1024);

    std::vector<float> bypassGains, processedGains;
    probe.setTarget (true);
    // The two blocks make 220 samples, half of the 440-sample ramp. Had the repeated target
    // started a new full ramp at sample 100, the gain here would be about 0.438 instead of 0.5.
    probe.mix (100, bypassGains, processedGains);
    probe.setTarget (true); // no restart
    probe.mix (120, bypassGains, processedGains);
    ASSERT_NEAR (bypassGains.back(), 220.0f / 440.0f, 1.0e-5f);

    probe.setTarget (false); // reverse halfway
    probe.mix (600, bypassGains, processedGains);

    for (size_t i = 0; i < bypassGains.size(); ++i)
    {
        const auto n = (float) i + 1.0f;
        // The way back takes 440 samples although it covers only half the range, so its steps are
        // half as large: n = 440 gives 0.25 and n = 660 gives 0. The remaining 160 samples stay at
        // 0.
        const auto expected = i < 220 ? n / 440.0f : std::max (0.0f, 0.5f - 0.5f * (n - 220.0f) / 440.0f);
        EXPECT_NEAR (bypassGains[i], expected, 1.0e-5f) << i;
        EXPECT_NEAR (bypassGains[i] + processedGains[i], 1.0f, 1.0e-5f) << i; // summed float steps
    }

    EXPECT_FALSE (probe.bypassProbe.isFading());
    EXPECT_FALSE (probe.bypassProbe.isBypassed());
}

TEST (OnOffFader, PrepareSettlesAndSettledMixesOnlyCopy)
{
    OnOffFader fader;
    fader.setTarget (true); // before the first prepare: no ramp length, so it jumps
    EXPECT_TRUE (fader.isSettledBypassed());

    fader.prepare ({ 44100.0, 64, 2 });
    fader.setTarget (false);
    EXPECT_TRUE (fader.isFading());
    fader.prepare ({ 44100.0, 64, 2 }); // ends the fade
    EXPECT_FALSE (fader.isFading());
    EXPECT_EQ (fader.getProcessedGain(), 1.0f);

    const auto bypass = constantBuffer (0.25f, 64);
    auto processed = constantBuffer (0.75f, 64);
    fader.mix (bypass, processed, processed); // processed in place: untouched
    EXPECT_EQ (processed.getSample (1, 63), 0.75f);

    fader.setTarget (true);
    // Preparing again ends the fade just begun, so the next mix copies the bypass source from its
    // first sample.
    fader.prepare ({ 44100.0, 64, 2 });
    auto output = constantBuffer (9.0f, 64);
    fader.mix (bypass, processed, output);
    EXPECT_EQ (output.getSample (0, 0), 0.25f);
    EXPECT_EQ (output.getSample (1, 63), 0.25f);

    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    fader.mix (silent, processed, output); // a cleared bypass source clears the output
    EXPECT_EQ (output.getSample (0, 10), 0.0f);
}

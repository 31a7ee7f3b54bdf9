/*
 * Pins down the numbers behind two block effects: rounding samples to a coarser grid, and holding
 * a sample over several steps. The crush tests go from the bare functions (amount to bits, bits to
 * scale, one rounded value) to stereo blocks run through CrushEngine. EngineBlock carries such a
 * block: a test sets the public engine fields, the LFO and the audio, then calls crush() or
 * downsample(), which overwrite the audio in place. The downsampler tests feed ramps whose value
 * gives the position, so an output value tells which input sample was captured.
 */
#include "engine/dsp/BitCrusher.h"
#include "engine/dsp/CrushEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using vn::Zorch2::CrushEngine;
using vn::Zorch2::Downsampler;
namespace bitCrusher = vn::Zorch2::bitCrusher;

namespace
{
/** A prepared engine fed with a stereo block and a constant LFO value per channel. */
class EngineBlock
{
public:
    explicit EngineBlock (int length)
        : audio (2, length),
          lfo (2, length)
    {
        engine.prepare (48000.0, length, 0);
        // A new juce::AudioBuffer has undefined contents, so the LFO is zeroed here. The audio
        // stays undefined until a test fills it.
        setLfo (0.0f, 0.0f);
    }

    // Repeats the samples until the block is full, the same in both channels. The list must not be
    // empty, as its size is the divisor of the modulo.
    void setBoth (const std::vector<float>& samples)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, samples[(size_t) i % samples.size()]);
    }

    void setLfo (float left, float right)
    {
        for (int i = 0; i < lfo.getNumSamples(); ++i)
        {
            lfo.setSample (0, i, left);
            lfo.setSample (1, i, right);
        }
    }

    void crush()
    {
        // prepareBlock comes after the test has set the engine's fields and before processing, so
        // that the block runs with those settings.
        engine.prepareBlock (audio.getNumSamples());
        engine.processCrush (audio, lfo.getArrayOfReadPointers());
    }

    void downsample()
    {
        engine.prepareBlock (audio.getNumSamples());
        engine.processDownsampler (audio, lfo.getArrayOfReadPointers());
    }

    float at (int channel, int i) const { return audio.getSample (channel, i); }

    CrushEngine engine;
    juce::AudioBuffer<float> audio, lfo;
};
} // namespace

TEST (BitCrusher, BitDepthFollowsTheFourthRootOfTheAmount)
{
    struct Case
    {
        float amount, bits, scale;
    };

    // Bits are 24 - 23 * amount^(1/4) and the scale is 2^(bits - 1). For 1/16 the root is 0.5,
    // giving 12.5 bits and 2^11.5 = 2896.309. For full crush, 1 bit gives a scale of 1, the whole
    // numbers.
    for (const auto& c : { Case { 0.0f, 24.0f, 8388608.0f }, Case { 1.0f / 16.0f, 12.5f, 2896.309f },
                           Case { 0.5f, 4.6594f, 12.635f }, Case { 1.0f, 1.0f, 1.0f } })
    {
        const auto bits = bitCrusher::bitsForAmount (c.amount);
        EXPECT_NEAR (bits, c.bits, 1.0e-4f) << c.amount;
        EXPECT_NEAR (bitCrusher::scaleForBits (bits), c.scale, c.scale * 1.0e-4f) << c.amount;
    }
}

TEST (BitCrusher, QuantisesToTheGridOfTheCrush)
{
    // The halves show how ties are rounded: to the even neighbour, so 0.5 becomes 0 while 1.5 and
    // 2.5 both become 2.
    const std::vector<float> input { 0.4f, 0.5f, 1.5f, -0.6f, 2.5f, 0.3f, 0.0f, -1.5f };
    const auto q24 = 8388608.0f;
    const auto onGrid24 = [q24] (float x) { return std::nearbyint (x * q24) / q24; };
    // The scale for 1.001 bits, about 1.0007. That is enough to push the ties over: 0.5 scales to
    // 0.50035 and rounds to 1, and 2.5 rounds to 3 instead of 2.
    const auto q1001 = std::exp2 (1.001f) * 0.5f;

    struct Case
    {
        const char* name;
        float crush, depth, lfo;
        std::vector<float> expected;
    };

    const Case cases[] = {
        { "full crush rounds to whole numbers", 1.0f, 0.0f, 0.0f, { 0, 0, 2, -1, 2, 0, 0, -2 } },
        { "modulated path at full crush keeps 1.001 bits",
          1.0f,
          0.5f,
          0.0f,
          { 0, 1 / q1001, 2 / q1001, -1 / q1001, 3 / q1001, 0, 0, -2 / q1001 } },
        { "no crush leaves a 24-bit grid",
          0.0f,
          0.0f,
          0.0f,
          { onGrid24 (0.4f), 0.5f, 1.5f, onGrid24 (-0.6f), 2.5f, onGrid24 (0.3f), 0, -1.5f } },
        { "full modulation at LFO 1 gives 24 bits at full crush",
          1.0f,
          1.0f,
          1.0f,
          { onGrid24 (0.4f), 0.5f, 1.5f, onGrid24 (-0.6f), 2.5f, onGrid24 (0.3f), 0, -1.5f } },
    };

    for (const auto& c : cases)
    {
        EngineBlock block ((int) input.size());
        block.engine.crush = c.crush;
        block.engine.crushModDepth = c.depth;
        block.engine.ditherAmount = 1.0f; // silent whenever the crush is 0
        // Noise would move the rounded values, so cases with crush run without dither. The case
        // without crush keeps full dither, and its exact grid values show that none is added.
        if (c.crush > 0.0f)
            block.engine.ditherAmount = 0.0f;
        block.setLfo (c.lfo, c.lfo);
        block.setBoth (input);
        block.crush();

        for (size_t i = 0; i < input.size(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR (block.at (channel, (int) i), c.expected[i], 1.0e-5f) << c.name << " at " << i;
    }
}

TEST (BitCrusher, RoundingSaturatesInsteadOfWrapping)
{
    // At this scale 300 becomes about 2.5e9, beyond the 32-bit integer maximum of about 2.147e9.
    // The limit 2^31 / 2^23 is 256, where the results must stop instead of changing sign. 255.5
    // still fits and comes back exactly.
    const auto q24 = 8388608.0f;
    EXPECT_NEAR (bitCrusher::quantise (300.0f, q24), 256.0f, 1.0e-3f);
    EXPECT_NEAR (bitCrusher::quantise (-300.0f, q24), -256.0f, 1.0e-3f);
    EXPECT_GT (bitCrusher::quantise (std::numeric_limits<float>::infinity(), q24), 255.0f);
    EXPECT_EQ (bitCrusher::quantise (std::numeric_limits<float>::quiet_NaN(), q24), 0.0f);
    EXPECT_EQ (bitCrusher::quantise (255.5f, q24), 255.5f);

    // In the chain: a loud sample keeps its sign with no crush at all.
    EngineBlock block (4);
    block.setBoth ({ 300.0f, -300.0f, 1000.0f, 0.1f });
    block.crush();
    EXPECT_GT (block.at (0, 0), 255.0f);
    EXPECT_LT (block.at (0, 1), -255.0f);
    EXPECT_GT (block.at (0, 2), 255.0f);
}

TEST (BitCrusher, DitherSparesSilenceAndSpansAtMostOneStepAtFullCrush)
{
    EngineBlock block (2048);
    block.engine.crush = 1.0f;
    block.engine.ditherAmount = 1.0f;
    // The three values repeat, so i % 3 below tells them apart: 0 is silence, 1 is a sample far
    // too small to round away from 0 by itself, 2 is a louder one.
    block.setBoth ({ 0.0f, 0.00001f, 0.4f });
    block.crush();

    EXPECT_FLOAT_EQ (block.engine.ditherScale, 1.0f);

    int noisy = 0;
    for (int i = 0; i < 2048; ++i)
    {
        const auto x = block.at (0, i);
        if (i % 3 == 0)
            ASSERT_EQ (x, 0.0f) << "digital silence stays silent";
        else
            ASSERT_TRUE (x == -1.0f || x == 0.0f || x == 1.0f) << x;

        // Without noise 0.00001 rounds to 0, so a nonzero result here can only come from dither.
        // 683 of the 2048 samples are of this kind.
        noisy += (i % 3 == 1 && x != 0.0f) ? 1 : 0;
    }

    EXPECT_GT (noisy, 20) << "quiet samples receive noise before rounding";
}

TEST (BitCrusher, DitherIsSharedOrPerChannel)
{
    for (const auto shared : { true, false })
    {
        for (const auto depth : { 0.0f, 0.5f }) // block-constant and per-sample paths
        {
            EngineBlock block (512);
            block.engine.crush = 0.5f;
            block.engine.crushModDepth = depth;
            block.engine.ditherAmount = 1.0f;
            block.engine.ditherShared = shared;
            // Input and LFO are equal in both channels, which leaves the dither as the only
            // possible source of a difference between them.
            block.setLfo (0.3f, 0.3f);
            block.setBoth ({ 0.1f, -0.2f, 0.33f, 0.05f });
            block.crush();

            int differing = 0;
            for (int i = 0; i < 512; ++i)
                differing += block.at (0, i) != block.at (1, i) ? 1 : 0;

            if (shared)
                EXPECT_EQ (differing, 0) << "depth " << depth;
            else
                EXPECT_GT (differing, 50) << "depth " << depth;
        }
    }
}

//==============================================================================
TEST (Downsampler, HoldsEachCapturedSampleForItsStep)
{
    struct Case
    {
        float step;
        std::vector<int> captures; // the input positions that come out
    };

    // A step of 0.25 holds for four samples. With 0.4 the accumulated steps reach 0.8 after two
    // samples and 1.2 after three, and the excess is not carried on: captures fall at 0, 3, 6, 9,
    // not at 0, 3, 5, 8. A step of 0 keeps the first sample to the end.
    for (const auto& c : { Case { 1.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
                           Case { 0.25f, { 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8 } },
                           Case { 0.4f, { 0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9 } }, // 2.5 lasts 3
                           Case { 0.0f, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } } })
    {
        Downsampler downsampler;
        downsampler.setNumChannels (2);
        downsampler.step = c.step;
        std::fill (downsampler.channelSteps.begin(), downsampler.channelSteps.end(), c.step);

        juce::AudioBuffer<float> buffer (2, 12);
        for (int i = 0; i < 12; ++i)
        {
            buffer.setSample (0, i, (float) i);
            // The negated ramp makes a mix-up of the two channels visible.
            buffer.setSample (1, i, (float) -i);
        }

        downsampler.process (buffer, nullptr);

        for (int i = 0; i < 12; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), (float) c.captures[(size_t) i]) << c.step << " at " << i;
            EXPECT_EQ (buffer.getSample (1, i), (float) -c.captures[(size_t) i]);
        }
    }
}

TEST (Downsampler, StepsRunFromEverySampleToAHundredHertzHold)
{
    // At 48 kHz a 100 Hz hold lasts 480 samples, so 1000 samples contain two full holds and the
    // start of a third.
    EngineBlock block (1000);
    EXPECT_FLOAT_EQ (block.engine.downsampleStep (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (block.engine.downsampleStep (1.0f), 100.0f / 48000.0f);

    // Fully modulated: the left LFO at 1 cancels the reduction, the right one at 0 keeps it.
    block.engine.downsamp = 1.0f;
    block.engine.downsampModDepth = 1.0f;
    block.setLfo (1.0f, 0.0f);
    for (int i = 0; i < 1000; ++i)
        for (int channel = 0; channel < 2; ++channel)
            block.audio.setSample (channel, i, (float) i);

    block.downsample();

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (block.at (0, i), (float) i);
        // Integer division finds the start of the hold: position 479 gives 0, 480 gives 480 and
        // 999 gives 960.
        ASSERT_EQ (block.at (1, i), (float) (i / 480 * 480)) << i;
    }
}

TEST (Downsampler, JitterIsSharedOrPerChannelAndRepeatsAfterPreparation)
{
    // Expects a freshly prepared engine. The ramp turns any shift in a hold's timing into a
    // different output value.
    const auto run = [] (CrushEngine& engine, bool shared) {
        juce::AudioBuffer<float> audio (2, 4096), lfo (2, 4096);
        lfo.clear();
        for (int i = 0; i < 4096; ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, (float) i);

        engine.downsamp = 0.5f;
        engine.jitter = 1.0f;
        engine.jitterShared = shared;
        engine.prepareBlock (4096);
        engine.processDownsampler (audio, lfo.getArrayOfReadPointers());
        return audio;
    };

    for (const auto shared : { true, false })
    {
        CrushEngine engine;
        engine.prepare (48000.0, 4096, 0);
        const auto first = run (engine, shared);

        // The same engine is prepared again, not replaced, so equal runs show that prepare()
        // restarts the jitter sequence and the holds.
        engine.prepare (48000.0, 4096, 0);
        const auto second = run (engine, shared);

        int differingChannels = 0, differingRuns = 0;
        for (int i = 0; i < 4096; ++i)
        {
            differingChannels += first.getSample (0, i) != first.getSample (1, i) ? 1 : 0;
            for (int channel = 0; channel < 2; ++channel)
                differingRuns += first.getSample (channel, i) != second.getSample (channel, i) ? 1 : 0;
        }

        EXPECT_EQ (differingRuns, 0) << "shared " << shared;

        if (shared)
            EXPECT_EQ (differingChannels, 0);
        else
            EXPECT_GT (differingChannels, 0);
    }
}

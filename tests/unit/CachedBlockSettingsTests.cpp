/*
 * Checks that DSP objects which keep derived values between audio blocks still follow changes of
 * their inputs. Each test walks one long-lived object through a table of steps, so a row's
 * starting state is what the rows before it left, and their order is part of the test. The filter
 * slot and the LFO are held against expectations written in the tables, the crusher and
 * downsampler against a new engine given the same settings. Values are compared bit for bit or
 * with exact equality, so no tolerance hides a stale one.
 */
#include "engine/dsp/CrushEngine.h"
#include "engine/dsp/FilterSlot.h"
#include "engine/dsp/StereoComplexLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vn::Zorch2;

namespace
{
// Stricter than ==: 0 and -0 count as different, and a NaN equals one with the same bits.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** One step of a slot's life: its settings, then enough blocks of one length for every ramp
    to settle. rate > 0 prepares the slot at that rate first.
*/
struct SlotStep
{
    const char* name;
    double rate;
    float frequency, resonance;
    float frequencyDepth, frequencyModulation;
    float resonanceDepth, resonanceModulation;
    int blockLength;
    // What each sample of the slot's own buffers must hold, before the limit of the rate: 30000 Hz
    // stays 30000 here at 48 kHz, while the filter itself gets just less than 24000.
    float expectedCutoff, expectedResonance;
    float expectedFilterCutoff; // after the limits of the rate
    bool on = true; // off: the slot fades out and must sleep; nothing else is checked
    int channels = 2; // of the block filtered
};
} // namespace

// The slot keeps its cutoff and resonance buffers and the cutoff limit from block to block;
// every change of setting, modulation, block length, rate or switch must still reach them.
TEST (CachedBlockSettings, FilterSlotBuffersAndLimitFollowEveryChange)
{
    // Only the part above 20 Hz is scaled: 1000 Hz at depth 0.5 and value 0.5 gives 980 * 0.75 +
    // 20 = 755 Hz. The result is compared bit for bit, so the order of the float operations
    // matters.
    const auto modulated = [] (float setting, float depth, float value) {
        return (setting - 20.0f) * (1.0f - depth * value) + 20.0f;
    };
    // The largest float under half the rate, just below 24000 Hz at 48 kHz and 22050 Hz at 44.1
    // kHz; at 96 kHz a cutoff of 30000 Hz passes unlimited.
    const auto below = [] (double rate) { return std::nextafter ((float) rate * 0.5f, 0.0f); };

    // A row with rate 0 goes on from the state before it. The last rows bring a new cutoff or
    // resonance together with the switch back on, so buffers filled before the slot slept must not
    // be used again.
    const SlotStep steps[] = {
        { "settled", 48000.0, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 64, 1000.0f, 0.5f, 1000.0f },
        { "cutoff modulated", 0.0, 1000.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 64, modulated (1000.0f, 0.5f, 0.5f), 0.5f,
          modulated (1000.0f, 0.5f, 0.5f) },
        { "modulation off again", 0.0, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 64, 1000.0f, 0.5f, 1000.0f },
        // The ramp's target stays 1000 Hz: only the modulation changes.
        { "modulated 20 Hz higher", 0.0, 1020.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 64, modulated (1020.0f, 0.5f, 0.5f),
          0.5f, modulated (1020.0f, 0.5f, 0.5f) },
        { "unmodulated 20 Hz lower", 0.0, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 64, 1000.0f, 0.5f, 1000.0f },
        { "longer blocks", 0.0, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 128, 1000.0f, 0.5f, 1000.0f },
        { "shorter blocks", 0.0, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1000.0f, 0.5f, 1000.0f },
        { "one channel at settled settings", 0.0, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1000.0f, 0.5f, 1000.0f,
          true, 1 },
        { "a move within 1 Hz", 0.0, 1000.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1000.5f, 0.5f, 1000.5f },
        { "resonance moved", 0.0, 1000.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1000.5f, 0.25f, 1000.5f },
        { "resonance modulated", 0.0, 1000.5f, 0.25f, 0.0f, 0.0f, 0.5f, 1.0f, 16, 1000.5f, 0.125f, 1000.5f },
        { "resonance modulation off", 0.0, 1000.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1000.5f, 0.25f, 1000.5f },
        { "above half the rate", 0.0, 30000.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 30000.0f, 0.25f, below (48000.0) },
        { "prepared at a higher rate", 96000.0, 30000.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 30000.0f, 0.25f,
          30000.0f },
        { "prepared at a lower rate", 44100.0, 30000.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 64, 30000.0f, 0.25f,
          below (44100.0) },
        { "switched off", 0.0, 30000.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 64, 0.0f, 0.0f, 0.0f, false },
        { "on in shorter blocks", 0.0, 30000.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 30000.0f, 0.25f, below (44100.0) },
        { "off again", 0.0, 30000.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 0.0f, 0.0f, 0.0f, false },
        { "on at a cutoff moved while off", 0.0, 1200.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1200.0f, 0.25f, 1200.0f },
        { "off once more", 0.0, 1200.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 0.0f, 0.0f, 0.0f, false },
        { "on at a resonance moved while off", 0.0, 1200.0f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f, 16, 1200.0f, 0.75f,
          1200.0f },
    };

    FilterSlot slot;
    slot.type = FilterSlot::lowPassType;
    slot.active = true;
    // The first row has to set a rate: at 0 the loop below would run no block.
    double rate = 0.0;

    for (const auto& step : steps)
    {
        slot.frequency = step.frequency;
        slot.resonance = step.resonance;
        slot.active = step.on;

        if (step.rate > 0.0)
        {
            rate = step.rate;
            // Prepared with 64 throughout, so the row with 128 samples asks for more than that,
            // and the slot's buffers must still come out 128 long.
            slot.prepare (rate, 64);
        }

        // The modulation keeps two channels even where the block has one, and both channels of the
        // slot's buffers are checked for that row too.
        juce::AudioBuffer<float> block (step.channels, step.blockLength), frequencyModulation (2, step.blockLength),
            resonanceModulation (2, step.blockLength);

        for (int channel = 0; channel < 2; ++channel)
        {
            juce::FloatVectorOperations::fill (frequencyModulation.getWritePointer (channel), step.frequencyModulation,
                                               step.blockLength);
            juce::FloatVectorOperations::fill (resonanceModulation.getWritePointer (channel), step.resonanceModulation,
                                               step.blockLength);
        }

        // 30 ms: every 10 ms ramp has ended before the last block.
        for (int done = 0; done < (int) (0.03 * rate); done += step.blockLength)
        {
            // Silence will do, as only the buffers and the cutoff are checked. At 48 kHz the loop
            // covers 1440 samples, 23 blocks of 64, and a 10 ms ramp takes 480.
            block.clear();
            slot.process (block, frequencyModulation, resonanceModulation, step.frequencyDepth, step.resonanceDepth);
        }

        if (! step.on)
        {
            EXPECT_TRUE (slot.isAsleep()) << step.name;
            continue;
        }

        // Stops the test on a wrong length, as the loops below would otherwise read past the end
        // of a shorter buffer.
        ASSERT_EQ (slot.getFrequencyBuffer().getNumSamples(), step.blockLength) << step.name;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < step.blockLength; ++i)
            {
                ASSERT_TRUE (sameBits (slot.getFrequencyBuffer().getSample (channel, i), step.expectedCutoff))
                    << step.name << ", channel " << channel << " at " << i;
                ASSERT_TRUE (sameBits (slot.getResonanceBuffer().getSample (channel, i), step.expectedResonance))
                    << step.name << ", channel " << channel << " at " << i;
            }

        EXPECT_EQ (slot.getLowPass (0).getFrequency(), step.expectedFilterCutoff) << step.name;
    }
}

// The crusher works out its grid only when the block-constant amount moves: an engine with
// any history crushes exactly as a new one with the same settings.
TEST (CachedBlockSettings, CrusherGridFollowsTheAmountWhateverCameBefore)
{
    struct Step
    {
        float crush, depth, lfo;
        int length;
    };

    // The repeated first row runs on the kept grid. Modulated rows come between constant ones, so
    // the running engine has to find its way back, as from 0.9 modulated by 0.5 to plain 0.9, and
    // block lengths change along the way.
    const Step steps[] = {
        { 0.4f, 0.0f, 0.0f, 16 }, { 0.4f, 0.0f, 0.0f, 16 }, { 0.9f, 0.0f, 0.0f, 64 },
        { 0.9f, 0.5f, 0.5f, 64 }, { 0.9f, 0.0f, 0.0f, 16 }, { 0.4f, 0.5f, 0.7f, 16 },
        { 0.4f, 0.0f, 0.0f, 32 }, { 0.0f, 0.5f, 0.3f, 32 }, { 0.4f, 0.0f, 0.0f, 16 },
    };

    CrushEngine running;
    running.prepare (48000.0, 64, 0);
    juce::Random random (3);

    for (size_t s = 0; s < std::size (steps); ++s)
    {
        const auto& step = steps[s];
        // New for each row and so without history: its output is the expected one.
        CrushEngine fresh;
        fresh.prepare (48000.0, 64, 0);

        juce::AudioBuffer<float> lfo (2, step.length), input (2, step.length);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < step.length; ++i)
            {
                lfo.setSample (channel, i, step.lfo);
                input.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
            }

        juce::AudioBuffer<float> expected (input), actual (input);

        for (auto* engine : { &running, &fresh })
        {
            engine->crush = step.crush;
            engine->crushModDepth = step.depth;
            engine->ditherAmount = 0.0f;
            engine->prepareBlock (step.length);
            engine->processCrush (engine == &fresh ? expected : actual, lfo.getArrayOfReadPointers());
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < step.length; ++i)
                ASSERT_TRUE (sameBits (actual.getSample (channel, i), expected.getSample (channel, i)))
                    << "step " << s << ", channel " << channel << " at " << i;
    }
}

// The downsampler's block-constant step is worked out only when the amount moves: after any
// history, after a new rate and after a block wider than the prepared channels, an engine
// holds with the step a new one works out.
TEST (CachedBlockSettings, DownsamplerStepFollowsTheAmountWhateverCameBefore)
{
    struct Step
    {
        double rate;
        float amount, depth, lfo;
        int channels = 2;
    };

    // Amount 0.6 is held while the rate goes from 48 to 96 kHz, so a new rate alone must renew the
    // step. The 3-channel rows come with the amount unchanged (1.0) and changed (0.2), each
    // followed by two channels at the same amount.
    const Step steps[] = {
        { 48000.0, 0.3f, 0.0f, 0.0f },    { 48000.0, 0.3f, 0.0f, 0.0f },    { 48000.0, 0.6f, 0.0f, 0.0f },
        { 48000.0, 0.6f, 0.5f, 0.4f },    { 48000.0, 0.6f, 0.0f, 0.0f },    { 96000.0, 0.6f, 0.0f, 0.0f },
        { 96000.0, 0.0f, 0.5f, 0.7f },    { 96000.0, 0.6f, 0.0f, 1.0f },    { 44100.0, 0.6f, 0.0f, 0.0f },
        { 44100.0, 1.0f, 0.0f, 0.0f },    { 44100.0, 1.0f, 0.0f, 0.0f, 3 }, { 44100.0, 1.0f, 0.0f, 0.0f },
        { 44100.0, 0.2f, 0.0f, 0.0f, 3 }, { 44100.0, 0.2f, 0.0f, 0.0f },
    };

    CrushEngine running;
    double runningRate = 0.0;
    juce::AudioBuffer<float> lfo (2, 16);

    for (size_t s = 0; s < std::size (steps); ++s)
    {
        const auto& step = steps[s];
        CrushEngine fresh;
        fresh.prepare (step.rate, 16, 0);

        // Prepared only when the rate moves; preparing it for every row could wipe out the history
        // the test is about.
        if (step.rate != runningRate)
        {
            running.prepare (step.rate, 16, 0);
            runningRate = step.rate;
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 16; ++i)
                lfo.setSample (channel, i, step.lfo);

        for (auto* engine : { &running, &fresh })
        {
            juce::AudioBuffer<float> audio (step.channels, 16);
            audio.clear();
            engine->downsamp = step.amount;
            engine->downsampModDepth = step.depth;
            engine->prepareBlock (16);
            engine->processDownsampler (audio, lfo.getArrayOfReadPointers());
        }

        // Skips the check for one row, 0.6 with depth 0.5, which has still run and so is history
        // for the next; the row with amount 0 and depth 0.5 is checked.
        if (step.depth > 0.0f && step.amount > 0.0f)
            continue; // per-sample steps: the block-constant ones are not in use

        EXPECT_TRUE (sameBits (running.downsampler.step, fresh.downsampler.step)) << "step " << s;

        for (size_t channel = 0; channel < (size_t) step.channels; ++channel)
            EXPECT_TRUE (sameBits (running.downsampler.channelSteps[channel], fresh.downsampler.channelSteps[channel]))
                << "step " << s << ", channel " << channel;
    }
}

// A slot whose fades have all ended at 0 skips its work until the switch or the type moves:
// it must wake up for either, also after a prepare.
TEST (CachedBlockSettings, IdleFilterSlotWakesForEveryChangeOfSwitchOrType)
{
    struct Step
    {
        const char* name;
        bool active;
        int type;
        bool prepareFirst;
        bool filters;
    };

    // The type moves once while the slot is off and once in the same row as the switch off; each
    // time a later row turns the slot on and expects it to filter. The prepare comes while it is
    // off, one row before the switch on.
    const Step steps[] = {
        { "off", false, FilterSlot::lowPassType, false, false },
        { "on", true, FilterSlot::lowPassType, false, true },
        { "off again", false, FilterSlot::lowPassType, false, false },
        { "another type while off", false, FilterSlot::combType, false, false },
        { "prepared while off", false, FilterSlot::combType, true, false },
        { "on after a prepare", true, FilterSlot::combType, false, true },
        { "off, then the type of an idle slot", false, FilterSlot::highPassType, false, false },
        { "on with that type", true, FilterSlot::highPassType, false, true },
    };

    FilterSlot slot;
    slot.frequency = 2000.0f;
    slot.resonance = 0.5f;
    slot.prepare (48000.0, 64);

    juce::AudioBuffer<float> none (2, 64);
    none.clear();
    juce::Random random (9);

    for (const auto& step : steps)
    {
        slot.active = step.active;
        slot.type = step.type;

        if (step.prepareFirst)
            slot.prepare (48000.0, 64);

        // Declared outside the loop, so that the last block and its unfiltered input are left to
        // compare.
        juce::AudioBuffer<float> input (2, 64), block (2, 64);

        // 30 ms: every 10 ms fade has ended before the last block.
        for (int done = 0; done < 1440; done += 64)
        {
            // Noise, because a filter at rest would leave silence as it is and the two outcomes
            // would look alike.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 64; ++i)
                    input.setSample (channel, i, random.nextFloat() - 0.5f);

            block.makeCopyOf (input);
            slot.process (block, none, none, 0.0f, 0.0f);
        }

        // Looks only at the last block, as earlier ones may still hold the fade of a switch just
        // made. One sample with other bits is enough to count as filtered.
        bool untouched = true;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 64; ++i)
                untouched = untouched && sameBits (block.getSample (channel, i), input.getSample (channel, i));

        EXPECT_EQ (untouched, ! step.filters) << step.name;
    }
}

// The LFO applies its settings only when they moved. Each step changes one input alone (a setting,
// the oscillator's shape or tempo record from outside, a prepare) and the LFO must follow it.
TEST (CachedBlockSettings, LfoFollowsEveryChangeOfItsSettings)
{
    enum class Outside
    {
        none,
        shape,
        period,
        prepare
    };

    struct Step
    {
        // In the rows below the third number picks the shape (0 sine, 1 square, 3 random), the
        // fourth is the rate in Hz and the fifth the phase offset in percent; the first two do not
        // vary.
        StereoComplexLFO::BlockSettings settings;
        Outside outside;
        int32_t expectedShape;
        float expectedHz;
    };

    // The second row repeats the settings after the left oscillator was set to a triangle, and
    // must bring the sine back; the fifth does the same for a period overwritten with 1 s, which
    // must return to 0.25 s. The last row moves shape, rate and offset at once, starting from a
    // rate of 0.
    const Step steps[] = {
        { { false, 19, 0, 2.0f, 0.0f }, Outside::none, LfoOscillator::sineShape, 2.0f },
        { { false, 19, 0, 2.0f, 0.0f }, Outside::shape, LfoOscillator::sineShape, 2.0f },
        { { false, 19, 1, 2.0f, 0.0f }, Outside::none, LfoOscillator::squareShape, 2.0f },
        { { false, 19, 1, 4.0f, 0.0f }, Outside::none, LfoOscillator::squareShape, 4.0f },
        { { false, 19, 1, 4.0f, 0.0f }, Outside::period, LfoOscillator::squareShape, 4.0f },
        { { false, 19, 1, 4.0f, 40.0f }, Outside::none, LfoOscillator::squareShape, 4.0f },
        { { false, 19, 1, 4.0f, 40.0f }, Outside::prepare, LfoOscillator::squareShape, 4.0f },
        { { false, 19, 3, 4.0f, 40.0f }, Outside::none, LfoOscillator::randomShape, 4.0f },
        { { false, 19, 3, 0.0f, 40.0f }, Outside::none, LfoOscillator::randomShape, 0.0f },
        { { false, 19, 0, 2.0f, 0.0f }, Outside::none, LfoOscillator::sineShape, 2.0f },
    };

    StereoComplexLFO lfo;
    LfoTempoSync tempo;
    LfoSmoothing smoothing;
    juce::AudioBuffer<float> buffer (2, 16);
    lfo.prepare (48000.0f);

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];

        if (step.outside == Outside::shape)
            lfo.leftOscillator->selectShape (LfoOscillator::triangleShape);
        else if (step.outside == Outside::period)
            tempo.periodSeconds = 1.0f;
        else if (step.outside == Outside::prepare)
            lfo.prepare (44100.0f);

        lfo.render (nullptr, {}, 16, tempo, buffer, smoothing, step.settings);

        SCOPED_TRACE (i);
        EXPECT_EQ (lfo.shape.load(), step.expectedShape);
        EXPECT_EQ (lfo.leftOscillator->shapeCode, step.expectedShape);
        // Checked on both sides, since the shape set from outside reaches the left oscillator
        // only.
        EXPECT_EQ (lfo.rightOscillator->shapeCode, step.expectedShape);
        EXPECT_EQ (lfo.leftOscillator->publishedFrequency.load(), step.expectedHz);
        // The period is the reciprocal, 0.25 s at 4 Hz; a rate of 0 gives 0 and no division.
        EXPECT_EQ (tempo.periodSeconds, step.expectedHz > 0.0f ? 1.0f / step.expectedHz : 0.0f);
        // The right oscillator holds the offset as a fraction: 40 percent becomes 0.4.
        EXPECT_EQ (lfo.rightOscillator->offsetAmount, step.settings.phaseOffsetPercent * 0.01f);
    }
}

/*
 * Drives a two-channel filter slot with seeded noise or silence and checks its output samples, its
 * control buffers and the state of its inner filters. Apart from the check of the default
 * settings, the tests build a Rig, which owns a slot, change settings between blocks and read back
 * what the next block did. Two ramps decide most expected sample positions: filter gains fade over
 * one step count, cutoff and resonance over another that is one longer at the tested rates. Where
 * a fade must be exactly over, samples are compared bit for bit rather than within a tolerance.
 */
#include "core/ApproxEqual.h"
#include "engine/dsp/FilterSlot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vn::Zorch2;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** Crossfade lengths: the single-precision 10 ms, floor (0.01f * rate). */
struct FadeCase
{
    double rate;
    // The float 0.01f is slightly smaller than 0.01, so 48000 * 0.01f falls just short of 480 and
    // floors to 479, while the double product gives the 480 of smootherSteps. Tests index the last
    // sample of a ramp with these counts, so mixing the two up shifts a check by one sample.
    int gainSteps;
    int smootherSteps; // floor (0.01 * rate)
};

constexpr FadeCase fadeCases[] = {
    { 44100.0, 440, 441 }, { 48000.0, 479, 480 },    { 88200.0, 881, 882 },
    { 96000.0, 959, 960 }, { 192000.0, 1919, 1920 },
};

// Samples lie between -amplitude and +amplitude. The generator is taken by reference, so
// successive calls continue one sequence and give different blocks, yet a fixed seed repeats the
// whole run.
juce::AudioBuffer<float> noise (int numSamples, juce::Random& random, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> block (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

    return block;
}

/** A slot with its settings, prepared, and two constant modulation buffers. */
struct Rig
{
    FilterSlot slot;
    juce::AudioBuffer<float> frequencyModulation, resonanceModulation;
    // With depths of zero the modulation values have no effect, so a test that sets neither depth
    // sees the plain settings.
    float frequencyDepth = 0.0f, resonanceDepth = 0.0f;
    float frequencyValue = 0.0f, resonanceValue = 0.0f;

    Rig (double rate, int type, bool active, float frequency, float resonance, int maximumBlockSize = 512)
    {
        // The settings go in before prepare, which jumps the cutoff and resonance to them.
        // Assigned afterwards, they would start a ramp in the first block instead.
        slot.type = type;
        slot.active = active;
        slot.frequency = frequency;
        slot.resonance = resonance;
        slot.prepare (rate, maximumBlockSize);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        const int n = block.getNumSamples();

        // The last argument lets a shorter block reuse the memory already held. Resizing does not
        // keep the old contents, which is why both buffers are filled again for each block.
        for (auto* modulation : { &frequencyModulation, &resonanceModulation })
            modulation->setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::fill (frequencyModulation.getWritePointer (c), frequencyValue, n);
            juce::FloatVectorOperations::fill (resonanceModulation.getWritePointer (c), resonanceValue, n);
        }

        slot.process (block, frequencyModulation, resonanceModulation, frequencyDepth, resonanceDepth);
    }

    juce::AudioBuffer<float> processed (const juce::AudioBuffer<float>& input)
    {
        // The slot works in place, so the input is copied first and the caller can still compare
        // it with the result.
        juce::AudioBuffer<float> block (input);
        process (block);
        return block;
    }

    /** Runs n single-sample blocks of silence. */
    void step (int n)
    {
        // One-sample blocks let a test read a gain after each single step of its ramp.
        juce::AudioBuffer<float> block (2, 1);

        for (int i = 0; i < n; ++i)
        {
            block.clear();
            process (block);
        }
    }
};

// Compares the half-open range from up to, but not including, to. Comparing bytes is stricter than
// ==: 0.0f and -0.0f count as different, so even a lost sign bit shows.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
            return false;

    return true;
}

bool allFinite (const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return false;

    return true;
}

} // namespace

TEST (FilterSlot, ConstructedSettingsAreHighPassSwitchedOn)
{
    FilterSlot slot;
    EXPECT_EQ (slot.type.load(), FilterSlot::highPassType);
    EXPECT_TRUE (slot.active.load());
    EXPECT_EQ (slot.frequency.load(), 0.0f);
    EXPECT_EQ (slot.resonance.load(), 0.0f);
}

TEST (FilterSlot, IdleSlotPassesAudioBitForBit)
{
    juce::Random random (1);

    // Switched off, or switched on with a type code that selects no filter.
    struct Case
    {
        int type;
        bool active;
    };

    for (const double rate : { 44100.0, 192000.0 })
        for (const auto& c : { Case { 0, false }, Case { 1, false }, Case { 2, false }, Case { 3, false },
                               Case { 7, true }, Case { -1, true } })
        {
            // The cutoff and high resonance are such that a running filter would change the noise.
            // The first block counts too, so a slot prepared while idle must not begin with a
            // fade-out.
            Rig rig (rate, c.type, c.active, 1000.0f, 0.9f);

            for (int block = 0; block < 3; ++block)
            {
                const auto input = noise (512, random);
                const auto output = rig.processed (input);
                EXPECT_TRUE (identical (input, output, 0, 0, 512) && identical (input, output, 1, 0, 512))
                    << rate << " type " << c.type;
            }
        }
}

TEST (FilterSlot, OnOffAndTypeChangesFadeOverTenMillisecondsInSinglePrecision)
{
    for (const auto& fade : fadeCases)
    {
        // The slot is active before prepare, yet its gain still starts at 0 and fades in, which is
        // what the first loop relies on.
        Rig rig (fade.rate, FilterSlot::lowPassType, true, 1000.0f, 0.3f);
        const auto& lowPass = rig.slot.getLowPass (0).gain;
        const auto& comb = rig.slot.getComb (0).gain;

        // Switching on fades the selected filter in from the dry signal.
        for (int i = 1; i <= fade.gainSteps; ++i)
        {
            rig.step (1);
            // The first sample already carries one step: at 48 kHz that is 1/479, not 0. The
            // tolerance covers rounding from adding up the steps.
            ASSERT_NEAR (lowPass.getCurrentValue(), (float) i / (float) fade.gainSteps, 1.0e-4f)
                << fade.rate << " " << i;
            ASSERT_EQ (lowPass.isSmoothing(), i < fade.gainSteps) << fade.rate << " " << i;
        }

        // A type change moves both gains at once.
        rig.slot.type = FilterSlot::combType;

        for (int i = 1; i <= fade.gainSteps; ++i)
        {
            rig.step (1);
            // Both ramps are linear, start on the same sample and have the same length, so one
            // falls by what the other gains and the sum stays at 1.
            ASSERT_NEAR (lowPass.getCurrentValue() + comb.getCurrentValue(), 1.0f, 1.0e-4f) << fade.rate << " " << i;
            ASSERT_EQ (comb.isSmoothing(), i < fade.gainSteps) << fade.rate << " " << i;
        }

        // Exact equality holds because a finished ramp sits on its target rather than on the
        // accumulated sum of its steps.
        EXPECT_EQ (lowPass.getCurrentValue(), 0.0f);
        EXPECT_EQ (comb.getCurrentValue(), 1.0f);
        EXPECT_EQ (rig.slot.getLowPass (1).gain.getCurrentValue(), 0.0f);
        EXPECT_EQ (rig.slot.getComb (1).gain.getCurrentValue(), 1.0f);

        // Switching off: the output reaches the dry signal exactly at the last fade sample.
        rig.slot.active = false;
        juce::Random random (2);
        const auto input = noise (fade.gainSteps + 100, random);
        const auto output = rig.processed (input);
        // The first sample takes the first step, so the gain reaches 0 at index gainSteps - 1, for
        // example 439 at 44.1 kHz. One sample earlier it is still 1/440 and the comb is heard.
        const int lastFadeSample = fade.gainSteps - 1;

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_FALSE (identical (input, output, channel, lastFadeSample - 1, lastFadeSample)) << fade.rate;
            EXPECT_TRUE (identical (input, output, channel, lastFadeSample, input.getNumSamples())) << fade.rate;
        }
    }
}

TEST (FilterSlot, DuringATypeChangeTheStagesRunInSeries)
{
    // A model of the slot built from separate filters: each stage mixes its filter's output
    // with its own input, and the stages run low-pass, high-pass, band-pass, comb.
    struct Model
    {
        ZorchProLowPassFilter lowPass;
        ZorchProHiPassFilter highPass;
        ZorchProBandPassFilter bandPass;
        ZorchProCombFilter comb;
        std::array<juce::SmoothedValue<float>, 4> gains; // by stage

        Model (double rate, float frequency, float resonance)
        {
            for (auto* filter :
                 std::initializer_list<FreqResControlledFilter*> { &lowPass, &highPass, &bandPass, &comb })
            {
                filter->setFrequency (frequency, false);
                filter->setResonance (resonance);
            }

            for (auto* filter : std::initializer_list<FilterBase*> { &lowPass, &highPass, &bandPass, &comb })
                filter->prepare ((float) rate, 512);

            // Uses the same single-precision time as the slot's gains, giving 440 steps at 44.1
            // kHz. A double 0.01 would give 441 and the model would drift from the slot during a
            // fade.
            for (auto& gain : gains)
                gain.reset (rate, (double) 0.01f);
        }

        float process (float x, int selectedType)
        {
            // Maps a type code to its place in the chain. Codes 1 and 2 swap places: code 1
            // selects the band-pass at stage 2, code 2 the high-pass at stage 1.
            const int stageOfType[] = { 0, 2, 1, 3 };
            FilterBase* stages[] = { &lowPass, &highPass, &bandPass, &comb };

            // The targets are set again for every sample, so a repeated target must leave a
            // running ramp alone. Otherwise the fade would start over each time and not finish in
            // its step count.
            for (int type = 0; type < 4; ++type)
                vn::setTargetIfChanged (gains[(size_t) stageOfType[type]], type == selectedType ? 1.0f : 0.0f);

            for (size_t stage = 0; stage < 4; ++stage)
            {
                auto& gain = gains[stage];

                // A stage resting at zero is skipped altogether, so its filter state stands still
                // instead of taking in audio. On the last fade-out sample the gain is still
                // smoothing beforehand, so the stage runs once more and then drops out.
                if (gain.getTargetValue() > 0.0f || gain.isSmoothing())
                {
                    const float g = gain.getNextValue();
                    // The mix goes on to the next stage. With g = 0.25 that stage receives a
                    // quarter of the filtered signal and three quarters of this stage's input,
                    // which differs from adding up parallel filters.
                    x = g * stages[stage]->processSample (x) + (1.0f - g) * x;
                }
            }

            return x;
        }
    };

    // The last pair goes against the order of the chain: the incoming low-pass still runs before
    // the outgoing comb. This tells a fixed stage order from one that follows the type change.
    for (const double rate : { 44100.0, 48000.0 })
        for (const auto& change : { std::pair { FilterSlot::lowPassType, FilterSlot::combType },
                                    std::pair { FilterSlot::highPassType, FilterSlot::bandPassType },
                                    std::pair { FilterSlot::combType, FilterSlot::lowPassType } })
        {
            Rig rig (rate, change.first, true, 2000.0f, 0.6f);
            Model model (rate, 2000.0f, 0.6f);
            juce::Random random (3);

            // The first fade-in takes 440 or 479 samples and so ends within blocks 0 and 1. Block
            // 2 is steady, the type change fades through blocks 3 and 4, and block 5 shows the new
            // filter alone.
            for (int block = 0; block < 6; ++block)
            {
                if (block == 3)
                    rig.slot.type = change.second;

                const int selected = rig.slot.type;
                const auto input = noise (256, random);
                const auto output = rig.processed (input);

                // The model is mono and keeps state, so it must see each sample of channel 0 once
                // and in order.
                for (int i = 0; i < 256; ++i)
                    ASSERT_FLOAT_EQ (output.getSample (0, i), model.process (input.getSample (0, i), selected))
                        << rate << " " << change.first << " to " << change.second << ", block " << block << ", " << i;
            }
        }
}

TEST (FilterSlot, APositionChangeFadesOneSlotOutAndTheOtherIn)
{
    for (const auto& fade : fadeCases)
    {
        Rig input (fade.rate, FilterSlot::lowPassType, true, 800.0f, 0.5f);
        Rig output (fade.rate, FilterSlot::lowPassType, false, 800.0f, 0.5f);
        juce::Random random (4);

        // These 4096 samples outlast the longest fade, 1919 steps at 192 kHz, so the input slot is
        // fully on before the switch. The output slot is idle and only passes the audio along.
        for (int block = 0; block < 8; ++block)
        {
            auto audio = noise (512, random);
            input.process (audio);
            output.process (audio);
        }

        // "Input" to "Output".
        input.slot.active = false;
        output.slot.active = true;
        // The extra 64 samples carry the block past the end of both fades, so the checks below see
        // finished gains.
        const auto dry = noise (fade.gainSteps + 64, random);
        const auto afterInputSlot = input.processed (dry);
        const auto afterOutputSlot = output.processed (afterInputSlot);

        EXPECT_FALSE (identical (dry, afterInputSlot, 0, fade.gainSteps - 2, fade.gainSteps - 1)) << fade.rate;
        EXPECT_TRUE (identical (dry, afterInputSlot, 0, fade.gainSteps - 1, dry.getNumSamples())) << fade.rate;
        // The output slot has taken only one step here, 1/440 at 44.1 kHz, so its first sample may
        // barely differ from what it received. A larger gap would mean a jump at the switch.
        EXPECT_NEAR (afterOutputSlot.getSample (0, 0), afterInputSlot.getSample (0, 0), 0.01f) << fade.rate;
        EXPECT_EQ (output.slot.getLowPass (0).gain.getCurrentValue(), 1.0f);
        EXPECT_FALSE (output.slot.getLowPass (0).gain.isSmoothing());

        const auto next = noise (256, random);
        EXPECT_TRUE (identical (next, input.processed (next), 1, 0, 256));
    }
}

TEST (FilterSlot, CutoffAndResonanceRampOverFloorOfTenMilliseconds)
{
    for (const auto& fade : fadeCases)
    {
        const int n = fade.smootherSteps;
        Rig rig (fade.rate, FilterSlot::lowPassType, true, 1000.0f, 0.2f, 4 * n);
        // These refer to the slot's own buffers, so after each process call they show the values
        // of the latest block.
        const auto& cutoffs = rig.slot.getFrequencyBuffer();
        const auto& resonances = rig.slot.getResonanceBuffer();

        juce::AudioBuffer<float> block (2, 2 * n);
        block.clear();
        rig.process (block);
        EXPECT_EQ (cutoffs.getSample (0, 0), 1000.0f); // prepare jumped to the settings
        EXPECT_EQ (resonances.getSample (1, 0), 0.2f);

        rig.slot.frequency = 3000.0f;
        rig.slot.resonance = 0.6f;
        rig.process (block);

        for (int c = 0; c < 2; ++c)
        {
            // Step n of the ramp lands on index n - 1, which is 440 at 44.1 kHz. Checking the
            // sample before it as well catches a ramp that ends too early.
            EXPECT_LT (cutoffs.getSample (c, n - 2), 3000.0f) << fade.rate;
            EXPECT_EQ (cutoffs.getSample (c, n - 1), 3000.0f) << fade.rate;
            EXPECT_LT (resonances.getSample (c, n - 2), 0.6f) << fade.rate;
            EXPECT_EQ (resonances.getSample (c, n - 1), 0.6f) << fade.rate;
        }

        // The ramp moves on the very first sample: with n = 441 the cutoff starts at about 1004.5
        // Hz, not at 1000.
        EXPECT_NEAR (cutoffs.getSample (0, 0), 1000.0f + 2000.0f / (float) n, 0.01f);
        // After a block, each filter holds the values of the block's last sample, here the
        // finished targets.
        EXPECT_EQ (rig.slot.getLowPass (0).getFrequency(), 3000.0f);
        EXPECT_EQ (rig.slot.getLowPass (1).getResonance(), 0.6f);

        // A change of at most 1 Hz applies at once.
        rig.slot.frequency = 3000.75f;
        rig.process (block);
        EXPECT_EQ (cutoffs.getSample (0, 0), 3000.75f);
    }
}

TEST (FilterSlot, ACutoffRampCarriesOnAcrossBlocksShorterThanIt)
{
    // A block that repeats the setting must not cut a running ramp short with a jump.
    for (const auto& fade : fadeCases)
    {
        const int n = fade.smootherSteps;
        Rig rig (fade.rate, FilterSlot::highPassType, true, 1000.0f, 0.0f, 64);
        rig.slot.frequency = 5000.0f;

        std::vector<float> cutoffs;
        juce::AudioBuffer<float> block (2, 64);

        // A ramp of 441 samples spans seven blocks of 64, and each block presents the same 5000 Hz
        // setting again. Collecting twice the ramp's length also shows that the cutoff then stays
        // put.
        while ((int) cutoffs.size() < 2 * n)
        {
            block.clear();
            rig.process (block);
            const auto* values = rig.slot.getFrequencyBuffer().getReadPointer (0);
            cutoffs.insert (cutoffs.end(), values, values + 64);
        }

        // An even ramp at 44.1 kHz climbs about 9.07 Hz per sample, and the 0.01 allows for
        // rounding. A jump breaks this limit, while a ramp restarted at each block would miss 5000
        // Hz at index n - 1.
        const float largestStep = 4000.0f / (float) n + 0.01f;
        float previous = 1000.0f;

        for (int i = 0; i < n; ++i)
        {
            ASSERT_GT (cutoffs[(size_t) i], previous) << fade.rate << " " << i;
            ASSERT_LE (cutoffs[(size_t) i] - previous, largestStep) << fade.rate << " " << i;
            previous = cutoffs[(size_t) i];
        }

        EXPECT_EQ (cutoffs[(size_t) n - 1], 5000.0f);
        EXPECT_EQ (cutoffs.back(), 5000.0f);
    }
}

TEST (FilterSlot, ModulationMovesTheCutoffTowardsTwentyHertzAndOnlyReducesResonance)
{
    constexpr float setting = 5000.0f, resonance = 0.8f;

    struct Case
    {
        float depth, value, expectedCutoff, expectedResonance;
    };

    // Both expectations use the factor 1 - depth * value. Depth 0.5 with value 0.5 gives 0.75, so
    // the cutoff is 20 + 4980 * 0.75 = 3755 Hz and the resonance 0.6. Only the part above 20 Hz is
    // scaled, so full modulation stops at 20 Hz.
    for (const auto& c : { Case { 0.0f, 1.0f, setting, resonance }, Case { 1.0f, 1.0f, 20.0f, 0.0f },
                           Case { 1.0f, 0.0f, setting, resonance },
                           Case { 0.5f, 0.5f, 20.0f + (setting - 20.0f) * 0.75f, resonance * 0.75f },
                           Case { 0.25f, 1.0f, 20.0f + (setting - 20.0f) * 0.75f, resonance * 0.75f },
                           Case { 0.5f, 1.0f, 20.0f + (setting - 20.0f) * 0.5f, resonance * 0.5f } })
    {
        for (const double rate : { 44100.0, 96000.0 })
        {
            Rig rig (rate, FilterSlot::lowPassType, true, setting, resonance, 4096);
            rig.frequencyDepth = rig.resonanceDepth = c.depth;
            rig.frequencyValue = rig.resonanceValue = c.value;

            // Turning the depth on moves the smoothed target 20 Hz down with a 10 ms ramp.
            juce::AudioBuffer<float> block (2, 4096);
            block.clear();
            rig.process (block);
            const int n = (int) std::floor (0.01 * rate);

            // With depth 0 there is no ramp, and with depth and value both 1 the cutoff is 20 Hz
            // from the start. In the cases checked here, the first sample must still be on its
            // way.
            if (c.depth != 0.0f && c.value != 1.0f)
            {
                EXPECT_NE (rig.slot.getFrequencyBuffer().getSample (0, 0), c.expectedCutoff);
            }

            EXPECT_FLOAT_EQ (rig.slot.getFrequencyBuffer().getSample (0, n - 1), c.expectedCutoff);

            rig.process (block);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto where = ::testing::Message() << rate << " depth " << c.depth << " value " << c.value;
                EXPECT_FLOAT_EQ (rig.slot.getFrequencyBuffer().getSample (channel, 100), c.expectedCutoff) << where;
                EXPECT_FLOAT_EQ (rig.slot.getResonanceBuffer().getSample (channel, 100), c.expectedResonance) << where;
                EXPECT_FLOAT_EQ (rig.slot.getLowPass (channel).getFrequency(), c.expectedCutoff) << where;
                EXPECT_FLOAT_EQ (rig.slot.getLowPass (channel).getResonance(), c.expectedResonance) << where;
            }
        }
    }
}

TEST (FilterSlot, EachChannelFollowsItsOwnModulationChannel)
{
    Rig rig (48000.0, FilterSlot::bandPassType, true, 4020.0f, 0.5f, 256);
    // Rig fills both channels alike, so this test passes its own buffer straight to the slot,
    // using it for cutoff and resonance at once.
    juce::AudioBuffer<float> modulation (2, 256);
    juce::FloatVectorOperations::fill (modulation.getWritePointer (0), 0.0f, 256);
    juce::FloatVectorOperations::fill (modulation.getWritePointer (1), 0.5f, 256);

    juce::AudioBuffer<float> block (2, 256);

    // Four blocks make 1024 samples, well past the 480-sample ramp at 48 kHz.
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        rig.slot.process (block, modulation, modulation, 1.0f, 1.0f);
    }

    EXPECT_FLOAT_EQ (rig.slot.getBandPass (0).getFrequency(), 4020.0f);
    // Half modulation leaves 20 + 4000 * 0.5 = 2020 Hz. It also halves the resonance to 0.25, so
    // the Q below is 0.4 + 24.6 * 0.25 = 6.55, against 12.7 on the unmodulated channel.
    EXPECT_FLOAT_EQ (rig.slot.getBandPass (1).getFrequency(), 2020.0f);
    EXPECT_FLOAT_EQ (rig.slot.getBandPass (0).getQ(), 0.4f + 24.6f * 0.5f);
    EXPECT_FLOAT_EQ (rig.slot.getBandPass (1).getQ(), 0.4f + 24.6f * 0.25f);
}

TEST (FilterSlot, TheCutoffStaysStrictlyBelowHalfTheRate)
{
    for (const auto& fade : fadeCases)
        for (const float setting : { (float) fade.rate * 0.5f, (float) fade.rate * 0.75f, 1.0e9f })
            for (const int type : { 0, 1, 2, 3 })
            {
                Rig rig (fade.rate, type, true, setting, 1.0f);
                juce::Random random (5);
                const auto output = rig.processed (noise (512, random));
                // The largest float below half the rate: about 22049.998 at 44.1 kHz. A setting of
                // exactly half the rate must therefore be lowered as well.
                const float limit = std::nextafter ((float) fade.rate * 0.5f, 0.0f);
                const auto where = ::testing::Message() << fade.rate << " setting " << setting << " type " << type;

                EXPECT_TRUE (allFinite (output)) << where;

                switch (type)
                {
                    case FilterSlot::lowPassType:
                        EXPECT_EQ (rig.slot.getLowPass (0).getFrequency(), limit) << where;
                        break;
                    case FilterSlot::bandPassType:
                        EXPECT_EQ (rig.slot.getBandPass (0).getAppliedFrequency(), limit) << where;
                        EXPECT_LT (rig.slot.getBandPass (0).getAppliedFrequency(), (float) fade.rate * 0.5f) << where;
                        break;
                    case FilterSlot::highPassType:
                        EXPECT_EQ (rig.slot.getHighPass (0).getFrequency(), limit) << where;
                        break;
                    default:
                        EXPECT_EQ (rig.slot.getComb (0).getFrequency(), limit) << where;
                        // One period at half the rate is two samples, so the comb's delay ends up
                        // at 2 even for a setting of 1e9.
                        EXPECT_EQ (rig.slot.getComb (0).getDelayLine().getTargetDelay (0), 2.0f) << where;
                        break;
                }
            }
}

TEST (FilterSlot, ValuesThatAreNotFiniteNeverReachAFilter)
{
    struct Case
    {
        const char* name;
        float frequency, resonance, frequencyDepth, resonanceDepth, modulation;
    };

    const Case cases[] = {
        { "frequency NaN", notANumber, 0.5f, 0.0f, 0.0f, 0.0f },
        { "frequency +inf", inf, 0.5f, 0.0f, 0.0f, 0.0f },
        { "frequency -inf", -inf, 0.5f, 0.0f, 0.0f, 0.0f },
        { "resonance NaN", 1000.0f, notANumber, 0.0f, 0.0f, 0.0f },
        { "resonance inf", 1000.0f, inf, 0.0f, 0.0f, 0.0f },
        { "modulation NaN", 1000.0f, 0.5f, 1.0f, 1.0f, notANumber },
        { "modulation inf", 1000.0f, 0.5f, 1.0f, 1.0f, inf },
        { "depth NaN", 1000.0f, 0.5f, notANumber, notANumber, 0.5f },
        { "depth -inf", 1000.0f, 0.5f, -inf, -inf, 0.5f },
    };

    for (const auto& c : cases)
        for (const int type : { 0, 1, 2, 3 })
        {
            Rig rig (44100.0, type, true, 1000.0f, 0.5f);
            juce::Random random (6);
            const auto where = ::testing::Message() << c.name << ", type " << type;

            // A valid block runs first, so the bad values meet filters that already hold audio and
            // a smoother that is already in use.
            EXPECT_TRUE (allFinite (rig.processed (noise (512, random)))) << where;

            rig.slot.frequency = c.frequency;
            rig.slot.resonance = c.resonance;
            rig.frequencyDepth = c.frequencyDepth;
            rig.resonanceDepth = c.resonanceDepth;
            rig.frequencyValue = rig.resonanceValue = c.modulation;

            for (int block = 0; block < 3; ++block)
                EXPECT_TRUE (allFinite (rig.processed (noise (512, random)))) << where;

            // The filters that are not selected are checked too, since a bad value stored in one
            // would only be heard after a later type change.
            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_TRUE (std::isfinite (rig.slot.getLowPass (channel).getFrequency())) << where;
                EXPECT_TRUE (std::isfinite (rig.slot.getLowPass (channel).getResonance())) << where;
                EXPECT_TRUE (std::isfinite (rig.slot.getHighPass (channel).getFrequency())) << where;
                EXPECT_TRUE (std::isfinite (rig.slot.getBandPass (channel).getAppliedFrequency())) << where;
                EXPECT_TRUE (std::isfinite (rig.slot.getBandPass (channel).getQ())) << where;
                EXPECT_TRUE (std::isfinite (rig.slot.getComb (channel).getFrequency())) << where;
                EXPECT_TRUE (std::isfinite (rig.slot.getComb (channel).getResonance())) << where;
            }

            // Valid values again: the slot recovers without a reset.
            rig.slot.frequency = 2000.0f;
            rig.slot.resonance = 0.3f;
            rig.frequencyDepth = rig.resonanceDepth = 0.0f;

            for (int block = 0; block < 3; ++block)
                EXPECT_TRUE (allFinite (rig.processed (noise (512, random)))) << where;

            // Three blocks of 512 outlast the 441-sample ramp, so the last sample must sit on the
            // setting. A NaN left in a smoother would fail here, because each step taken from NaN
            // is NaN again.
            EXPECT_EQ (rig.slot.getFrequencyBuffer().getSample (0, 511), 2000.0f) << where;
            EXPECT_EQ (rig.slot.getResonanceBuffer().getSample (1, 511), 0.3f) << where;
        }
}

TEST (FilterSlot, FullResonanceUnderFullTwentyHertzModulationStaysFiniteAndBounded)
{
    for (const double rate : { 44100.0, 192000.0 })
        for (const int type : { 0, 1, 2, 3 })
            for (const float resonanceDepth : { 0.0f, 1.0f })
            {
                Rig rig (rate, type, true, 20000.0f, 1.0f);
                juce::Random random (8);
                juce::AudioBuffer<float> lfo (2, 512);
                double phase = 0.0;
                float largest = 0.0f;

                // The integer divisions give 43 blocks at 44.1 kHz and 187 at 192 kHz, about half
                // a second each, or ten turns of the 20 Hz modulation.
                for (int block = 0; block < (int) rate / 512 / 2; ++block)
                {
                    for (int i = 0; i < 512; ++i)
                    {
                        const float value = 0.5f + 0.5f * (float) std::sin (phase);
                        lfo.setSample (0, i, value);
                        // The channels sweep in opposite directions, so one nears 20 Hz while the
                        // other nears 20 kHz.
                        lfo.setSample (1, i, 1.0f - value);
                        phase += juce::MathConstants<double>::twoPi * 20.0 / rate;
                    }

                    auto audio = noise (512, random, 1.0f);
                    rig.slot.process (audio, lfo, lfo, 1.0f, resonanceDepth);

                    ASSERT_TRUE (allFinite (audio)) << rate << " type " << type;
                    largest = std::max (largest, audio.getMagnitude (0, 512));
                }

                // The comb stays within |x| + 0.999; the others within their saturated ranges.
                const float bound = type == FilterSlot::combType ? 1.999f : 20.0f;
                EXPECT_LT (largest, bound) << rate << " type " << type << " resonance depth " << resonanceDepth;
            }
}

TEST (FilterSlot, ABlockLongerThanPreparedIsFilteredNormally)
{
    // Prepared for 128 samples but given 2048, this slot must match the larger one bit for bit,
    // including the fade-in within the first block.
    Rig small (48000.0, FilterSlot::lowPassType, true, 1500.0f, 0.7f, 128);
    Rig large (48000.0, FilterSlot::lowPassType, true, 1500.0f, 0.7f, 2048);
    juce::Random random (9);

    for (int block = 0; block < 3; ++block)
    {
        const auto input = noise (2048, random);
        const auto a = small.processed (input);
        const auto b = large.processed (input);
        EXPECT_TRUE (identical (a, b, 0, 0, 2048) && identical (a, b, 1, 0, 2048));
        // The control buffer has grown to the whole block, so there is one cutoff value for each
        // sample.
        EXPECT_EQ (small.slot.getFrequencyBuffer().getNumSamples(), 2048);
    }
}

TEST (FilterSlot, ResetClearsEveryFilterButKeepsTheFades)
{
    Rig rig (44100.0, FilterSlot::combType, true, 300.0f, 1.0f);
    juce::Random random (10);
    // The block is longer than the 440-step fade-in, so the comb is fully on. It also fills the
    // delay line: at 300 Hz a period is 147 samples, and at full resonance the echoes would ring
    // on into the silence.
    rig.processed (noise (512, random));

    rig.slot.reset();
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    const auto output = rig.processed (silence);
    // Exact zero is expected because cleared filters fed with silence have nothing left to repeat.
    EXPECT_EQ (output.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (rig.slot.getComb (0).gain.getTargetValue() == 1.0f);
}

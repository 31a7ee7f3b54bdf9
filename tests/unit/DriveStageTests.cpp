/*
 * Pins the numbers and block behaviour of the drive stage, its gain ramp and the soft clipper.
 * Formulas are checked against worked values, and seeded noise is run through whole blocks, then
 * compared either exactly with a second route through the same stage or within a tolerance with a
 * plain per-sample model. A stage carries ramps and filter memory from block to block, so some
 * tests run settling blocks before they measure, and stages that are compared must receive the
 * same sequence of prepare, setter and process calls.
 */
#include "engine/dsp/CrushEngine.h"
#include "engine/dsp/DriveStage.h"
#include "engine/dsp/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using vn::Zorch2::DriveStage;
using vn::Zorch2::GainRamp;

namespace
{
// The same seed gives the same samples, so a failure repeats. nextFloat returns 0 up to but not
// including 1, which puts the values in -1 to just below 1.
std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) length);
    for (auto& x : samples)
        x = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}
} // namespace

TEST (DriveStage, SoftClipperFollowsTanh)
{
    EXPECT_EQ (vn::Zorch2::rationalTanh (0.0f), 0.0f);
    // 31.9994 / 43.9994 is about 0.7273, while the true tanh (1) is about 0.7616. The test pins
    // the rational curve itself, so swapping in std::tanh would fail here.
    EXPECT_NEAR (vn::Zorch2::rationalTanh (1.0f), 31.9994f / 43.9994f, 1.0e-6f);
    EXPECT_NEAR (vn::Zorch2::rationalTanh (-1.0f), -0.72728f, 1.0e-5f);
    // Still rising between 2 and 4 and still short of 1, so the curve has no flat or falling part
    // that early.
    EXPECT_LT (vn::Zorch2::rationalTanh (2.0f), vn::Zorch2::rationalTanh (4.0f));
    EXPECT_LT (vn::Zorch2::rationalTanh (4.0f), 1.0f);

    // A huge input saturates instead of overflowing into NaN.
    EXPECT_EQ (vn::Zorch2::rationalTanh (1.0e30f), 1.0f);
    EXPECT_EQ (vn::Zorch2::rationalTanh (-1.0e30f), -1.0f);
}

TEST (DriveStage, NoDrivePassesTheInputWhateverTheCharacter)
{
    for (const auto character : { 0.0f, 0.5f, 1.0f })
    {
        // A new stage for each character, so no ramp or filter memory carries over from the
        // previous one.
        DriveStage stage;
        stage.prepare (48000.0, 512);
        stage.setCharacter (character);
        stage.setDrive (0.0f);

        // A ramp needs 256 samples to arrive, as the GainRamp test below shows, so 1024 samples
        // leave the gains at their resting values before anything is compared.
        auto settle = noise (1024, 1);
        stage.processConstant (settle.data(), 512);
        stage.processConstant (settle.data() + 512, 512);

        const auto input = noise (512, 2);
        auto output = input;
        // Compared for exact equality: at rest the stage may add neither rounding from a gain nor
        // a remainder from the DC blocker.
        stage.processConstant (output.data(), 512);
        EXPECT_EQ (output, input) << "character " << character;
    }
}

TEST (DriveStage, ShaperAmountRisesWithCharacterAndDrive)
{
    struct Case
    {
        float drive, character, amount;
    };

    // The amount is character^0.85 * (0.8 * drive^0.8 + 0.2), with both inputs limited to 0..1.
    // Drive 0 therefore still leaves 0.2 at full character, 0.5^0.85 gives 0.5548 at full drive,
    // and drive 2 with character -1 counts as 1 and 0, which gives 0.
    for (const auto& c : { Case { 1.0f, 1.0f, 1.0f }, Case { 1.0f, 0.0f, 0.0f },
                           Case { 1.0f, 0.5f, 0.554785f }, // character sets the curve, drive scales it
                           Case { 0.0f, 1.0f, 0.2f }, Case { 0.5f, 1.0f, 0.659471f }, Case { 2.0f, -1.0f, 0.0f } })
        EXPECT_NEAR (DriveStage::computeShaperAmount (c.drive, c.character), c.amount, 1.0e-5f)
            << c.drive << " " << c.character;

    DriveStage stage;
    stage.prepare (48000.0, 64);
    stage.setCharacter (1.0f);
    stage.setDrive (1.0f);
    // The setters move the target at once, but the amount in use only moves while blocks are
    // processed, and none has been yet.
    EXPECT_FLOAT_EQ (stage.getShaperTarget(), 1.0f);
    EXPECT_FLOAT_EQ (stage.getShaperAmount(), 0.0f) << "a new amount ramps";
}

TEST (DriveStage, ShaperCoefficients)
{
    // The positive side is steeper than the negative one, so the shaper is asymmetric. The limit
    // of 12 acts on the positive slope only at this end of the range.
    const auto full = DriveStage::computeShaperCoefficients (1.0f);
    EXPECT_NEAR (full.boostTarget, 10.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (full.slopePositive, 12.0f); // 12.2, limited
    EXPECT_FLOAT_EQ (full.slopeNegative, 7.8f);
    // Dividing by 1 - exp (-k) makes the curve 1 - exp (-k * |u|) reach exactly 1 at |u| = 1,
    // whatever the slope k is.
    EXPECT_NEAR (full.normaliserPositive, 1.0f / (1.0f - std::exp (-12.0f)), 1.0e-6f);
    EXPECT_NEAR (full.normaliserNegative, 1.0f / (1.0f - std::exp (-7.8f)), 1.0e-6f);

    const auto none = DriveStage::computeShaperCoefficients (0.0f);
    EXPECT_FLOAT_EQ (none.boostTarget, 1.0f);
    // The slope does not fall to 0 with the amount. At 0.2 the range is 1 - exp (-0.2), about
    // 0.181, so its reciprocal, the normaliser, stays finite.
    EXPECT_FLOAT_EQ (none.slopePositive, 0.2f);
    EXPECT_FLOAT_EQ (none.slopeNegative, 0.2f);
    EXPECT_NEAR (none.rangePositive, 1.0f - std::exp (-0.2f), 1.0e-6f);
}

TEST (DriveStage, FullDriveWithoutCharacterIsOnlyTheClippedPreGainedSignal)
{
    DriveStage stage;
    stage.prepare (48000.0, 512);
    // Character 0 makes the shaper amount 0 at any drive, which leaves only the clipper and the DC
    // blocker in the path.
    stage.setCharacter (0.0f);
    stage.setDrive (1.0f);

    // Settling with silence brings the gains to their targets and keeps the blocker's memory at
    // zero. Noise here would leave a tail that the recursion below, which starts from zero, does
    // not have.
    auto settle = std::vector<float> (1024, 0.0f);
    stage.processConstant (settle.data(), 512);
    stage.processConstant (settle.data() + 512, 512);

    const auto input = noise (512, 3);
    auto output = input;
    stage.processConstant (output.data(), 512);

    // Pre-gain 16, two clipper passes, the DC blocker (3 Hz at 48 kHz), no dry signal.
    const auto r = (float) std::exp (-juce::MathConstants<double>::twoPi * 3.0 / 48000.0);
    float previousInput = 0.0f, previousOutput = 0.0f;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto s = vn::Zorch2::rationalTanh (vn::Zorch2::rationalTanh (16.0f * input[i]));
        // One-pole DC blocker: a constant s cancels in the difference, and what is left shrinks by
        // r, about 0.9996, per sample.
        const auto y = s - previousInput + r * previousOutput;
        previousInput = s;
        previousOutput = y;
        // Each output feeds the next one, so the first mismatch ends the test instead of being
        // repeated for the rest of the block.
        ASSERT_NEAR (output[i], y, 1.0e-5f) << i;
    }
}

TEST (DriveStage, GainRampCoversItsShareOfTheWayInAShortBlock)
{
    juce::AudioBuffer<float> ones (1, 512);

    GainRamp ramp;
    ones.clear();
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 64);
    // The ramp starts at 1 and covers its whole way in 256 samples. A block of 64 covers a quarter
    // of it, 1 to 0.75, and the next block would go on from there. The first sample still gets the
    // old gain, and the last one is a step short of 0.75.
    GainRamp::apply (ramp, 0.0f, ones, 64);
    EXPECT_FLOAT_EQ (ramp.current, 0.75f);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (ones.getSample (0, i), 1.0f - 0.25f * (float) i / 64.0f, 1.0e-6f);

    GainRamp longBlock;
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 512);
    // A block longer than 256 samples finishes the ramp inside itself: halfway at sample 128
    // (0.75), then exactly 0.5 from sample 256 on, with no rounding left over.
    GainRamp::apply (longBlock, 0.5f, ones, 512);
    EXPECT_FLOAT_EQ (longBlock.current, 0.5f);
    EXPECT_NEAR (ones.getSample (0, 128), 0.75f, 1.0e-6f);
    for (int i = 256; i < 512; ++i)
        EXPECT_EQ (ones.getSample (0, i), 0.5f);
}

TEST (DriveStage, ScratchIsPreparedForTheLargestOversamplingFactor)
{
    DriveStage stage;
    stage.prepare (48000.0, 512);
    EXPECT_EQ (stage.getScratchCapacity(), 512 * 8);

    std::vector<float> block (512 * 8, 0.1f);
    // The block is eight times the prepared length. If the capacity is unchanged afterwards, the
    // scratch did not have to grow during processing.
    stage.processConstant (block.data(), 512 * 8);
    EXPECT_EQ (stage.getScratchCapacity(), 512 * 8) << "an x8 block fits";
}

TEST (DriveStage, ModulationScalesTheDrivePerSample)
{
    vn::Zorch2::CrushEngine engine;
    engine.prepare (48000.0, 64, 0);
    engine.drive = 0.8f;
    engine.driveModDepth = 0.5f;

    // The audio is twice as long as the LFO, so each LFO value covers two audio samples.
    juce::AudioBuffer<float> audio (2, 128), lfo (2, 64);
    audio.clear();
    for (int i = 0; i < 64; ++i)
    {
        lfo.setSample (0, i, 1.0f);
        lfo.setSample (1, i, 0.0f);
    }

    engine.prepareBlock (64);
    engine.processDrive (audio, lfo.getArrayOfReadPointers(), 2);

    // The drive is 0.8 * (1 - 0.5 * lfo): 0.4 where the LFO is 1 and 0.8 where it is 0. Each
    // channel follows its own LFO channel.
    EXPECT_FLOAT_EQ (engine.driveStages[0].getDrive(), 0.4f) << "an LFO at 1 halves the drive";
    EXPECT_FLOAT_EQ (engine.driveStages[1].getDrive(), 0.8f);
}

TEST (DriveStage, ModulatedChannelsTogetherMatchOneAtATime)
{
    for (const auto factor : { 1, 2, 8 })
    {
        // Four stages, because processing changes a stage's ramps and filter memory: the pair and
        // the single runs each need their own.
        DriveStage pairLeft, pairRight, singleLeft, singleRight;
        for (auto* stage : { &pairLeft, &pairRight, &singleLeft, &singleRight })
        {
            stage->prepare (48000.0, 100);
            stage->setCharacter (0.7f);
        }

        auto left = noise (100 * factor, 4), right = noise (100 * factor, 5);
        auto expectedLeft = left, expectedRight = right;
        // One drive value per host sample. The audio holds factor samples for each of them, so its
        // buffers are factor times as long.
        std::vector<float> drivesLeft (100), drivesRight (100);
        for (int i = 0; i < 100; ++i)
        {
            drivesLeft[(size_t) i] = 0.5f + 0.4f * std::sin (0.1f * (float) i);
            drivesRight[(size_t) i] = i < 50 ? 0.0f : 0.9f; // the shaper rests, then works
        }

        float* channels[] = { left.data(), right.data() };
        const float* drives[] = { drivesLeft.data(), drivesRight.data() };
        DriveStage::processModulatedPair (pairLeft, pairRight, channels, drives, 100, factor);
        singleLeft.processModulated (expectedLeft.data(), drivesLeft.data(), 100, factor);
        singleRight.processModulated (expectedRight.data(), drivesRight.data(), 100, factor);

        // Equality is exact, not approximate: the paired route has to do the same arithmetic in
        // the same order as the single one.
        EXPECT_EQ (left, expectedLeft) << factor;
        EXPECT_EQ (right, expectedRight) << factor;
        // After a modulated block the stage reports the last drive value it was given.
        EXPECT_FLOAT_EQ (pairRight.getDrive(), 0.9f);
    }
}

// The pair remembers that its stages settled and then skips every check: whatever changes in
// between (drive, character, block length, a modulated block, reset, preparation, a block of
// one channel alone) must bring the checks back, so that it stays the same as one at a time.
TEST (DriveStage, ConstantChannelsTogetherMatchOneAtATimeThroughEveryChange)
{
    // What happens to the stages before the constant blocks of a step.
    enum class Event
    {
        none,
        modulatedBlock,
        reset,
        prepareAt96k,
        leftAloneFirst
    };

    struct Step
    {
        const char* name;
        float driveLeft, driveRight, character;
        int blockLength;
        Event event;
        float characterRight = -1.0f; // below 0: the same as the left
    };

    // The order matters: the stages live through the whole table, so each row starts from the
    // state the previous one left. Moving a row changes which transition it tests.
    const Step steps[] = {
        { "driven, shaper on", 0.7f, 0.7f, 0.6f, 16, Event::none },
        { "drive off, shaper still on", 0.0f, 0.0f, 0.6f, 16, Event::none },
        { "drive and shaper off", 0.0f, 0.0f, 0.0f, 16, Event::none },
        { "drive back", 0.5f, 0.5f, 0.0f, 16, Event::none },
        { "channels apart without shaper", 0.5f, 0.2f, 0.0f, 16, Event::none },
        { "character back", 0.5f, 0.5f, 0.9f, 16, Event::none },
        { "channels apart", 0.5f, 0.2f, 0.9f, 16, Event::none },
        { "longer blocks", 0.5f, 0.2f, 0.9f, 64, Event::none },
        { "blocks ending off the vector width", 0.5f, 0.2f, 0.9f, 13, Event::none },
        { "single samples", 0.5f, 0.2f, 0.9f, 1, Event::none },
        { "after a modulated block", 0.5f, 0.2f, 0.9f, 16, Event::modulatedBlock },
        { "after a reset", 0.5f, 0.2f, 0.9f, 16, Event::reset },
        { "prepared again", 0.3f, 0.3f, 0.4f, 16, Event::prepareAt96k },
        { "left alone first", 0.8f, 0.8f, 0.4f, 16, Event::leftAloneFirst },
        { "a change only on the right", 0.8f, 0.6f, 0.4f, 16, Event::none },
        { "shaper only on the left", 0.8f, 0.6f, 0.4f, 16, Event::none, 0.0f },
        { "shaper only on the right", 0.0f, 0.6f, 0.0f, 16, Event::none, 0.7f },
    };

    DriveStage pairLeft, pairRight, singleLeft, singleRight;
    const auto stages = { &pairLeft, &pairRight, &singleLeft, &singleRight };

    for (auto* stage : stages)
        stage->prepare (48000.0, 64);

    int seed = 20;

    for (const auto& step : steps)
    {
        for (auto* stage : stages)
        {
            if (step.event == Event::reset)
                stage->reset();

            // The later rows keep running at 96 kHz, since nothing prepares the stages at 48 kHz
            // again.
            if (step.event == Event::prepareAt96k)
                stage->prepare (96000.0, 64);

            const auto isRight = stage == &pairRight || stage == &singleRight;
            stage->setCharacter (isRight && step.characterRight >= 0.0f ? step.characterRight : step.character);
        }

        auto left = noise (4096, ++seed), right = noise (4096, ++seed);
        auto expectedLeft = left, expectedRight = right;
        auto start = 0;

        if (step.event == Event::modulatedBlock)
        {
            // Rising to the drive the constant blocks keep: the ramps are left on their way.
            std::vector<float> drivesLeft (16), drivesRight (16);
            for (int i = 0; i < 16; ++i)
            {
                // The last value is 15/15 of the step's drive, so the setDrive calls that follow
                // set a drive the stages already have.
                drivesLeft[(size_t) i] = step.driveLeft * (float) i / 15.0f;
                drivesRight[(size_t) i] = step.driveRight * (float) i / 15.0f;
            }

            float* channels[] = { left.data(), right.data() };
            const float* driveChannels[] = { drivesLeft.data(), drivesRight.data() };
            DriveStage::processModulatedPair (pairLeft, pairRight, channels, driveChannels, 16, 1);
            singleLeft.processModulated (expectedLeft.data(), drivesLeft.data(), 16, 1);
            singleRight.processModulated (expectedRight.data(), drivesRight.data(), 16, 1);
            start = 16;
        }

        // The left drive is set before the right one, so that in the left-alone case only the left
        // stage has changed when its extra blocks run.
        pairLeft.setDrive (step.driveLeft);
        singleLeft.setDrive (step.driveLeft);

        if (step.event == Event::leftAloneFirst)
        {
            // 20 blocks of 16 samples, longer than a ramp of 256, so the left stage can settle on
            // its own while the right one has seen nothing new. The right buffers are skipped in
            // both copies, so they still compare equal.
            for (; start < 320; start += step.blockLength)
            {
                pairLeft.processConstant (left.data() + start, step.blockLength);
                singleLeft.processConstant (expectedLeft.data() + start, step.blockLength);
            }
        }

        pairRight.setDrive (step.driveRight);
        singleRight.setDrive (step.driveRight);

        // A remainder shorter than a block stays unprocessed on both sides: blocks of 13 end at
        // 4095 and leave one sample.
        for (; start + step.blockLength <= (int) left.size(); start += step.blockLength)
        {
            float* channels[] = { left.data() + start, right.data() + start };
            DriveStage::processConstantPair (pairLeft, pairRight, channels, step.blockLength);
            singleLeft.processConstant (expectedLeft.data() + start, step.blockLength);
            singleRight.processConstant (expectedRight.data() + start, step.blockLength);
        }

        // A mismatch stops the whole test, because the later steps would start from stages that
        // already differ.
        ASSERT_EQ (left, expectedLeft) << step.name;
        ASSERT_EQ (right, expectedRight) << step.name;
    }
}

namespace
{
/** The modulated drive of one channel written out sample by sample, the plain way. */
class ModulatedDriveReference
{
public:
    explicit ModulatedDriveReference (float characterToUse)
        : characterCurve (std::pow (juce::jlimit (0.0f, 1.0f, characterToUse), 0.85f))
    {}

    // Works in place on drives.size() * factor samples. The gains and the blocker's memory are
    // members, so they carry on from sample to sample.
    void process (float* samples, const std::vector<float>& drives, int factor)
    {
        for (size_t i = 0; i < drives.size(); ++i)
        {
            const auto d = drives[i];
            const auto amount = juce::jlimit (
                0.0f, 1.0f, characterCurve * (0.8f * std::pow (juce::jlimit (0.0f, 1.0f, d), 0.8f) + 0.2f));
            // 2^(4d): a gain of 1 at drive 0, 4 at 0.5 and 16 at full drive.
            const auto preTarget = std::exp2 (4.0f * d);

            // The amount and the targets hold for all samples of one host sample, while the gains
            // move on with each of them.
            for (int j = 0; j < factor; ++j)
            {
                auto& x = samples[i * (size_t) factor + (size_t) j];
                auto s = step (pre, preTarget) * x;
                s = vn::Zorch2::rationalTanh (vn::Zorch2::rationalTanh (vn::Zorch2::rationalTanh (s)));

                // While the shaper rests, boost and mix are not stepped. They keep their values
                // and go on from there when it returns.
                if (amount >= std::numeric_limits<float>::min())
                {
                    const auto c = DriveStage::computeShaperCoefficients (amount);
                    const auto u = s * step (boost, c.boostTarget);
                    const auto negative = u < 0.0f;
                    const auto k = negative ? c.slopeNegative : c.slopePositive;
                    const auto n = negative ? c.normaliserNegative : c.normaliserPositive;
                    // The exponential works on |u|, and the sign comes back through the
                    // normaliser, so both sides reach at most 1 in size while |u| is at most 1.
                    const auto w = (negative ? -n : n) * (1.0f - std::exp (-k * std::abs (u)));
                    const auto m = step (mix, 0.625f);
                    // Fades the shaper in over the first tenth of the amount: 0.05 gives half
                    // clipped and half shaped signal, and from 0.1 on the shaped signal replaces
                    // the clipped one.
                    s += juce::jlimit (0.0f, 1.0f, amount / 0.1f) * (m * w - s);
                }

                s = s * step (out, 1.0f) * step (wet, d);
                const auto y = s - previousInput + blocker * previousOutput;
                previousInput = s;
                previousOutput = y;
                // x on the right is still the input, so the dry part goes around the DC blocker.
                x = y + x * step (dry, 1.0f - d);
            }
        }
    }

private:
    // Moves by 1/256 of the remaining distance, so the approach slows down, unlike GainRamp's
    // straight line: from 1 towards 0 the first step gives 0.9961. Within 1e-5 it lands on the
    // target, since it would otherwise only creep closer.
    static float step (float& current, float target)
    {
        const auto distance = target - current;
        current = std::abs (distance) < 1.0e-5f ? target : current + distance / 256.0f;
        return current;
    }

    float characterCurve;
    // These must match a freshly prepared stage, or the comparison fails from the first samples
    // on. Even at drive 0 the wet gain starts at 1 and has to fade.
    float pre = 1.0f, boost = 1.0f, mix = 1.0f, out = 1.0f, wet = 1.0f, dry = 1.0f;
    float previousInput = 0.0f, previousOutput = 0.0f;
    const float blocker = (float) std::exp (-juce::MathConstants<double>::twoPi * 3.0 / 48000.0);
};
} // namespace

TEST (DriveStage, ModulatedPathFollowsThePlainSampleBySampleRule)
{
    struct Case
    {
        int factor;
        float character;
    };

    // Character 0 keeps the shaper out for the whole run; the other rows switch it in when the
    // right channel's drive leaves 0.
    for (const auto& c : { Case { 1, 0.6f }, Case { 2, 0.0f }, Case { 4, 1.0f }, Case { 8, 0.6f } })
    {
        DriveStage left, right;
        ModulatedDriveReference leftReference (c.character), rightReference (c.character);

        for (auto* stage : { &left, &right })
        {
            stage->prepare (48000.0, 1000);
            stage->setCharacter (c.character);
        }

        constexpr int numHostSamples = 1000;
        std::vector<float> leftDrives (numHostSamples), rightDrives (numHostSamples);
        for (int i = 0; i < numHostSamples; ++i)
        {
            leftDrives[(size_t) i] = 0.5f + 0.45f * std::sin (0.013f * (float) i);
            rightDrives[(size_t) i] =
                i < 300 ? 0.0f : 0.9f * std::abs (std::sin (0.004f * (float) i)); // rests, then works
        }

        auto leftSamples = noise (numHostSamples * c.factor, 8), rightSamples = noise (numHostSamples * c.factor, 9);
        auto leftExpected = leftSamples, rightExpected = rightSamples;

        float* channels[] = { leftSamples.data(), rightSamples.data() };
        const float* drives[] = { leftDrives.data(), rightDrives.data() };

        // In uneven blocks, as a host delivers them.
        for (int start = 0; start < numHostSamples;)
        {
            const auto length = juce::jmin (start % 3 == 0 ? 333 : 64, numHostSamples - start);
            // The audio pointers advance by factor samples per host sample, the drive pointers by
            // one.
            float* blockChannels[] = { channels[0] + start * c.factor, channels[1] + start * c.factor };
            const float* blockDrives[] = { drives[0] + start, drives[1] + start };
            DriveStage::processModulatedPair (left, right, blockChannels, blockDrives, length, c.factor);
            start += length;
        }

        // The reference runs the whole length in one go, so any state the stages lose at a block
        // border shows up as a difference.
        leftReference.process (leftExpected.data(), leftDrives, c.factor);
        rightReference.process (rightExpected.data(), rightDrives, c.factor);

        for (size_t i = 0; i < leftSamples.size(); ++i)
        {
            ASSERT_NEAR (leftSamples[i], leftExpected[i], 2.0e-5f) << "factor " << c.factor << ", sample " << i;
            ASSERT_NEAR (rightSamples[i], rightExpected[i], 2.0e-5f) << "factor " << c.factor << ", sample " << i;
        }
    }
}

/*
 * Checks that processBlock() makes no heap call on the calling thread and that its output stays
 * finite and bounded. A helper renders randomised blocks and opens a counting scope around the
 * callback alone, so that moving parameters and filling buffers is not charged to the processor.
 * It keeps the first block's count apart from the later ones, which tells first-use setup from
 * steady traffic. Expecting zero proves something only if the counter works, so one test makes
 * known allocations and expects to see them. The last test compares buffers of three and four
 * channels with a stereo one.
 */
#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Hands out whatever the render loop last wrote to info. There is no lock: the loop writes between
// callbacks, on the thread that then calls processBlock().
class MovingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

struct RunResult
{
    // Of the first block only the allocations are kept; the later figures are sums over all blocks
    // after it.
    long firstBlockAllocations = 0;
    long laterAllocations = 0;
    long laterDeallocations = 0;
};

/** Renders many blocks of varying length with every parameter but the oversampling choice
    moved before each block, counting the heap traffic inside the audio callback.
*/
RunResult renderAutomated (int oversamplingChoice, int maximumBlockSize, int numBlocks)
{
    vn::test::ProcessorHarness harness;
    auto& processor = harness.processor;
    MovingPlayHead playHead;
    processor.setPlayHead (&playHead);
    // Set before prepare() and left alone afterwards: the loop below skips this parameter.
    harness.set ("oversampling", (float) oversamplingChoice);
    harness.prepare (maximumBlockSize);

    // A fixed seed for each choice, 1234 for choice 0 and 1237 for choice 3, makes a failing block
    // reproducible.
    juce::Random random (1234 + oversamplingChoice);
    juce::AudioBuffer<float> storage (2, maximumBlockSize);
    juce::int64 time = 0;
    RunResult result;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (withId->getParameterID() != "oversampling")
                    parameter->setValueNotifyingHost (random.nextFloat());

        // Every third block runs the unmodulated paths, the first one among them.
        if (block % 3 == 0)
            for (const auto* id : { "driveModDepth", "crushModDepth", "downsampModDepth" })
                harness.set (id, 0.0f);

        // Blocks 0, 7, 14 and so on have the full length; the others have 1 to maximumBlockSize
        // samples, never 0.
        const auto length = block % 7 == 0 ? maximumBlockSize : 1 + random.nextInt (maximumBlockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                storage.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        // One NaN in the first sample of blocks 0, 97, 194 and so on. The output check below then
        // fails if it comes through the processor.
        if (block % 97 == 0)
            storage.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());

        // The transport plays on, now and then relocating.
        time = block % 50 == 0 ? random.nextInt (1 << 20) : time + length;
        playHead.info.setTimeInSamples (time);
        // Stopped on blocks 0, 13, 26 and so on, though the position still moves. The tempo runs
        // from 90 to 149 and starts again every 60 blocks.
        playHead.info.setIsPlaying (block % 13 != 0);
        playHead.info.setBpm (90.0 + block % 60);

        // The buffer refers to the storage's memory, so a shorter block needs no reallocation, and
        // the processed samples land in the storage.
        float* channels[] = { storage.getWritePointer (0), storage.getWritePointer (1) };
        juce::AudioBuffer<float> buffer (channels, 2, length);
        juce::MidiBuffer midi;

        {
            const vn::test::ScopedAllocationCounter count;
            processor.processBlock (buffer, midi);

            // The counts are read while the scope is still open, before anything else can add to
            // them.
            if (block == 0)
            {
                result.firstBlockAllocations = count.getCount();
            }
            else
            {
                result.laterAllocations += count.getCount();
                result.laterDeallocations += count.getFrees();
            }
        }

        // Runs after the scope has closed, as reporting a failure may itself allocate. ADD_FAILURE
        // is used because gtest's fatal assertions need a function returning void.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)) || std::abs (buffer.getSample (channel, i)) > 4.0f)
                    ADD_FAILURE() << "unsafe output at block " << block;
    }

    return result;
}
} // namespace

TEST (RealtimeSafety, CountingSeesAllocations)
{
    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    const vn::test::ScopedAllocationCounter count;
    // At least two allocations: the vector object and its storage for 100 floats. The reset
    // releases both. A library build that allocates more still passes.
    auto pointer = std::make_unique<std::vector<float>> (100);
    EXPECT_GE (count.getCount(), 2);
    pointer.reset();
    EXPECT_GE (count.getFrees(), 2);
}

TEST (RealtimeSafety, NoHeapTrafficWhileProcessingAnyOversamplingChoice)
{
    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    for (const auto choice : { 0, 1, 2, 3 })
    {
        const auto result = renderAutomated (choice, 512, 1200);

        EXPECT_EQ (result.laterAllocations, 0) << "oversampling choice " << choice;
        EXPECT_EQ (result.laterDeallocations, 0) << "oversampling choice " << choice;
        EXPECT_EQ (result.firstBlockAllocations, 0) << "oversampling choice " << choice;
    }
}

TEST (RealtimeSafety, AHostBufferWiderThanStereoCausesNoHeapTrafficAndTheSameStereoOutput)
{
    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    // Some hosts hand over more channels than the layout has; only the first two are ours,
    // and they come out as from a stereo buffer.
    const auto fill = [] (juce::AudioBuffer<float>& buffer, int block) {
        // The phase runs on across blocks: sample 0 of block 1 follows sample 255 of block 0. The
        // offset for each channel makes the channels differ, so that swapped or mixed channels
        // would show in the comparison.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.01f * (float) (block * 256 + i) + (float) channel));
    };

    for (const auto channels : { 3, 4 })
    {
        vn::test::ProcessorHarness wide, stereo;
        wide.prepare (256);
        stereo.prepare (256);
        juce::AudioBuffer<float> wideBuffer (channels, 256), stereoBuffer (2, 256);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            // Processing overwrites the buffers, so both are filled again with the same signal
            // before each block.
            fill (wideBuffer, block);
            fill (stereoBuffer, block);
            stereo.processor.processBlock (stereoBuffer, midi);

            {
                const vn::test::ScopedAllocationCounter count;
                wide.processor.processBlock (wideBuffer, midi);
                EXPECT_EQ (count.getCount(), 0) << channels << " channels, block " << block;
                EXPECT_EQ (count.getFrees(), 0) << channels << " channels, block " << block;
            }

            // Compares exactly, without a tolerance, and stops the test at the first differing
            // sample.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (wideBuffer.getSample (channel, i), stereoBuffer.getSample (channel, i))
                        << channels << " channels, block " << block << ", channel " << channel << ", sample " << i;
        }
    }
}

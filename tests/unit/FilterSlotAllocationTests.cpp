#include "engine/dsp/FilterSlot.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Allocations made by the calling thread while running function. */
template <typename Function>
long allocationsDuring (Function&& function)
{
    const vn::test::ScopedAllocationCounter counter;
    function();
    return counter.getCount();
}
} // namespace

TEST (FilterSlotAllocation, SteadyStateProcessingDoesNotAllocate)
{
    if (! vn::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    // The counter itself works.
    EXPECT_GT (allocationsDuring ([] {
                   void* volatile probe = std::malloc (16);
                   std::free (probe);
               }),
               0);

    vn::Zorch2::FilterSlot slot;
    slot.frequency = 1200.0f;
    slot.resonance = 0.7f;
    slot.type = vn::Zorch2::FilterSlot::lowPassType;
    slot.prepare (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 1024), lfo (2, 1024); // the test's own buffers never grow
    juce::Random random (11);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            lfo.setSample (c, i, random.nextFloat());

    auto run = [&] (int numSamples, float depth) {
        audio.setSize (2, numSamples, false, false, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, random.nextFloat() - 0.5f);

        slot.process (audio, lfo, lfo, depth, depth);
    };

    const auto allocations = allocationsDuring ([&] {
        for (int block = 0; block < 64; ++block)
        {
            // Type changes, on/off, cutoff jumps, modulation and shorter blocks.
            slot.type = (block / 8) % 4;
            slot.active = block % 16 != 15;
            slot.frequency = block % 3 == 0 ? 300.0f : 9000.0f;
            run (block % 5 == 0 ? 100 : 512, block % 2 == 0 ? 0.0f : 0.8f);
        }
    });

    EXPECT_EQ (allocations, 0);

    // A block longer than any before grows the scratch buffers once.
    EXPECT_GT (allocationsDuring ([&] { run (1024, 0.5f); }), 0);
    EXPECT_EQ (allocationsDuring ([&] { run (1024, 0.5f); }), 0);
}

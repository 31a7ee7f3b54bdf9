// Counts heap allocations made by the calling thread, to show that the audio path allocates
// nothing once prepared. On glibc the test program's own malloc, calloc and realloc come
// first in symbol lookup, so they see every allocation (operator new included) and pass it
// on to the C library's allocator.

#include "engine/dsp/FilterSlot.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__)
# define ZORCH2_COUNTS_ALLOCATIONS 1

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

extern "C" {
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
}
#endif

namespace
{
/** Allocations made by the calling thread while running function. */
template <typename Function>
int allocationsDuring (Function&& function)
{
#if ZORCH2_COUNTS_ALLOCATIONS
    allocationCount = 0;
    countingAllocations = true;
    function();
    countingAllocations = false;
    return allocationCount;
#else
    function();
    return 0;
#endif
}
} // namespace

TEST (FilterSlotAllocation, SteadyStateProcessingDoesNotAllocate)
{
#if ! ZORCH2_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc";
#endif

    // The counter itself works.
    EXPECT_GT (allocationsDuring ([] { std::free (std::malloc (16)); }), 0);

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

    const int allocations = allocationsDuring ([&] {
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

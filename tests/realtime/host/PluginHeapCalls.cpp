// Charges each heap call made on an audio thread to the library that made it. The calls come from
// the test programs' heap functions (HeapFunctions), which this program exports, so that the
// plug-in's library binds to them.
#include "PluginHeapCalls.h"

#include "CallAttribution.h"
#include "HeapFunctions.h"

#include <atomic>
#include <cstddef>

namespace vn::test::PluginHeapCalls
{
namespace
{
    std::atomic<long> allocations { 0 }, frees { 0 }, unattributed { 0 };

    // The stacks of the first calls counted, kept for the failure message.
    constexpr int maxRecorded = 256;
    CallAttribution::Stack recordedStacks[maxRecorded];
    bool recordedUnattributed[maxRecorded];
    std::atomic<int> numRecorded { 0 };

    void record (const CallAttribution::Stack& stack, bool isUnattributed) noexcept
    {
        const auto slot = numRecorded.fetch_add (1);

        if (slot < maxRecorded)
        {
            recordedStacks[slot] = stack;
            recordedUnattributed[slot] = isUnattributed;
        }
    }

    void noteCall (HeapFunctions::Call call, std::size_t, const void* caller) noexcept
    {
        CallAttribution::charge (
            caller,
            [&] (const CallAttribution::Stack& stack) {
            (call == HeapFunctions::Call::allocation ? allocations : frees).fetch_add (1);
            record (stack, false);
            },
            [] (const CallAttribution::Stack& stack) {
            unattributed.fetch_add (1);
            record (stack, true);
        });
    }
} // namespace

bool isAvailable() noexcept { return HeapFunctions::areReplaced(); }

void watch()
{
    [[maybe_unused]] static const bool isObserving = [] {
        HeapFunctions::addObserver (noteCall);
        return true;
    }();
}

void recordFromNowOn() noexcept { numRecorded = 0; }

Counts getTotals() noexcept { return { allocations.load(), frees.load(), unattributed.load() }; }

juce::StringArray describeFirstCalls()
{
    juce::StringArray stacks;

    for (int slot = 0; slot < juce::jmin (maxRecorded, numRecorded.load()); ++slot)
    {
        juce::StringArray frames (recordedUnattributed[slot] ? "nobody's:" : "the plug-in's:");
        const auto& stack = recordedStacks[slot];

        for (int i = 0; i < stack.depth; ++i)
            frames.add ("  " + CallAttribution::describeFrame (stack.frames[i]));

        stacks.addIfNotAlreadyThere (frames.joinIntoString ("\n"));
    }

    return stacks;
}

} // namespace vn::test::PluginHeapCalls

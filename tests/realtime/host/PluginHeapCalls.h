#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Counts the heap calls a loaded plug-in library makes on the audio thread.

    The test host's executable exports the test programs' heap functions (HeapFunctions), so the
    plug-in's library binds to them. A call counts when it is made on a thread marked as an audio
    thread (CallAttribution::ScopedAudioThread) and CallAttribution charges it to the plug-in, or
    to nobody (unattributed: it may be the plug-in's).
*/
namespace PluginHeapCalls
{
    /** False in sanitizer builds, whose allocator cannot be replaced: nothing is counted. */
    bool isAvailable() noexcept;

    /** Starts counting (call after CallAttribution::watchLibrariesIn). */
    void watch();

    struct Counts
    {
        long allocations = 0, frees = 0, unattributed = 0;
    };

    /** What the watched libraries did on audio threads since the program started, and the calls
        there that nobody could be charged with.
    */
    Counts getTotals() noexcept;

    /** Forgets the calls recorded so far (call on the audio thread or while none runs). */
    void recordFromNowOn() noexcept;

    /** The distinct call stacks (as text) of the first calls counted since recordFromNowOn(), the
        plug-in's and the unattributed ones, for failure messages.
    */
    juce::StringArray describeFirstCalls();
} // namespace PluginHeapCalls

} // namespace vn::test

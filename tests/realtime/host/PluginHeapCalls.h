#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Counts the heap calls a loaded plug-in library makes on the audio thread.

    The test host's executable exports the test programs' heap functions (HeapFunctions), so the
    plug-in's library binds to them. A call counts when it is made on a thread marked as an audio
    thread and its caller lies in a watched plug-in library. A call whose immediate caller lies in
    another shared library (libstdc++'s out-of-line string and locale code, libc's strdup or
    fopen, the dynamic linker...) is charged to the first caller up the stack that lies in the
    plug-in or in the host executable: the plug-in pays for what it asks a runtime library to do
    for it, the host for what its own code asks. A call whose stack reaches neither is counted
    as unattributed: it may be the plug-in's.
*/
namespace PluginHeapCalls
{
    /** False in sanitizer builds, whose allocator cannot be replaced: nothing is counted. */
    bool isAvailable() noexcept;

    /** Looks up the code of every loaded library below the bundle folder and of the host
        executable (call after loading, while no audio thread runs).
    */
    void watchLibrariesIn (const juce::File& bundle);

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

    /** Marks the calling thread as an audio thread while it exists. */
    struct ScopedAudioThread
    {
        ScopedAudioThread() noexcept;
        ~ScopedAudioThread();
    };
} // namespace PluginHeapCalls

} // namespace vn::test

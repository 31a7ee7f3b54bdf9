#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Counts the blocking calls (BlockingFunctions: mutex and read-write locks, condition variable,
    semaphore and futex waits) a loaded plug-in library makes on the audio thread.

    A call counts when it is made on a thread marked as an audio thread
    (CallAttribution::ScopedAudioThread) and CallAttribution charges it to the plug-in, or to
    nobody (unattributed: it may be the plug-in's). JUCE's own per-block callback lock and its
    parameter listener locks are allowed by name and counted apart (see PluginBlockingCalls.cpp).
    Try-locks, which never block, are not counted.
*/
namespace PluginBlockingCalls
{
    /** False in sanitizer builds, whose runtime intercepts the blocking functions: nothing is counted. */
    bool isAvailable() noexcept;

    /** Starts counting and finds the code of the allowed locks' takers in the plug-in (call after
        CallAttribution::watchLibrariesIn, while no audio thread runs).
    */
    void watch();

    /** Whether the mutex (the address of a pthread_mutex_t, which is also its futex word) is one
        of JUCE's locks allowed by name, as an audio thread has locked it. A signal handler may ask.
    */
    bool isAllowedLock (const void* mutex) noexcept;

    struct Counts
    {
        /** The plug-in's blocking calls, JUCE's allowed locks aside. */
        long blocking = 0;

        /** JUCE's locks allowed by name. */
        long allowed = 0;

        /** Calls that nobody could be charged with. */
        long unattributed = 0;

        /** The calls made between two readings of the totals. */
        Counts operator- (const Counts& earlier) const noexcept
        {
            return { blocking - earlier.blocking, allowed - earlier.allowed, unattributed - earlier.unattributed };
        }
    };

    /** The calls on audio threads since the program started. */
    Counts getTotals() noexcept;

    /** Forgets the call sites recorded so far (call while no audio thread runs). */
    void recordFromNowOn() noexcept;

    /** The sites of the plug-in's blocking calls and of the unattributed ones since
        recordFromNowOn(), each with its count, the function of the plug-in that made the call and
        the plug-in's functions it was reached through, for failure messages.
    */
    juce::StringArray describeBlockingSites();

    /** The same for the allowed locks. */
    juce::StringArray describeAllowedSites();
} // namespace PluginBlockingCalls

} // namespace vn::test

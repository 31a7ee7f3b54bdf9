#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Counts the system calls a loaded plug-in library makes on the audio thread.

    Each audio thread marked after watch() has its system calls trapped (SystemCallTraps), and
    CallAttribution charges each to the plug-in, to the host or to nobody (unattributed: it may be
    the plug-in's), as heap and blocking calls are. The system calls the plug-in's processing path
    may make are allowed by their number and the plug-in's function that makes them, and counted
    apart (see PluginSystemCalls.cpp).
*/
namespace PluginSystemCalls
{
    /** False where system calls cannot be trapped (sanitizer builds among them): nothing is counted. */
    bool isAvailable() noexcept;

    /** Whether this build can trap system calls: where it can and isAvailable() is false, the
        machine refused the traps.
    */
    bool isBuiltIn() noexcept;

    /** Starts counting: traps the system calls of the threads marked as audio threads from now on,
        and finds the code of the allowed calls' makers in the plug-in (call after
        CallAttribution::watchLibrariesIn, while no audio thread runs).
    */
    void watch();

    struct Counts
    {
        /** The plug-in's system calls, the allowed ones aside. */
        long systemCalls = 0;

        /** The allowed ones. */
        long allowed = 0;

        /** Calls that nobody could be charged with. */
        long unattributed = 0;

        /** The calls made between two readings of the totals. */
        Counts operator- (const Counts& earlier) const noexcept
        {
            return { systemCalls - earlier.systemCalls, allowed - earlier.allowed,
                     unattributed - earlier.unattributed };
        }
    };

    /** The calls on audio threads since the program started. */
    Counts getTotals() noexcept;

    /** Forgets the call sites recorded so far (call while no audio thread runs). */
    void recordFromNowOn() noexcept;

    /** The sites of the plug-in's system calls and of the unattributed ones since
        recordFromNowOn(), each with its count, the call's name, the function of the plug-in that
        made it and the plug-in's functions it was reached through, for failure messages.
    */
    juce::StringArray describeSystemCallSites();

    /** The same for the allowed calls. */
    juce::StringArray describeAllowedSites();

    /** Whether a futex call, by its arguments (the word, the operation, a value and a wait's
        timeout), is one glibc's pthread_mutex_lock and pthread_mutex_unlock make on the mutex's
        word: a wait without a timeout as the lock is contended, a wake as it is let go for a
        waiting thread, and their forms for JUCE's locks, which inherit priority. What is allowed
        on JUCE's allowed locks; anything else on their words (a timed or bitset wait, a requeue, a
        wake-op) is not a lock's own.
    */
    bool isLockOwnFutexCall (const long* arguments) noexcept;
} // namespace PluginSystemCalls

} // namespace vn::test

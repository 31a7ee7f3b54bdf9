#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vn::test
{

/** Tells whose code made a call on an audio thread of the real-time host test: the loaded
    plug-in's, the host's (the test program's), or nobody's, by the return addresses on the stack.

    A call whose immediate caller lies in another shared library (libstdc++'s out-of-line string,
    locale and condition variable code, libc's strdup or fopen, the dynamic linker...) is charged to
    the first caller up the stack that lies in the plug-in or in the host executable: the plug-in
    pays for what it asks a runtime library to do for it, the host for what its own code asks. The
    host's replacements of the heap and blocking functions count as the libraries they stand in
    for: a system call glibc makes inside them is charged to whoever called them. A call whose
    stack reaches neither is nobody's: it may be the plug-in's.
*/
namespace CallAttribution
{
    enum class Owner
    {
        plugin,
        host,
        nobody
    };

    constexpr int maxFrames = 48;

    /** The return addresses of a call's stack, from the code that made the call upwards. */
    struct Stack
    {
        void* frames[maxFrames];
        int depth = 0;

        /** Which frame the call is charged to (the first that is the plug-in's or the host's), or -1. */
        int chargedFrame = -1;
    };

    struct CodeRange
    {
        std::uintptr_t begin = 0, end = 0;

        /** Whether the call that returns to this address was made from this code. */
        bool holdsCallReturningTo (const void* returnAddress) const noexcept
        {
            const auto call = reinterpret_cast<std::uintptr_t> (returnAddress) - 1;
            return call >= begin && call < end;
        }
    };

    /** The code of some functions, in a table an observer reads without heap calls. */
    struct CodeRanges
    {
        static constexpr int capacity = 32;
        CodeRange ranges[capacity];
        int count = 0;

        void add (const std::vector<CodeRange>& more) noexcept;

        bool holdCallReturningTo (const void* returnAddress) const noexcept;
    };

    /** Looks up the code and the symbols of every loaded library below the bundle folder and of
        the host executable (call after loading, while no audio thread runs).
    */
    void watchLibrariesIn (const juce::File& bundle);

    /** Who a call made from `caller` (its return address) is for; fills the stack when it is
        not the host's. Allocates nothing, and may run in a signal handler.
    */
    Owner attribute (const void* caller, Stack& stack) noexcept;

    /** Whether the calling thread is marked as an audio thread. */
    bool isAudioThread() noexcept;

    /** How the observers of heap, blocking and system calls charge a call made from `caller`: on an
        audio thread, the plug-in's call goes to `forPlugin` and a call nobody could be charged with
        to `forNobody`, each with its stack; the host's calls, and calls on other threads, are left
        alone. Allocates nothing, and may run in a signal handler.
    */
    template <typename ForPlugin, typename ForNobody>
    void charge (const void* caller, ForPlugin&& forPlugin, ForNobody&& forNobody) noexcept
    {
        if (! isAudioThread())
            return;

        Stack stack;

        switch (attribute (caller, stack))
        {
            case Owner::plugin:
                forPlugin (stack);
                break;
            case Owner::nobody:
                forNobody (stack);
                break;
            case Owner::host:
                break;
        }
    }

    /** Whether the call returning to this address was made from the plug-in's code. */
    bool isInPlugin (const void* returnAddress) noexcept;

    /** The code of the watched plug-in's functions of this name (ElfFunctionSymbols::findNamed). */
    std::vector<CodeRange> findPluginFunctions (const juce::String& qualifiedName);

    /** The function that made the call returning to this address, demangled; its library and
        offset when it has no symbol.
    */
    juce::String functionAt (const void* returnAddress);

    /** The library, the return address's offset in it (for addr2line) and the function. */
    juce::String describeFrame (const void* returnAddress);

    /** From now on, each thread marked as an audio thread also has its system calls trapped
        (SystemCallTraps), for the rest of its life.
    */
    void trapSystemCallsOfAudioThreads() noexcept;

    /** Marks the calling thread as an audio thread while it exists. */
    struct ScopedAudioThread
    {
        ScopedAudioThread() noexcept;
        ~ScopedAudioThread();
    };
} // namespace CallAttribution

} // namespace vn::test

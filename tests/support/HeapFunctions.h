#pragma once

#include <cstddef>

namespace vn::test
{

/** The test programs' one replacement of the heap functions: the C allocator (malloc, calloc,
    realloc, free, memalign, aligned_alloc, posix_memalign) and operator new and delete in every
    form, all served by glibc's own allocator. Observers see each call, so that tests can count
    the calls a code path makes and tell who made them.
*/
namespace HeapFunctions
{
    /** False in sanitizer builds, whose runtime brings an allocator of its own: nothing is seen. */
    bool areReplaced() noexcept;

    enum class Call
    {
        allocation,
        release
    };

    /** Sees a heap call on the thread that makes it, before it is served. `caller` is the return
        address in the code that called the heap function. An observer must not throw; heap calls it
        makes itself are served but not passed on.
    */
    using Observer = void (*) (Call call, std::size_t bytes, const void* caller) noexcept;

    /** Adds an observer for the rest of the program (at most four; call before the threads it
        watches start).
    */
    void addObserver (Observer observer) noexcept;
} // namespace HeapFunctions

} // namespace vn::test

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

    /** Marks the calling thread as observing while it exists: heap calls it makes meanwhile are
        served but not shown. The observers run in one; code that observes other calls (the
        blocking functions of the real-time host test) runs in one too, so that neither kind of
        observer sees the calls the other makes.
    */
    class ObservingScope
    {
    public:
        ObservingScope() noexcept;
        ~ObservingScope();

        ObservingScope (const ObservingScope&) = delete;
        ObservingScope& operator= (const ObservingScope&) = delete;

        /** False when the thread was observing already: the call that made this scope is an
            observer's own, and is not to be shown.
        */
        bool isFirst() const noexcept { return first; }

    private:
        bool first;
    };
} // namespace HeapFunctions

} // namespace vn::test

// Replaces the global allocation functions of this test program with counting ones. Only
// the thread that opened a counting scope is counted, so JUCE's own timer and message
// threads do not disturb the count.

#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points to its allocator. The replacements below must call these and not
// malloc() or free(), which would lead back into the replacements themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Constant-initialised, so malloc() can read it even before main() starts. It is a flag and not a
// depth, so scopes on one thread must not be nested: the end of the inner one would stop the count
// for the outer one.
thread_local bool countingOnThisThread = false;
std::atomic<long> allocations { 0 };
std::atomic<long> deallocations { 0 };

void noteAllocation() noexcept
{
    if (countingOnThisThread)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

// Freeing null releases nothing, so it is not counted.
void noteDeallocation (void* pointer) noexcept
{
    if (countingOnThisThread && pointer != nullptr)
        deallocations.fetch_add (1, std::memory_order_relaxed);
}

// Takes memory from glibc directly: going through malloc() below would count one new twice. A size
// of 0 becomes 1, because operator new must return a non-null pointer even for an empty request.
void* allocateOrThrow (size_t size)
{
    noteAllocation();

    if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* pointer = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}
} // namespace

namespace vn::test
{
// The totals are never reset, so a scope remembers where they stood and reports the difference:
// 120 at the start and 123 now gives 3.
ScopedAllocationCount::ScopedAllocationCount()
    : startAllocations (allocations.load()),
      startDeallocations (deallocations.load())
{
    countingOnThisThread = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { countingOnThisThread = false; }

long ScopedAllocationCount::getAllocations() const noexcept { return allocations.load() - startAllocations; }

long ScopedAllocationCount::getDeallocations() const noexcept { return deallocations.load() - startDeallocations; }
} // namespace vn::test

extern "C" {
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Counts as one allocation whatever happens to the old block; a release made inside glibc's
// realloc does not pass through free() below.
void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();

    // Rejects an alignment that is no multiple of the pointer size or has more than one bit set:
    // 24 is a multiple of 8, but 24 & 23 is 16, so it gives EINVAL and leaves *result untouched.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* pointer)
{
    noteDeallocation (pointer);
    __libc_free (pointer);
}
}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
// The nothrow forms hand a failed request back as null instead of throwing.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

// Every form of delete ends in free() above, which does the counting, once per non-null pointer.
// Size and alignment can be dropped, since glibc releases memalign blocks by their pointer alone.
void operator delete (void* pointer) noexcept { free (pointer); }
void operator delete[] (void* pointer) noexcept { free (pointer); }
void operator delete (void* pointer, size_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, size_t) noexcept { free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { free (pointer); }
void operator delete (void* pointer, size_t, std::align_val_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, size_t, std::align_val_t) noexcept { free (pointer); }

#pragma once

#include "HeapFunctions.h"

#include <cstddef>

namespace vn::test
{

/** Counts the heap allocations and releases (every form of malloc and operator new, and their
    releases) made on the calling thread while it is alive.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** False in sanitizer builds, whose own allocator cannot be replaced: nothing is counted. */
    static bool isAvailable() noexcept;

    long getCount() const noexcept { return count; }
    long getFrees() const noexcept { return frees; }
    std::size_t getBytes() const noexcept { return bytes; }

private:
    friend void noteHeapCall (HeapFunctions::Call, std::size_t, const void*) noexcept;

    ScopedAllocationCounter* previous = nullptr;
    long count = 0;
    long frees = 0;
    std::size_t bytes = 0;
};

} // namespace vn::test

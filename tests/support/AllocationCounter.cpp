// Wraps the C allocator of the test program so that tests can prove a code path allocates
// nothing. Everything is forwarded to glibc's own entry points.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// gcc names the sanitizers with macros, clang through __has_feature.
#if defined(__has_feature)
# if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#  define ZORCH2_SANITIZED_ALLOCATOR 1
# endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZORCH2_SANITIZED_ALLOCATOR)
# define ZORCH2_WRAP_ALLOCATOR 0
#else
# define ZORCH2_WRAP_ALLOCATOR 1
#endif

#if ZORCH2_WRAP_ALLOCATOR
extern "C" {
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}
#endif

namespace vn::test
{

namespace
{
    thread_local ScopedAllocationCounter* activeCounter = nullptr;
}

void noteAllocation (std::size_t size) noexcept
{
    if (auto* counter = activeCounter)
    {
        ++counter->count;
        counter->bytes += size;
    }
}

void noteFree (void* pointer) noexcept
{
    if (auto* counter = activeCounter; counter != nullptr && pointer != nullptr)
        ++counter->frees;
}

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : previous (activeCounter)
{
    activeCounter = this;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { activeCounter = previous; }

bool ScopedAllocationCounter::isAvailable() noexcept { return ZORCH2_WRAP_ALLOCATOR != 0; }

} // namespace vn::test

#if ZORCH2_WRAP_ALLOCATOR
extern "C" {
void* malloc (std::size_t size) noexcept
{
    vn::test::noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    vn::test::noteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    vn::test::noteAllocation (size);
    return __libc_realloc (pointer, size);
}

void free (void* pointer) noexcept
{
    vn::test::noteFree (pointer);
    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    vn::test::noteAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    vn::test::noteAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    vn::test::noteAllocation (size);

    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    return ENOMEM;
}
}
#endif

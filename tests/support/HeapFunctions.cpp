// The heap functions of every test program. Each call is shown to the observers, then served by
// glibc's own entry points. A program that loads a plug-in exports them, so that the plug-in's
// library binds to them too.
#include "HeapFunctions.h"

#include "SanitizerRuntime.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// One switch decides both whether the definitions below are compiled and what areReplaced()
// answers, so the two cannot disagree.
#define ZORCH2_REPLACE_ALLOCATOR (! ZORCH2_SANITIZER_RUNTIME)

#if ZORCH2_REPLACE_ALLOCATOR
extern "C" {
// Declared by hand to reach glibc's allocator directly: a replacement below that called malloc or
// free by name would call itself without end.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}
#endif

namespace vn::test::HeapFunctions
{
namespace
{
    constexpr int maxObservers = 4;
    // Zero-initialised static storage, so a heap call made during program start-up finds a count
    // of 0 and calls nobody.
    std::atomic<Observer> observers[maxObservers] {};
    std::atomic<int> numObservers { 0 };

    // Calls an observer makes are not shown again (the executable's own TLS: no heap call).
    thread_local bool isObserving = false;

    // Unused in sanitizer builds, where its callers are compiled out; hence the attribute.
    [[maybe_unused]] void show (Call call, std::size_t bytes, const void* caller) noexcept
    {
        // Must exist before an observer runs: a heap call the observer makes comes back here,
        // finds isFirst() false and returns instead of recursing.
        const ObservingScope scope;

        if (! scope.isFirst())
            return;

        // Pairs with the release store of the count in addObserver: a thread that reads 2 here
        // also sees slots 0 and 1 filled.
        const auto count = numObservers.load (std::memory_order_acquire);

        for (int i = 0; i < count; ++i)
            if (auto* observer = observers[i].load (std::memory_order_acquire))
                observer (call, bytes, caller);
    }
} // namespace

// `first` takes the flag's old value before the body sets it, so in nested scopes only the
// outermost holds true.
ObservingScope::ObservingScope() noexcept
    : first (! isObserving)
{
    isObserving = true;
}

ObservingScope::~ObservingScope()
{
    // An inner scope leaves the flag set; clearing it would show the calls made in the rest of the
    // outer scope.
    if (first)
        isObserving = false;
}

bool areReplaced() noexcept { return ZORCH2_REPLACE_ALLOCATOR != 0; }

void addObserver (Observer observer) noexcept
{
    const auto slot = numObservers.load();

    // Slots 0 to 3 exist, so a fifth observer ends the program here instead of being written past
    // the array.
    if (slot >= maxObservers)
        std::abort();

    // The slot is filled before the count rises, so no reader is led to a slot not yet written.
    observers[slot].store (observer, std::memory_order_release);
    numObservers.store (slot + 1, std::memory_order_release);
}

#if ZORCH2_REPLACE_ALLOCATOR
namespace
{
    // The common path of every allocating operator new.
    void* allocateOrThrow (std::size_t size, std::size_t alignment, const void* caller)
    {
        // Outside the loop, so an allocation retried after a new-handler is still shown once, with
        // the size asked for.
        show (Call::allocation, size, caller);

        for (;;)
        {
            // A size of 0 becomes 1, because operator new may not return null. Forms without an
            // alignment pass 0 and take the malloc path; where max_align_t is aligned to 16, a
            // request for 64 takes the other.
            auto* pointer = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size ? size : 1)
                                                                   : __libc_malloc (size ? size : 1);
            if (pointer != nullptr)
                return pointer;

            // Read afresh on each failure: a handler may free memory for the next try, throw, or
            // remove itself, after which the next failure throws bad_alloc.
            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    // Catches whatever a new-handler throws too, as an exception leaving a noexcept function would
    // end the program.
    void* allocateOrNull (std::size_t size, std::size_t alignment, const void* caller) noexcept
    {
        try
        {
            return allocateOrThrow (size, alignment, caller);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    void release (void* pointer, const void* caller) noexcept
    {
        if (pointer != nullptr)
            show (Call::release, 0, caller);

        // glibc frees blocks from malloc and memalign alike, so the delete forms can drop their
        // size and alignment arguments.
        __libc_free (pointer);
    }
} // namespace
#endif

} // namespace vn::test::HeapFunctions

#if ZORCH2_REPLACE_ALLOCATOR
namespace heap = vn::test::HeapFunctions;
using heap::Call;
// A macro, not a function, since level 0 means the function it is expanded in: it has to stand in
// the replaced function itself to give that function's caller.
# define ZORCH2_CALLER __builtin_return_address (0)

extern "C" {
void* malloc (std::size_t size) noexcept
{
    heap::show (Call::allocation, size, ZORCH2_CALLER);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    heap::show (Call::allocation, count * size, ZORCH2_CALLER);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    // Shown as one allocation of the new size, even when an old block is given up, so allocations
    // and releases need not balance.
    heap::show (Call::allocation, size, ZORCH2_CALLER);
    return __libc_realloc (pointer, size);
}

void free (void* pointer) noexcept
{
    if (pointer != nullptr)
        heap::show (Call::release, 0, ZORCH2_CALLER);

    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    heap::show (Call::allocation, size, ZORCH2_CALLER);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    heap::show (Call::allocation, size, ZORCH2_CALLER);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused. A refused call is not shown.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    heap::show (Call::allocation, size, ZORCH2_CALLER);

    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    // The error is the return value; *result keeps what it held.
    return ENOMEM;
}
}

// Every replaceable form; each passes its own caller on.
void* operator new (std::size_t size) { return heap::allocateOrThrow (size, 0, ZORCH2_CALLER); }
// Calls the shared path directly: going through the plain form would report an address in this
// function as the caller.
void* operator new[] (std::size_t size) { return heap::allocateOrThrow (size, 0, ZORCH2_CALLER); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return heap::allocateOrNull (size, 0, ZORCH2_CALLER);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return heap::allocateOrNull (size, 0, ZORCH2_CALLER);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return heap::allocateOrThrow (size, (std::size_t) alignment, ZORCH2_CALLER);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return heap::allocateOrThrow (size, (std::size_t) alignment, ZORCH2_CALLER);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return heap::allocateOrNull (size, (std::size_t) alignment, ZORCH2_CALLER);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return heap::allocateOrNull (size, (std::size_t) alignment, ZORCH2_CALLER);
}

void operator delete (void* pointer) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete[] (void* pointer) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete (void* pointer, std::size_t) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete[] (void* pointer, std::size_t) noexcept { heap::release (pointer, ZORCH2_CALLER); }
// The nothrow forms run when a constructor throws inside a new (std::nothrow) expression, to give
// its memory back.
void operator delete (void* pointer, const std::nothrow_t&) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete (void* pointer, std::align_val_t) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { heap::release (pointer, ZORCH2_CALLER); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    heap::release (pointer, ZORCH2_CALLER);
}
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    heap::release (pointer, ZORCH2_CALLER);
}
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    heap::release (pointer, ZORCH2_CALLER);
}
#endif

// The test host's own heap functions, which a plug-in loaded into it binds to (the executable
// exports them), and the bookkeeping that charges each call to the library that made it.
#include "PluginHeapCalls.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <new>

// gcc names the sanitizers with macros, clang through __has_feature.
#if defined(__has_feature)
# if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#  define ZORCH2_SANITIZED_ALLOCATOR 1
# endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZORCH2_SANITIZED_ALLOCATOR)
# define ZORCH2_REPLACE_ALLOCATOR 0
#else
# define ZORCH2_REPLACE_ALLOCATOR 1
#endif

#if ZORCH2_REPLACE_ALLOCATOR
extern "C" {
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}
#endif

namespace vn::test::PluginHeapCalls
{
namespace
{
    struct CodeRange
    {
        std::uintptr_t begin = 0, end = 0;
    };

    // Written on the message thread while no audio thread runs; read by the heap functions.
    constexpr int maxRanges = 32;
    CodeRange pluginCode[maxRanges], hostCode[maxRanges];
    int numPluginRanges = 0, numHostRanges = 0;

    std::atomic<long> allocations { 0 }, frees { 0 };

    thread_local bool isAudioThread = false;
    thread_local int hookDepth = 0;

    // The stacks of the first calls counted, kept for the failure message.
    constexpr int maxRecorded = 256, maxFrames = 24;
    void* recordedFrames[maxRecorded][maxFrames];
    int recordedDepths[maxRecorded];
    std::atomic<int> numRecorded { 0 };

    enum class Owner
    {
        plugin,
        host,
        other
    };

    bool contains (const CodeRange* ranges, int count, std::uintptr_t address) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (address >= ranges[i].begin && address < ranges[i].end)
                return true;

        return false;
    }

    Owner ownerOf (const void* address) noexcept
    {
        const auto value = reinterpret_cast<std::uintptr_t> (address);

        if (contains (pluginCode, numPluginRanges, value))
            return Owner::plugin;

        return contains (hostCode, numHostRanges, value) ? Owner::host : Owner::other;
    }

    void record() noexcept
    {
        const auto slot = numRecorded.fetch_add (1);

        if (slot < maxRecorded)
            recordedDepths[slot] = ::backtrace (recordedFrames[slot], maxFrames);
    }

    /** Whether a heap call whose immediate caller is at `caller` was made for the plug-in. */
    bool isForPlugin (const void* caller) noexcept
    {
        switch (ownerOf (caller))
        {
            case Owner::plugin:
                return true;
            case Owner::host:
                return false;
            case Owner::other:
                break;
        }

        // A runtime library allocates for someone: find the first caller above it that is ours
        // or the plug-in's. The frames below `caller` are this file's own.
        void* frames[48];
        const auto depth = ::backtrace (frames, 48);
        auto seenCaller = false;

        for (int i = 0; i < depth; ++i)
        {
            if (! seenCaller)
            {
                seenCaller = frames[i] == caller;
                continue;
            }

            // A return address points after the call; one byte back lies inside it.
            switch (ownerOf (static_cast<char*> (frames[i]) - 1))
            {
                case Owner::plugin:
                    return true;
                case Owner::host:
                    return false;
                case Owner::other:
                    break;
            }
        }

        return false;
    }

    void note (std::atomic<long>& counter, const void* caller) noexcept
    {
        if (! isAudioThread || hookDepth > 0)
            return;

        ++hookDepth;

        if (isForPlugin (caller))
        {
            counter.fetch_add (1, std::memory_order_relaxed);
            record();
        }

        --hookDepth;
    }

    // backtrace() loads the unwinder on its first call, which allocates: done once, up front.
    [[maybe_unused]] const int unwinderLoaded = [] {
        void* frames[2];
        return ::backtrace (frames, 2);
    }();

    juce::String realPath (const char* path)
    {
        char resolved[PATH_MAX];
        return ::realpath (path, resolved) != nullptr ? juce::String (resolved) : juce::String();
    }

    struct Search
    {
        juce::String bundle;
        CodeRange* plugin;
        int& numPlugin;
        CodeRange* host;
        int& numHost;
    };

    int visitLibrary (dl_phdr_info* info, std::size_t, void* data)
    {
        auto& search = *static_cast<Search*> (data);
        const auto isExecutable = info->dlpi_name == nullptr || info->dlpi_name[0] == 0;
        const auto isPlugin = ! isExecutable && realPath (info->dlpi_name).startsWith (search.bundle + "/");

        if (! isExecutable && ! isPlugin)
            return 0;

        auto* ranges = isPlugin ? search.plugin : search.host;
        auto& count = isPlugin ? search.numPlugin : search.numHost;

        for (int i = 0; i < info->dlpi_phnum && count < maxRanges; ++i)
        {
            const auto& header = info->dlpi_phdr[i];

            if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
                ranges[count++] = { info->dlpi_addr + header.p_vaddr,
                                    info->dlpi_addr + header.p_vaddr + header.p_memsz };
        }

        return 0;
    }

    juce::String describeFrame (void* frame)
    {
        Dl_info info {};

        if (::dladdr (frame, &info) == 0 || info.dli_fname == nullptr)
            return juce::String::toHexString ((juce::pointer_sized_int) frame);

        juce::String symbol = info.dli_sname != nullptr ? info.dli_sname : "?";

        if (info.dli_sname != nullptr)
        {
            auto status = 0;

            if (auto* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status))
            {
                symbol = demangled;
                std::free (demangled);
            }
        }

        // The plug-in's own functions are hidden: its offset is for addr2line.
        const auto offset = (juce::pointer_sized_int) frame - (juce::pointer_sized_int) info.dli_fbase;
        return juce::File (info.dli_fname).getFileName() + "+0x" + juce::String::toHexString (offset) + " "
               + symbol.substring (0, 160);
    }
} // namespace

bool isAvailable() noexcept { return ZORCH2_REPLACE_ALLOCATOR != 0; }

void watchLibrariesIn (const juce::File& bundle)
{
    int plugin = 0, host = 0;
    Search search { realPath (bundle.getFullPathName().toRawUTF8()), pluginCode, plugin, hostCode, host };
    ::dl_iterate_phdr (visitLibrary, &search);
    numPluginRanges = plugin;
    numHostRanges = host;
    jassert (plugin > 0 && host > 0);
}

void recordFromNowOn() noexcept { numRecorded = 0; }

Counts getTotals() noexcept { return { allocations.load(), frees.load() }; }

juce::StringArray describeFirstCalls()
{
    juce::StringArray stacks;

    for (int slot = 0; slot < juce::jmin (maxRecorded, numRecorded.load()); ++slot)
    {
        juce::StringArray frames;

        for (int i = 0; i < recordedDepths[slot]; ++i)
            frames.add ("  " + describeFrame (recordedFrames[slot][i]));

        stacks.addIfNotAlreadyThere (frames.joinIntoString ("\n"));
    }

    return stacks;
}

ScopedAudioThread::ScopedAudioThread() noexcept { isAudioThread = true; }
ScopedAudioThread::~ScopedAudioThread() { isAudioThread = false; }

#if ZORCH2_REPLACE_ALLOCATOR
namespace
{
    // The common path of every allocating operator new.
    void* allocateOrThrow (std::size_t size, std::size_t alignment, const void* caller)
    {
        note (allocations, caller);

        for (;;)
        {
            auto* pointer = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size ? size : 1)
                                                                   : __libc_malloc (size ? size : 1);
            if (pointer != nullptr)
                return pointer;

            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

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
            note (frees, caller);

        __libc_free (pointer);
    }
} // namespace
#endif

} // namespace vn::test::PluginHeapCalls

#if ZORCH2_REPLACE_ALLOCATOR
namespace heap = vn::test::PluginHeapCalls;
# define ZORCH2_CALLER __builtin_return_address (0)

extern "C" {
void* malloc (std::size_t size) noexcept
{
    heap::note (heap::allocations, ZORCH2_CALLER);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    heap::note (heap::allocations, ZORCH2_CALLER);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    heap::note (heap::allocations, ZORCH2_CALLER);
    return __libc_realloc (pointer, size);
}

void free (void* pointer) noexcept
{
    if (pointer != nullptr)
        heap::note (heap::frees, ZORCH2_CALLER);

    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    heap::note (heap::allocations, ZORCH2_CALLER);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    heap::note (heap::allocations, ZORCH2_CALLER);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    heap::note (heap::allocations, ZORCH2_CALLER);

    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    return ENOMEM;
}
}

// Every replaceable form; each passes its own caller on.
void* operator new (std::size_t size) { return heap::allocateOrThrow (size, 0, ZORCH2_CALLER); }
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

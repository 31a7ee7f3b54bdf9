/*
 * Decides whether an intercepted call is charged to the plug-in, the host or nobody, by looking up
 * the return addresses on its stack in tables of code ranges. watchLibrariesIn() fills those
 * tables from the libraries loaded at that moment, so the plug-in must be loaded first. The tables
 * are plain arrays without a lock, so no observer may read them meanwhile. attribute() then works
 * on them from the observed thread, while the functions that return names build strings and use
 * the symbol tables kept for the message thread. Separately, a thread-local mark tells which
 * threads count as audio threads.
 */
#include "CallAttribution.h"

#include "ElfFunctionSymbols.h"
#include "SystemCallTraps.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <map>
#include <memory>

namespace vn::test::CallAttribution
{
namespace
{
    // Written on the message thread while no audio thread runs; read by the observers.
    constexpr int maxRanges = 32;
    // Arrays of fixed size, so that a lookup from inside an intercepted heap call needs no heap
    // itself.
    CodeRange pluginCode[maxRanges], hostCode[maxRanges];
    int numPluginRanges = 0, numHostRanges = 0;
    CodeRanges replacedFunctions;

    // The host's heap functions' common paths, which call glibc's allocator for the operators
    // new; the replaced functions themselves are what the executable exports.
    const char* const replacedFunctionHelpers[] = {
        "vn::test::HeapFunctions::(anonymous namespace)::allocateOrThrow",
        "vn::test::HeapFunctions::(anonymous namespace)::allocateOrNull",
        "vn::test::HeapFunctions::(anonymous namespace)::release",
    };

    thread_local bool isMarkedAsAudioThread = false;
    std::atomic<bool> trapsSystemCalls { false };

    // The frames an observer's call to attribute() may stand above the call it was shown: the
    // observer's, the replaced function's, a signal handler's and the kernel's signal frame.
    constexpr int maxObserverFrames = 12;

    // base is what the loader added to the file's addresses. The symbols hold addresses relative
    // to the file, so base is added to get a running address and subtracted to look one up.
    struct Library
    {
        std::uintptr_t base = 0;
        bool isPlugin = false;
        std::shared_ptr<const ElfFunctionSymbols> symbols;
    };

    // The watched libraries' symbols, read once per file; used by the message thread only.
    std::vector<Library> libraries;
    // Outlives each new watch, so a library loaded again at another address reuses the symbols
    // already read.
    std::map<juce::String, std::shared_ptr<const ElfFunctionSymbols>> symbolsByFile;

    bool contains (const CodeRange* ranges, int count, const void* returnAddress) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (ranges[i].holdsCallReturningTo (returnAddress))
                return true;

        return false;
    }

    // The order matters. The replaced functions lie inside the executable's own code, so they must
    // be ruled out before the host's ranges are tried; otherwise a call passing through them would
    // be charged to the host.
    Owner ownerOf (const void* returnAddress) noexcept
    {
        if (contains (pluginCode, numPluginRanges, returnAddress))
            return Owner::plugin;

        if (replacedFunctions.holdCallReturningTo (returnAddress))
            return Owner::nobody;

        return contains (hostCode, numHostRanges, returnAddress) ? Owner::host : Owner::nobody;
    }

    // backtrace() loads the unwinder on its first call, which allocates: done once, up front.
    [[maybe_unused]] const int unwinderLoaded = [] {
        void* frames[2];
        return ::backtrace (frames, 2);
    }();

    // Resolves symbolic links, so that the bundle's path and the loader's paths can be compared as
    // text. Gives an empty string on failure.
    juce::String realPath (const char* path)
    {
        char resolved[PATH_MAX];
        return ::realpath (path, resolved) != nullptr ? juce::String (resolved) : juce::String();
    }

    struct Search
    {
        juce::String bundle;
        int numPlugin = 0, numHost = 0;
        std::vector<std::pair<Library, juce::String>> found;
    };

    // Called by dl_iterate_phdr once for each loaded object; returning 0 continues the walk. It
    // writes the ranges straight into the shared tables, but counts them in the Search.
    int visitLibrary (dl_phdr_info* info, std::size_t, void* data)
    {
        auto& search = *static_cast<Search*> (data);
        // The loader reports the main program with an empty name, so its path is taken from /proc.
        const auto isExecutable = info->dlpi_name == nullptr || info->dlpi_name[0] == 0;
        const auto path = realPath (isExecutable ? "/proc/self/exe" : info->dlpi_name);
        // The added slash keeps a neighbour out: "/p/A.vst3/" is no prefix of "/p/A.vst3x/lib.so".
        const auto isPlugin = ! isExecutable && path.startsWith (search.bundle + "/");

        // Other libraries get no ranges. Their frames belong to nobody, which lets attribute()
        // look past them to whoever called them.
        if (! isExecutable && ! isPlugin)
            return 0;

        auto* ranges = isPlugin ? pluginCode : hostCode;
        auto& count = isPlugin ? search.numPlugin : search.numHost;

        for (int i = 0; i < info->dlpi_phnum && count < maxRanges; ++i)
        {
            const auto& header = info->dlpi_phdr[i];

            // Only loaded segments with executable code count. With a base of 0x70000 and a
            // segment at 0x1000 of size 0x500, the range is 0x71000 to 0x71500.
            if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
                ranges[count++] = { info->dlpi_addr + header.p_vaddr,
                                    info->dlpi_addr + header.p_vaddr + header.p_memsz };
        }

        search.found.push_back ({ { info->dlpi_addr, isPlugin, nullptr }, path });
        return 0;
    }

    // Needs an exact match. Callers pass dladdr's base, which equals the loader's offset for
    // position-independent files linked from address 0.
    const Library* libraryAt (std::uintptr_t base) noexcept
    {
        for (const auto& library : libraries)
            if (library.base == base)
                return &library;

        return nullptr;
    }
} // namespace

// Ranges beyond the capacity are dropped without notice.
void CodeRanges::add (const std::vector<CodeRange>& more) noexcept
{
    for (const auto& range : more)
        if (count < capacity)
            ranges[count++] = range;
}

bool CodeRanges::holdCallReturningTo (const void* returnAddress) const noexcept
{
    return contains (ranges, count, returnAddress);
}

void watchLibrariesIn (const juce::File& bundle)
{
    Search search;
    search.bundle = realPath (bundle.getFullPathName().toRawUTF8());
    ::dl_iterate_phdr (visitLibrary, &search);
    numPluginRanges = search.numPlugin;
    numHostRanges = search.numHost;
    jassert (numPluginRanges > 0 && numHostRanges > 0);

    libraries.clear();

    for (auto& [library, path] : search.found)
    {
        // A file not seen before gets an empty entry here, which is filled just below.
        auto& symbols = symbolsByFile[path];

        if (symbols == nullptr)
            symbols = std::make_shared<const ElfFunctionSymbols> (juce::File (path));

        library.symbols = symbols;
        libraries.push_back (library);
    }

    // Rebuilt from nothing on each watch, since add() only appends.
    replacedFunctions.count = 0;

    for (const auto& library : libraries)
    {
        if (library.isPlugin)
            continue;

        const ElfFunctionSymbols exported (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                           ElfFunctionSymbols::Table::exported);
        std::vector<CodeRange> ranges;

        for (const auto& function : exported.getFunctions())
            ranges.push_back ({ library.base + function.begin, library.base + function.end });

        // These helpers are in an unnamed namespace and so are not exported; they are found by
        // name in the full symbol table. If one is renamed, the list must follow, or its frames
        // will count as the host's.
        for (const auto* helper : replacedFunctionHelpers)
            for (const auto& function : library.symbols->findNamed (helper))
                ranges.push_back ({ library.base + function.begin, library.base + function.end });

        replacedFunctions.add (ranges);
    }
}

// A call made directly by host code returns at once, without walking the stack or writing to
// `stack`. Otherwise `stack` receives the frames from `caller` outwards, and the first one with an
// owner is charged. If the plug-in calls a system library that allocates, frame 0 belongs to
// nobody and frame 1 is charged to the plug-in.
Owner attribute (const void* caller, Stack& stack) noexcept
{
    const auto immediate = ownerOf (caller);

    if (immediate == Owner::host)
        return immediate;

    // The frames below `caller` are the observers' and the intercepted function's own.
    void* frames[maxFrames + maxObserverFrames];
    const auto depth = ::backtrace (frames, maxFrames + maxObserverFrames);
    auto first = 0;

    // Skips to `caller`: if it is frames[3] of 10, frames 3 to 9 are kept, as far as maxFrames
    // allows.
    while (first < depth && first < maxObserverFrames && frames[first] != caller)
        ++first;

    stack.depth = 0;

    // The unwinder did not show `caller` among the first frames, so the stack is reduced to that
    // one known address.
    if (first == depth || first == maxObserverFrames)
        stack.frames[stack.depth++] = const_cast<void*> (caller);
    else
        for (int i = first; i < depth && stack.depth < maxFrames; ++i)
            stack.frames[stack.depth++] = frames[i];

    // Stays -1 if no frame has an owner.
    stack.chargedFrame = -1;

    for (int i = 0; i < stack.depth; ++i)
    {
        const auto owner = ownerOf (stack.frames[i]);

        if (owner != Owner::nobody)
        {
            stack.chargedFrame = i;
            return owner;
        }
    }

    return Owner::nobody;
}

bool isInPlugin (const void* returnAddress) noexcept { return contains (pluginCode, numPluginRanges, returnAddress); }

// Gives running addresses, which hold only while the library stays loaded where it was watched.
// Empty if no function has the name.
std::vector<CodeRange> findPluginFunctions (const juce::String& qualifiedName)
{
    std::vector<CodeRange> ranges;

    for (const auto& library : libraries)
        if (library.isPlugin)
            for (const auto& function : library.symbols->findNamed (qualifiedName))
                ranges.push_back ({ library.base + function.begin, library.base + function.end });

    return ranges;
}

juce::String functionAt (const void* returnAddress)
{
    Dl_info info {};
    // A return address points behind the call. When the call is a function's last instruction,
    // that is already the next function, so the byte before is looked up.
    const auto call = static_cast<const char*> (returnAddress) - 1;

    if (::dladdr (call, &info) == 0 || info.dli_fname == nullptr)
        return juce::String::toHexString ((juce::pointer_sized_int) returnAddress);

    if (const auto* library = libraryAt ((std::uintptr_t) info.dli_fbase))
        if (const auto* function = library->symbols->find ((std::uintptr_t) call - library->base))
            return library->symbols->nameOf (*function);

    // Other libraries' exported functions, which dladdr knows.
    if (info.dli_sname != nullptr && libraryAt ((std::uintptr_t) info.dli_fbase) == nullptr)
    {
        auto status = 0;

        // Fails for names that are not mangled, such as those of C functions, which are then
        // returned as they are. The demangled text comes from malloc and must be freed.
        if (auto* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status))
        {
            juce::String name (demangled);
            std::free (demangled);
            return name;
        }

        return info.dli_sname;
    }

    // No name found: file and offset, so 0x7123 in a library loaded at 0x7000 gives "+0x123".
    return juce::File (info.dli_fname).getFileName() + "+0x"
           + juce::String::toHexString ((juce::pointer_sized_int) returnAddress
                                        - (juce::pointer_sized_int) info.dli_fbase);
}

juce::String describeFrame (const void* returnAddress)
{
    Dl_info info {};

    if (::dladdr (static_cast<const char*> (returnAddress) - 1, &info) == 0 || info.dli_fname == nullptr)
        return juce::String::toHexString ((juce::pointer_sized_int) returnAddress);

    // The offset is that of the return address itself; only the lookup steps back one byte.
    const auto offset = (juce::pointer_sized_int) returnAddress - (juce::pointer_sized_int) info.dli_fbase;
    return juce::File (info.dli_fname).getFileName() + "+0x" + juce::String::toHexString (offset) + " "
           + functionAt (returnAddress).substring (0, 200);
}

bool isAudioThread() noexcept { return isMarkedAsAudioThread; }

void trapSystemCallsOfAudioThreads() noexcept { trapsSystemCalls = true; }

// The flag is read only here, so trapSystemCallsOfAudioThreads() must be called before the threads
// it is meant for open their scope.
ScopedAudioThread::ScopedAudioThread() noexcept
{
    isMarkedAsAudioThread = true;

    if (trapsSystemCalls.load())
        SystemCallTraps::trapThisThread();
}
ScopedAudioThread::~ScopedAudioThread() { isMarkedAsAudioThread = false; }

} // namespace vn::test::CallAttribution

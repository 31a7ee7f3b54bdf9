// Charges each heap call made on an audio thread to the library that made it. The calls come from
// the test programs' heap functions (HeapFunctions), which this program exports, so that the
// plug-in's library binds to them.
#include "PluginHeapCalls.h"

#include "HeapFunctions.h"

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

    std::atomic<long> allocations { 0 }, frees { 0 }, unattributed { 0 };

    thread_local bool isAudioThread = false;

    // The stacks of the first calls counted, kept for the failure message.
    constexpr int maxRecorded = 256, maxFrames = 64;
    void* recordedFrames[maxRecorded][maxFrames];
    int recordedDepths[maxRecorded];
    bool recordedUnattributed[maxRecorded];
    std::atomic<int> numRecorded { 0 };

    enum class Owner
    {
        plugin,
        host,
        nobody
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

        return contains (hostCode, numHostRanges, value) ? Owner::host : Owner::nobody;
    }

    void record (void* const* frames, int depth, bool isUnattributed) noexcept
    {
        const auto slot = numRecorded.fetch_add (1);

        if (slot < maxRecorded)
        {
            std::copy (frames, frames + depth, recordedFrames[slot]);
            recordedDepths[slot] = depth;
            recordedUnattributed[slot] = isUnattributed;
        }
    }

    /** Who a heap call whose immediate caller is at `caller` was made for: a runtime library
        (libstdc++'s out-of-line string code, libc's strdup, the dynamic linker...) allocates for
        the first caller above it that is the plug-in's or the host's. Nobody, when the stack
        reaches neither (cut short, or code without unwind information).
    */
    Owner ownerOfCall (const void* caller, void** frames, int& depth) noexcept
    {
        depth = ::backtrace (frames, maxFrames);
        const auto immediate = ownerOf (caller);

        if (immediate != Owner::nobody)
            return immediate;

        // The frames up to `caller` are this file's and the heap functions' own.
        auto seenCaller = false;

        for (int i = 0; i < depth; ++i)
        {
            if (! seenCaller)
            {
                seenCaller = frames[i] == caller;
                continue;
            }

            // A return address points after the call; one byte back lies inside it.
            const auto owner = ownerOf (static_cast<char*> (frames[i]) - 1);

            if (owner != Owner::nobody)
                return owner;
        }

        return Owner::nobody;
    }

    void noteCall (HeapFunctions::Call call, std::size_t, const void* caller) noexcept
    {
        if (! isAudioThread)
            return;

        void* frames[maxFrames];
        int depth = 0;

        switch (ownerOfCall (caller, frames, depth))
        {
            case Owner::plugin:
                (call == HeapFunctions::Call::allocation ? allocations : frees).fetch_add (1);
                record (frames, depth, false);
                break;
            case Owner::nobody:
                unattributed.fetch_add (1);
                record (frames, depth, true);
                break;
            case Owner::host:
                break;
        }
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

bool isAvailable() noexcept { return HeapFunctions::areReplaced(); }

void watchLibrariesIn (const juce::File& bundle)
{
    int plugin = 0, host = 0;
    Search search { realPath (bundle.getFullPathName().toRawUTF8()), pluginCode, plugin, hostCode, host };
    ::dl_iterate_phdr (visitLibrary, &search);
    numPluginRanges = plugin;
    numHostRanges = host;
    jassert (plugin > 0 && host > 0);

    [[maybe_unused]] static const bool isObserving = [] {
        HeapFunctions::addObserver (noteCall);
        return true;
    }();
}

void recordFromNowOn() noexcept { numRecorded = 0; }

Counts getTotals() noexcept { return { allocations.load(), frees.load(), unattributed.load() }; }

juce::StringArray describeFirstCalls()
{
    juce::StringArray stacks;

    for (int slot = 0; slot < juce::jmin (maxRecorded, numRecorded.load()); ++slot)
    {
        juce::StringArray frames (recordedUnattributed[slot] ? "nobody's:" : "the plug-in's:");

        for (int i = 0; i < recordedDepths[slot]; ++i)
            frames.add ("  " + describeFrame (recordedFrames[slot][i]));

        stacks.addIfNotAlreadyThere (frames.joinIntoString ("\n"));
    }

    return stacks;
}

ScopedAudioThread::ScopedAudioThread() noexcept { isAudioThread = true; }
ScopedAudioThread::~ScopedAudioThread() { isAudioThread = false; }

} // namespace vn::test::PluginHeapCalls

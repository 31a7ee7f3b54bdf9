// Charges each blocking call made on an audio thread to the library that made it, and lets
// JUCE's own per-block and parameter listener locks through by name. The calls come from the
// program's blocking functions (BlockingFunctions), which it exports, so that the plug-in's
// library binds to them.
#include "PluginBlockingCalls.h"

#include "BlockingFunctions.h"
#include "CallAttribution.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace vn::test::PluginBlockingCalls
{
namespace
{
    using BlockingFunctions::Call;
    using CallAttribution::CodeRange;
    using CallAttribution::Owner;

    /** The locks of JUCE's that the audio thread may take: each a juce::CriticalSection, named
        by the function of JUCE's that takes it. They stay because they are JUCE's own and doing
        without them would change JUCE's public classes (AudioProcessor, AudioProcessorParameter,
        AudioProcessorValueTreeState) and what hosts and plug-ins rely on, and because a wait for
        one is short and rare: the callback lock is taken by no other thread of this plug-in's, and
        each listener lock belongs to one parameter. Other threads take a parameter's listener
        locks each time they set its value or a gesture (a host writing it, a state restored, an
        edit in the editor) and hold them while its listeners run, so the audio thread waits only
        when another thread changes the same parameter at that moment, and only for as long as
        those listeners run. None of them waits for another thread: set on another thread, they
        store atomics and post wait-free (JUCE's VST3 wrapper, the tree's adapter, the processor,
        the editor's controls); set on the message thread (an edit, a preset loaded there) they
        also update the editor's controls and the preset's dirty mark at once and queue the edit
        for the host, which posts a message.
    */
    const char* const allowedLockTakers[] = {
        // AudioProcessor's callbackLock, which the wrappers take around processBlock for each
        // block (or piece of one). getCallbackLock() is public: a host or processor takes it to
        // keep blocks out while it changes what they play with (JUCE's players around a state
        // restore); this plug-in's own code never takes it.
        "juce::JuceVST3Component::processAudioPiece",
        "juce::lv2_client::LV2PluginInstance::processPiece",

        // AudioProcessorParameter's listenerLock, which a parameter takes while it tells its
        // listeners of a new value or of a gesture, on whichever thread set it. Other threads
        // also take it to add or remove a listener (an editor's attachments as it opens or closes).
        "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
        "juce::AudioProcessorParameter::beginChangeGesture",
        "juce::AudioProcessorParameter::endChangeGesture",

        // The lock of the listener list AudioProcessorValueTreeState keeps for each parameter
        // (addParameterListener), which the tree's adapter takes while it passes a new value on
        // from the parameter's own listener call, on whichever thread set it. Other threads also
        // take it to add or remove a listener (the processor once, the editor's controls as they
        // open or close).
        "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
    };

    // What locks a juce::CriticalSection. Optimised, it jumps to pthread_mutex_lock, so that the
    // lock seems to be taken by its caller; otherwise it is the frame below the taker.
    constexpr auto criticalSectionEnter = "juce::CriticalSection::enter";

    // Written by watch() while no audio thread runs; read by the observer.
    constexpr int maxAllowedRanges = 32;
    CodeRange allowedRanges[maxAllowedRanges], enterRanges[4];
    int numAllowedRanges = 0, numEnterRanges = 0;

    std::atomic<long> blocking { 0 }, allowed { 0 }, unattributed { 0 };

    bool holds (const CodeRange* ranges, int count, const void* returnAddress) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (ranges[i].holdsCallReturningTo (returnAddress))
                return true;

        return false;
    }

    /** A mutex lock of one of the allowed takers, made through juce::CriticalSection::enter. */
    bool isAllowed (Call call, const CallAttribution::Stack& stack) noexcept
    {
        auto at = stack.chargedFrame;

        if (call != Call::mutexLock || at < 0)
            return false;

        if (holds (enterRanges, numEnterRanges, stack.frames[at]))
            ++at;

        return at < stack.depth && holds (allowedRanges, numAllowedRanges, stack.frames[at]);
    }

    // The sites recorded since recordFromNowOn(), each once with its count: a table that the
    // audio threads fill without locks, keyed by the call and the plug-in's frames that made it.
    constexpr int maxSites = 128, framesInKey = 6;

    struct Site
    {
        std::atomic<std::uint64_t> key { 0 };
        std::atomic<long> count { 0 };
        std::atomic<bool> isFilled { false };
        const char* function = nullptr;
        bool isAllowed = false, isUnattributed = false;
        CallAttribution::Stack stack;
    };

    Site sites[maxSites];
    std::atomic<long> unrecorded { 0 };

    std::uint64_t keyOf (const char* function, const CallAttribution::Stack& stack) noexcept
    {
        auto key = (std::uint64_t) reinterpret_cast<std::uintptr_t> (function) * 0x9e3779b97f4a7c15ull;
        const auto from = juce::jmax (0, stack.chargedFrame);

        for (int i = from; i < juce::jmin (stack.depth, from + framesInKey); ++i)
            key = (key ^ reinterpret_cast<std::uintptr_t> (stack.frames[i])) * 0x100000001b3ull;

        return key == 0 ? 1 : key;
    }

    void record (const char* function,
                 const CallAttribution::Stack& stack,
                 bool isAllowedLock,
                 bool isUnattributed) noexcept
    {
        const auto key = keyOf (function, stack);

        for (int probe = 0; probe < maxSites; ++probe)
        {
            auto& site = sites[(key + (std::uint64_t) probe) % maxSites];
            std::uint64_t expected = 0;

            if (site.key.compare_exchange_strong (expected, key))
            {
                site.function = function;
                site.isAllowed = isAllowedLock;
                site.isUnattributed = isUnattributed;
                site.stack = stack;
                site.isFilled.store (true, std::memory_order_release);
            }
            else if (expected != key)
            {
                continue;
            }

            site.count.fetch_add (1);
            return;
        }

        unrecorded.fetch_add (1);
    }

    void noteCall (Call call, const char* function, const void* caller) noexcept
    {
        if (! CallAttribution::isAudioThread())
            return;

        CallAttribution::Stack stack;

        switch (CallAttribution::attribute (caller, stack))
        {
            case Owner::plugin:
            {
                const auto isAllowedLock = isAllowed (call, stack);
                (isAllowedLock ? allowed : blocking).fetch_add (1);
                record (function, stack, isAllowedLock, false);
                break;
            }
            case Owner::nobody:
                unattributed.fetch_add (1);
                record (function, stack, false, true);
                break;
            case Owner::host:
                break;
        }
    }

    void copyRanges (const std::vector<CodeRange>& from, CodeRange* to, int capacity, int& count)
    {
        for (const auto& range : from)
            if (count < capacity)
                to[count++] = range;
    }

    /** The site's text: the call, whose code made it (the plug-in's functions from the one that
        made it, up to the first that is not the plug-in's), and the whole stack of an
        unattributed one.
    */
    juce::String describe (const Site& site)
    {
        const auto& stack = site.stack;
        juce::StringArray lines;

        if (site.isUnattributed)
        {
            lines.add (juce::String (site.function) + " made for nobody known, from:");

            for (int i = 0; i < stack.depth; ++i)
                lines.add ("    " + CallAttribution::describeFrame (stack.frames[i]));

            return lines.joinIntoString ("\n");
        }

        const auto at = stack.chargedFrame;
        lines.add (juce::String (site.function) + " in " + CallAttribution::functionAt (stack.frames[at]));

        for (int i = at + 1; i < stack.depth && CallAttribution::isInPlugin (stack.frames[i]); ++i)
            lines.add ("    from " + CallAttribution::functionAt (stack.frames[i]));

        if (at > 0)
            lines.add ("    (through " + CallAttribution::functionAt (stack.frames[0]) + ")");

        return lines.joinIntoString ("\n");
    }

    juce::StringArray describeSites (bool allowedOnes)
    {
        // Sites that differ only in code of the plug-in's that has no symbol read the same: one entry.
        std::map<juce::String, long> counts;

        for (const auto& site : sites)
            if (site.isFilled.load (std::memory_order_acquire) && site.isAllowed == allowedOnes)
                counts[describe (site)] += site.count.load();

        juce::StringArray texts;

        for (const auto& [text, count] : counts)
            texts.add (juce::String (count) + (count == 1 ? " call: " : " calls: ") + text);

        if (! allowedOnes && unrecorded.load() > 0)
            texts.add (juce::String (unrecorded.load()) + " calls at sites beyond the first "
                       + juce::String (maxSites));

        return texts;
    }
} // namespace

bool isAvailable() noexcept { return BlockingFunctions::areReplaced(); }

void watch()
{
    numAllowedRanges = 0;
    numEnterRanges = 0;

    for (const auto* taker : allowedLockTakers)
        copyRanges (CallAttribution::findPluginFunctions (taker), allowedRanges, maxAllowedRanges, numAllowedRanges);

    copyRanges (CallAttribution::findPluginFunctions (criticalSectionEnter), enterRanges, 4, numEnterRanges);

    [[maybe_unused]] static const bool isObserving = [] {
        BlockingFunctions::addObserver (noteCall);
        return true;
    }();
}

Counts getTotals() noexcept { return { blocking.load(), allowed.load(), unattributed.load() }; }

void recordFromNowOn() noexcept
{
    for (auto& site : sites)
    {
        site.isFilled = false;
        site.count = 0;
        site.key = 0;
    }

    unrecorded = 0;
}

juce::StringArray describeBlockingSites() { return describeSites (false); }

juce::StringArray describeAllowedSites() { return describeSites (true); }

} // namespace vn::test::PluginBlockingCalls

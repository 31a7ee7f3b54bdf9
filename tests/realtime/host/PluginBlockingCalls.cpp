// Charges each blocking call made on an audio thread to the library that made it, and lets
// JUCE's own per-block and parameter listener locks through by name. The calls come from the
// program's blocking functions (BlockingFunctions), which it exports, so that the plug-in's
// library binds to them.
#include "PluginBlockingCalls.h"

#include "BlockingFunctions.h"
#include "CallAttribution.h"
#include "CallSites.h"

#include <atomic>
#include <cstdint>

namespace vn::test::PluginBlockingCalls
{
namespace
{
    using BlockingFunctions::Call;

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
    CallAttribution::CodeRanges allowedRanges, enterRanges;

    // The mutexes the allowed takers locked on the audio threads: a set that the observer fills
    // without locks or heap calls, and a signal handler may read.
    constexpr int maxAllowedLocks = 1024;
    std::atomic<const void*> allowedLocks[maxAllowedLocks] {};

    std::atomic<const void*>* slotFor (const void* lock) noexcept
    {
        const auto hash = (std::size_t) (reinterpret_cast<std::uintptr_t> (lock) * 0x9e3779b97f4a7c15ull);

        for (int probe = 0; probe < maxAllowedLocks; ++probe)
        {
            auto& slot = allowedLocks[(hash + (std::size_t) probe) % (std::size_t) maxAllowedLocks];
            const auto* held = slot.load (std::memory_order_acquire);

            if (held == lock || held == nullptr)
                return &slot;
        }

        return nullptr;
    }

    void rememberAllowedLock (const void* lock) noexcept
    {
        for (auto* slot = slotFor (lock); slot != nullptr; slot = slotFor (lock))
        {
            const void* expected = nullptr;

            if (slot->compare_exchange_strong (expected, lock) || expected == lock)
                return;
        }
    }

    std::atomic<long> blocking { 0 }, allowed { 0 }, unattributed { 0 };

    /** A mutex lock of one of the allowed takers, made through juce::CriticalSection::enter. */
    bool isAllowed (Call call, const CallAttribution::Stack& stack) noexcept
    {
        auto at = stack.chargedFrame;

        if (call != Call::mutexLock || at < 0)
            return false;

        if (enterRanges.holdCallReturningTo (stack.frames[at]))
            ++at;

        return at < stack.depth && allowedRanges.holdCallReturningTo (stack.frames[at]);
    }

    // The sites recorded since recordFromNowOn().
    CallSites sites;

    void noteCall (Call call, const char* function, const void* object, const void* caller) noexcept
    {
        CallAttribution::charge (
            caller,
            [&] (const CallAttribution::Stack& stack) {
            const auto isAllowedLock = isAllowed (call, stack);
            (isAllowedLock ? allowed : blocking).fetch_add (1);

            if (isAllowedLock)
                rememberAllowedLock (object);

            sites.record (function, stack, isAllowedLock, false);
            },
            [&] (const CallAttribution::Stack& stack) {
            unattributed.fetch_add (1);
            sites.record (function, stack, false, true);
        });
    }
} // namespace

bool isAvailable() noexcept { return BlockingFunctions::areReplaced(); }

void watch()
{
    allowedRanges.count = 0;
    enterRanges.count = 0;

    for (const auto* taker : allowedLockTakers)
        allowedRanges.add (CallAttribution::findPluginFunctions (taker));

    enterRanges.add (CallAttribution::findPluginFunctions (criticalSectionEnter));

    [[maybe_unused]] static const bool isObserving = [] {
        BlockingFunctions::addObserver (noteCall);
        return true;
    }();
}

bool isAllowedLock (const void* mutex) noexcept
{
    const auto* slot = slotFor (mutex);
    return mutex != nullptr && slot != nullptr && slot->load (std::memory_order_acquire) == mutex;
}

Counts getTotals() noexcept { return { blocking.load(), allowed.load(), unattributed.load() }; }

void recordFromNowOn() noexcept { sites.clear(); }

juce::StringArray describeBlockingSites() { return sites.describe (false); }

juce::StringArray describeAllowedSites() { return sites.describe (true); }

} // namespace vn::test::PluginBlockingCalls

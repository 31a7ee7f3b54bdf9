/*
 * Lets display code read LFO and transport state from the processor without locking. The relaxed
 * loads order nothing between them, so values read together may stem from different moments. Index
 * 0 selects the first LFO and any other index the second.
 */
#include "engine/LfoDisplay.h"

#include "engine/PluginAudioProcessor.h"

namespace vn::Zorch2
{

LfoDisplayValues readLfoDisplayValues (const PluginAudioProcessor& processor, int lfoIndex) noexcept
{
    const auto& lfo = lfoIndex == 0 ? processor.lfoA : processor.lfoB;

    LfoDisplayValues values;
    values.left = lfo.lastLeftValue.load (std::memory_order_relaxed);
    values.right = lfo.lastRightValue.load (std::memory_order_relaxed);
    values.shape = lfo.shape.load (std::memory_order_relaxed);
    // Without a left oscillator the frequency reads as 0.
    values.frequencyHz =
        lfo.leftOscillator != nullptr ? lfo.leftOscillator->publishedFrequency.load (std::memory_order_relaxed) : 0.0f;
    return values;
}

bool isLfoSynced (const PluginAudioProcessor& processor, int lfoIndex) noexcept
{
    const auto* sync = lfoIndex == 0 ? processor.lfo0SyncOrFreeParam : processor.lfo1SyncOrFreeParam;
    // A missing parameter counts as not synced.
    return sync != nullptr && sync->get();
}

int32_t readTransportJumpCount (const PluginAudioProcessor& processor) noexcept
{
    return processor.transportJumpCount.load (std::memory_order_relaxed);
}

} // namespace vn::Zorch2

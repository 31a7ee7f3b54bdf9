#pragma once

#include <cstdint>

namespace vn::Zorch2
{

class PluginAudioProcessor;

/** What the editor shows of one LFO: the values the audio thread last published for it. */
struct LfoDisplayValues
{
    float left = 0.0f; // latest outputs, unipolar, nominally 0..1
    float right = 0.0f;
    int32_t shape = 0; // 0 sine, 1 square, 2 tri, 3 ramp down, 4 ramp up, 5 random
    float frequencyHz = 0.0f; // 0 while the LFO stands still
};

/** Reads LFO A (index 0) or LFO B (any other index) lock-free; message thread or any other. */
LfoDisplayValues readLfoDisplayValues (const PluginAudioProcessor& processor, int lfoIndex) noexcept;

/** Whether LFO A (0) or LFO B (other) follows the host tempo; false without its parameter. */
bool isLfoSynced (const PluginAudioProcessor& processor, int lfoIndex) noexcept;

/** Counts host transport jumps seen while an LFO is synced; only its changes mean anything. */
int32_t readTransportJumpCount (const PluginAudioProcessor& processor) noexcept;

} // namespace vn::Zorch2

#pragma once

#include <array>
#include <atomic>

namespace vn::Zorch2
{

/** What a modulated knob shows of its source LFO: the latest and the previous left/right
    outputs and whether a trail may join them. The knob control owns and updates it; the
    look-and-feel finds it among the slider's parents and only reads it while drawing the dots.
*/
struct ModulatedKnobDisplayState
{
    virtual ~ModulatedKnobDisplayState() = default;

    std::array<float, 2> lfoValues {};
    std::array<float, 2> previousLfoValues {};
    bool hasPreviousLfoValues = false;
    std::atomic<bool> lfoTrailAllowed { true };
    int lfoShape = 0; // 0 sine, 1 square, 2 tri, 3 ramp down, 4 ramp up, 5 random
    std::atomic<int> lfoResetPending { 0 };
};

} // namespace vn::Zorch2

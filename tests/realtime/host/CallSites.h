#pragma once

#include "CallAttribution.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace vn::test
{

/** The sites of the calls counted on the audio threads, each once with its count, for failure
    messages: a table that the audio threads fill without locks or heap calls (a signal handler
    may fill it), keyed by the call and the frames from the one it is charged to.
*/
class CallSites
{
public:
    /** Records a call: `call` names it (a text that lives as long as the program). */
    void record (const char* call, const CallAttribution::Stack& stack, bool isAllowed, bool isUnattributed) noexcept;

    /** Forgets the sites recorded so far (call while no audio thread runs). */
    void clear() noexcept;

    /** Each site with its count: the call, the plug-in's function that made it and the plug-in's
        functions it was reached through; the whole stack of a call charged to nobody. The allowed
        sites, or the others.
    */
    juce::StringArray describe (bool allowedOnes) const;

private:
    static constexpr int maxSites = 128, framesInKey = 6;

    struct Site
    {
        std::atomic<std::uint64_t> key { 0 };
        std::atomic<long> count { 0 };
        std::atomic<bool> isFilled { false };
        const char* call = nullptr;
        bool isAllowed = false, isUnattributed = false;
        CallAttribution::Stack stack;
    };

    Site sites[maxSites];
    std::atomic<long> unrecorded { 0 };
};

} // namespace vn::test

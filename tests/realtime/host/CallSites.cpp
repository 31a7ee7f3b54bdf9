/*
 * Keeps a fixed hash table of call sites that audio threads fill and a later reader turns into
 * text. A recorded call is hashed to a key, then claims a free slot with a compare-and-swap or
 * finds the slot already holding that key, and raises its count. The claiming thread alone writes
 * the slot's description and publishes it with a release store, which the reader pairs with an
 * acquire load. Building text, which allocates, is left to the reading side.
 */
#include "CallSites.h"

#include <map>

namespace vn::test
{
namespace
{
    // Frames before the charged one are left out, so calls that differ only in a library's inner
    // path share a site. With chargedFrame 2 and framesInKey 6, a depth of 20 hashes frames 2 to
    // 7, a depth of 5 frames 2 to 4.
    std::uint64_t keyOfSite (const char* call, const CallAttribution::Stack& stack, int framesInKey) noexcept
    {
        auto key = (std::uint64_t) reinterpret_cast<std::uintptr_t> (call) * 0x9e3779b97f4a7c15ull;
        const auto from = juce::jmax (0, stack.chargedFrame);

        for (int i = from; i < juce::jmin (stack.depth, from + framesInKey); ++i)
            key = (key ^ reinterpret_cast<std::uintptr_t> (stack.frames[i])) * 0x100000001b3ull;

        // Zero marks a free slot, so no site may have it as its key.
        return key == 0 ? 1 : key;
    }

    /** The site's text: the call, whose code made it (the plug-in's functions from the one that
        made it, up to the first that is not the plug-in's), and the whole stack of an
        unattributed one.
    */
    juce::String describeSite (const char* call, const CallAttribution::Stack& stack, bool isUnattributed)
    {
        juce::StringArray lines;

        if (isUnattributed)
        {
            lines.add (juce::String (call) + " made for nobody known, from:");

            for (int i = 0; i < stack.depth; ++i)
                lines.add ("    " + CallAttribution::describeFrame (stack.frames[i]));

            return lines.joinIntoString ("\n");
        }

        const auto at = stack.chargedFrame;
        lines.add (juce::String (call) + " in " + CallAttribution::functionAt (stack.frames[at]));

        for (int i = at + 1; i < stack.depth && CallAttribution::isInPlugin (stack.frames[i]); ++i)
            lines.add ("    from " + CallAttribution::functionAt (stack.frames[i]));

        if (at > 0)
            lines.add ("    (through " + CallAttribution::functionAt (stack.frames[0]) + ")");

        return lines.joinIntoString ("\n");
    }
} // namespace

void CallSites::record (const char* call,
                        const CallAttribution::Stack& stack,
                        bool isAllowed,
                        bool isUnattributed) noexcept
{
    const auto key = keyOfSite (call, stack, framesInKey);

    for (int probe = 0; probe < maxSites; ++probe)
    {
        // Probing wraps round: after slot 127 comes slot 0.
        auto& site = sites[(key + (std::uint64_t) probe) % maxSites];
        std::uint64_t expected = 0;

        // A failed exchange leaves the slot's present key in expected; if that is this site's key,
        // the call is only counted.
        if (site.key.compare_exchange_strong (expected, key))
        {
            site.call = call;
            site.isAllowed = isAllowed;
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

void CallSites::clear() noexcept
{
    for (auto& site : sites)
    {
        site.isFilled = false;
        site.count = 0;
        site.key = 0;
    }

    unrecorded = 0;
}

juce::StringArray CallSites::describe (bool allowedOnes) const
{
    // Sites that differ only in code of the plug-in's that has no symbol read the same: one entry.
    std::map<juce::String, long> counts;

    // A slot claimed but not yet filled is skipped, as its plain fields may still be being
    // written.
    for (const auto& site : sites)
        if (site.isFilled.load (std::memory_order_acquire) && site.isAllowed == allowedOnes)
            counts[describeSite (site.call, site.stack, site.isUnattributed)] += site.count.load();

    juce::StringArray texts;

    for (const auto& [text, count] : counts)
        texts.add (juce::String (count) + (count == 1 ? " call: " : " calls: ") + text);

    if (! allowedOnes && unrecorded.load() > 0)
        texts.add (juce::String (unrecorded.load()) + " calls at sites beyond the first " + juce::String (maxSites));

    return texts;
}

} // namespace vn::test

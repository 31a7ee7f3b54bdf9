#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <atomic>
#include <string>

namespace vn::test
{

/** The references the plug-in holds to one of the host's objects that the test owns outright.

    A host's objects are counted: a restart or an edit that the plug-in's message thread is still
    delivering when the host releases the last instance, or leaves the module (which returns without
    waiting for a thread that is in the host), keeps the host's object alive until the delivery is
    back and lets go of it. The test's objects are members of its fixture instead, so their owner
    waits until the plug-in has let go before they go (see areLetGo), and then checks that it let go
    of exactly what it took (see whatWasLetGoAmiss).
*/
class PluginReferences
{
public:
    Steinberg::uint32 add() noexcept
    {
        ++taken;
        return (Steinberg::uint32) ++count;
    }

    Steinberg::uint32 release() noexcept
    {
        const auto left = --count;

        if (left < 0)
            releasedUntaken = true;

        return (Steinberg::uint32) left;
    }

    /** A controller released without being terminated never gives back the reference its handler
        took: the host counts it as kept for good.
    */
    void keepOneForGood() noexcept { ++keptForGood; }

    /** The plug-in holds none beyond those kept for good: no call into the object is under way,
        nor about to let go of it. Also true once it has let go of more than it took, which
        whatWasLetGoAmiss names.
    */
    bool areLetGo() const noexcept { return count.load() <= keptForGood.load(); }

    /** Once let go: empty when the plug-in took a reference (it was handed the object) and gave
        back every one it took but those kept for good, never more; otherwise what went amiss.
    */
    std::string whatWasLetGoAmiss() const
    {
        const auto references = "taken " + std::to_string (taken.load()) + ", released "
                                + std::to_string (taken.load() - count.load()) + ", kept for good "
                                + std::to_string (keptForGood.load());

        if (taken.load() == 0)
            return "the plug-in never took a reference to the object it was handed";

        if (releasedUntaken.load() || count.load() < keptForGood.load())
            return "the plug-in released more references than it took: " + references;

        if (count.load() != keptForGood.load())
            return "the plug-in still holds references: " + references;

        return {};
    }

private:
    std::atomic<int> count { 0 }, taken { 0 }, keptForGood { 0 };
    std::atomic<bool> releasedUntaken { false };
};

} // namespace vn::test

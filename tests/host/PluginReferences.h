#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <atomic>

namespace vn::test
{

/** The references the plug-in holds to one of the host's objects that the test owns outright.

    A host's objects are counted: a restart or an edit that the plug-in's message thread is still
    delivering when the host releases the last instance, or leaves the module (which returns without
    waiting for a thread that is in the host), keeps the host's object alive until the delivery is
    back and lets go of it. The test's objects are members of its fixture instead, so their owner
    waits until the plug-in has let go before they go (see areLetGo).
*/
class PluginReferences
{
public:
    Steinberg::uint32 add() noexcept { return (Steinberg::uint32) ++count; }
    Steinberg::uint32 release() noexcept { return (Steinberg::uint32) --count; }

    /** A controller released without being terminated never gives back the reference its handler
        took: the host counts it as kept for good.
    */
    void keepOneForGood() noexcept { ++keptForGood; }

    /** The plug-in holds none beyond those kept for good: no call into the object is under way,
        nor about to let go of it.
    */
    bool areLetGo() const noexcept { return count.load() <= keptForGood.load(); }

private:
    std::atomic<int> count { 0 }, keptForGood { 0 };
};

} // namespace vn::test

/*
 * Charges each heap call that HeapFunctions reports to the newest live counter on the calling
 * thread. A nested counter hides the outer one until its destructor restores it, so counters must
 * end in reverse order on the thread that made them.
 */
#include "AllocationCounter.h"

#include "HeapFunctions.h"

namespace vn::test
{

namespace
{
    thread_local ScopedAllocationCounter* activeCounter = nullptr;
} // namespace

void noteHeapCall (HeapFunctions::Call call, std::size_t bytes, const void*) noexcept
{
    auto* counter = activeCounter;

    if (counter == nullptr)
        return;

    if (call == HeapFunctions::Call::allocation)
    {
        ++counter->count;
        counter->bytes += bytes;
    }
    else
    {
        // Every other kind of call counts as a release and leaves the byte total unchanged.
        ++counter->frees;
    }
}

namespace
{
    [[maybe_unused]] const bool isObserving = [] {
        HeapFunctions::addObserver (noteHeapCall);
        return true;
    }();
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : previous (activeCounter)
{
    activeCounter = this;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { activeCounter = previous; }

bool ScopedAllocationCounter::isAvailable() noexcept { return HeapFunctions::areReplaced(); }

} // namespace vn::test

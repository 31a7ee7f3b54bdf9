#pragma once

namespace vn::test
{

/** Counts every heap allocation and release made on the calling thread while it lives. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long getAllocations() const noexcept;
    long getDeallocations() const noexcept;

private:
    long startAllocations, startDeallocations;
};

} // namespace vn::test

#pragma once

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

namespace vn::test
{
/** The function of that name that the program's replacement stands in front of (glibc's, of that
    version first where glibc keeps an older one too), kept in the slot after the first call.
*/
inline void* findNextFunctionOnce (std::atomic<void*>& slot, const char* name, const char* version) noexcept
{
    if (auto* known = slot.load (std::memory_order_acquire))
        return known;

    auto* function = version != nullptr ? ::dlvsym (RTLD_NEXT, name, version) : nullptr;

    if (function == nullptr)
        function = ::dlsym (RTLD_NEXT, name);

    if (function == nullptr)
        std::abort();

    slot.store (function, std::memory_order_release);
    return function;
}
} // namespace vn::test

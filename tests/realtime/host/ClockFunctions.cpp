// The clock functions of the real-time host test: clock_gettime, gettimeofday and time. The vDSO
// answers them in user space where the machine's clocksource allows it (TSC) and falls back to the
// system call where it does not (some hypervisors' clocks, HPET), so the system call traps alone
// would see a plug-in's clock reads on some machines and not on others. Replaced here, as the
// blocking functions are, each read on a trapped thread is shown to the traps' observer as the
// system call it stands for, however it is then served, and glibc's own function runs out of the
// observers' sight: the verdict is the same on every machine. The program exports them
// (ClockFunctions.list), so that the plug-in binds to them too.
#include "HeapFunctions.h"
#include "NextFunction.h"
#include "SanitizerRuntime.h"
#include "SystemCallTraps.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/time.h>

#if ! ZORCH2_SANITIZER_RUNTIME && defined(__x86_64__) && defined(__linux__)
namespace
{

/** Shows the read as its system call, made by the code the replaced function returns to. */
void show (long number, long first, long second, const void* caller) noexcept
{
    const long arguments[] = { first, second, 0, 0, 0, 0 };
    vn::test::SystemCallTraps::showAsSystemCall (number, arguments, caller);
}
} // namespace

// clang-format off
# define ZORCH2_NEXT(name, version)                                                         \
    reinterpret_cast<decltype (&::name)> ([]() noexcept {                                   \
        static std::atomic<void*> slot { nullptr };                                         \
        return vn::test::findNextFunctionOnce (slot, #name, version);                                             \
    }())
// clang-format on

extern "C" {
int clock_gettime (clockid_t clock, timespec* now) noexcept
{
    show (SYS_clock_gettime, clock, reinterpret_cast<long> (now), __builtin_return_address (0));
    // A system call the vDSO falls back to is the read already shown.
    const vn::test::HeapFunctions::ObservingScope unseen;
    return ZORCH2_NEXT (clock_gettime, "GLIBC_2.17") (clock, now);
}

int gettimeofday (timeval* now, void* zone) noexcept
{
    show (SYS_gettimeofday, reinterpret_cast<long> (now), reinterpret_cast<long> (zone), __builtin_return_address (0));
    const vn::test::HeapFunctions::ObservingScope unseen;
    return ZORCH2_NEXT (gettimeofday, "GLIBC_2.2.5") (now, zone);
}

time_t time (time_t* now) noexcept
{
    show (SYS_time, reinterpret_cast<long> (now), 0, __builtin_return_address (0));
    const vn::test::HeapFunctions::ObservingScope unseen;
    return ZORCH2_NEXT (time, "GLIBC_2.2.5") (now);
}
}
#endif

// The blocking functions of the real-time host test. Each call is shown to the observers, then
// made by glibc's own function, found once with dlsym. The program exports them, so that the
// plug-in's library binds to them too.
#include "BlockingFunctions.h"

#include "HeapFunctions.h"
#include "NextFunction.h"
#include "SanitizerRuntime.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#define ZORCH2_REPLACE_BLOCKING_FUNCTIONS (! ZORCH2_SANITIZER_RUNTIME)

namespace vn::test::BlockingFunctions
{
namespace
{
    constexpr int maxObservers = 4;
    std::atomic<Observer> observers[maxObservers] {};
    std::atomic<int> numObservers { 0 };

    [[maybe_unused]] void show (Call call, const char* function, const void* object, const void* caller) noexcept
    {
        // The heap functions' scope: an observer's own heap and blocking calls are shown to nobody.
        const HeapFunctions::ObservingScope scope;

        if (! scope.isFirst())
            return;

        const auto count = numObservers.load (std::memory_order_acquire);

        for (int i = 0; i < count; ++i)
            if (auto* observer = observers[i].load (std::memory_order_acquire))
                observer (call, function, object, caller);
    }

    /** Whether a futex operation waits: FUTEX_WAIT and its kin, and the priority-inheritance
        locks. The wakes, requeues and FUTEX_TRYLOCK_PI never block.
    */
    [[maybe_unused]] bool isFutexWait (long operation) noexcept
    {
        switch (operation & FUTEX_CMD_MASK)
        {
            case FUTEX_WAIT:
            case FUTEX_WAIT_BITSET:
            case FUTEX_LOCK_PI:
#ifdef FUTEX_LOCK_PI2
            case FUTEX_LOCK_PI2:
#endif
            case FUTEX_WAIT_REQUEUE_PI:
                return true;
            default:
                return false;
        }
    }
} // namespace

bool areReplaced() noexcept { return ZORCH2_REPLACE_BLOCKING_FUNCTIONS != 0; }

void addObserver (Observer observer) noexcept
{
    const auto slot = numObservers.load();

    if (slot >= maxObservers)
        std::abort();

    observers[slot].store (observer, std::memory_order_release);
    numObservers.store (slot + 1, std::memory_order_release);
}

} // namespace vn::test::BlockingFunctions

#if ZORCH2_REPLACE_BLOCKING_FUNCTIONS
namespace blocking = vn::test::BlockingFunctions;
using blocking::Call;

// glibc's function, looked up on its first call (a static of constant initialisation: no guard,
// no heap call). The condition variable functions have an older version of glibc 2.2.5 beside
// the current one of 2.3.2, which callers bind to.
// clang-format off
# define ZORCH2_NEXT_VERSION(name, version)                                                  \
    reinterpret_cast<decltype (&::name)> ([]() noexcept {                                   \
        static std::atomic<void*> slot { nullptr };                                         \
        return vn::test::findNextFunctionOnce (slot, #name, version);                                   \
    }())
# define ZORCH2_NEXT(name) ZORCH2_NEXT_VERSION (name, nullptr)
# define ZORCH2_SHOW(call, name, object) blocking::show (call, #name, object, __builtin_return_address (0))
// clang-format on

extern "C" {
int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    ZORCH2_SHOW (Call::mutexLock, pthread_mutex_lock, mutex);
    return ZORCH2_NEXT (pthread_mutex_lock) (mutex);
}

int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* deadline) noexcept
{
    ZORCH2_SHOW (Call::mutexLock, pthread_mutex_timedlock, mutex);
    return ZORCH2_NEXT (pthread_mutex_timedlock) (mutex, deadline);
}

int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline) noexcept
{
    ZORCH2_SHOW (Call::mutexLock, pthread_mutex_clocklock, mutex);
    return ZORCH2_NEXT (pthread_mutex_clocklock) (mutex, clock, deadline);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    ZORCH2_SHOW (Call::readWriteLock, pthread_rwlock_rdlock, lock);
    return ZORCH2_NEXT (pthread_rwlock_rdlock) (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    ZORCH2_SHOW (Call::readWriteLock, pthread_rwlock_wrlock, lock);
    return ZORCH2_NEXT (pthread_rwlock_wrlock) (lock);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const timespec* deadline) noexcept
{
    ZORCH2_SHOW (Call::readWriteLock, pthread_rwlock_timedrdlock, lock);
    return ZORCH2_NEXT (pthread_rwlock_timedrdlock) (lock, deadline);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const timespec* deadline) noexcept
{
    ZORCH2_SHOW (Call::readWriteLock, pthread_rwlock_timedwrlock, lock);
    return ZORCH2_NEXT (pthread_rwlock_timedwrlock) (lock, deadline);
}

int pthread_rwlock_clockrdlock (pthread_rwlock_t* lock, clockid_t clock, const timespec* deadline) noexcept
{
    ZORCH2_SHOW (Call::readWriteLock, pthread_rwlock_clockrdlock, lock);
    return ZORCH2_NEXT (pthread_rwlock_clockrdlock) (lock, clock, deadline);
}

int pthread_rwlock_clockwrlock (pthread_rwlock_t* lock, clockid_t clock, const timespec* deadline) noexcept
{
    ZORCH2_SHOW (Call::readWriteLock, pthread_rwlock_clockwrlock, lock);
    return ZORCH2_NEXT (pthread_rwlock_clockwrlock) (lock, clock, deadline);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    ZORCH2_SHOW (Call::conditionWait, pthread_cond_wait, condition);
    return ZORCH2_NEXT_VERSION (pthread_cond_wait, "GLIBC_2.3.2") (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* deadline)
{
    ZORCH2_SHOW (Call::conditionWait, pthread_cond_timedwait, condition);
    return ZORCH2_NEXT_VERSION (pthread_cond_timedwait, "GLIBC_2.3.2") (condition, mutex, deadline);
}

int pthread_cond_clockwait (pthread_cond_t* condition,
                            pthread_mutex_t* mutex,
                            clockid_t clock,
                            const timespec* deadline)
{
    ZORCH2_SHOW (Call::conditionWait, pthread_cond_clockwait, condition);
    return ZORCH2_NEXT (pthread_cond_clockwait) (condition, mutex, clock, deadline);
}

int sem_wait (sem_t* semaphore)
{
    ZORCH2_SHOW (Call::semaphoreWait, sem_wait, semaphore);
    return ZORCH2_NEXT (sem_wait) (semaphore);
}

int sem_timedwait (sem_t* semaphore, const timespec* deadline)
{
    ZORCH2_SHOW (Call::semaphoreWait, sem_timedwait, semaphore);
    return ZORCH2_NEXT (sem_timedwait) (semaphore, deadline);
}

int sem_clockwait (sem_t* semaphore, clockid_t clock, const timespec* deadline)
{
    ZORCH2_SHOW (Call::semaphoreWait, sem_clockwait, semaphore);
    return ZORCH2_NEXT (sem_clockwait) (semaphore, clock, deadline);
}

// Only the futex waits are shown; every system call is passed on with the six arguments a system
// call can take (reading more than the caller passed is harmless in the x86-64 and AArch64
// calling conventions, as for glibc's own syscall()).
long syscall (long number, ...) noexcept
{
    long arguments[6];
    va_list list;
    va_start (list, number);

    for (auto& argument : arguments)
        argument = va_arg (list, long);

    va_end (list);

    if (number == SYS_futex && blocking::isFutexWait (arguments[1]))
        ZORCH2_SHOW (Call::futexWait, syscall (SYS_futex), reinterpret_cast<const void*> (arguments[0]));
# ifdef SYS_futex_waitv
    else if (number == SYS_futex_waitv)
        ZORCH2_SHOW (Call::futexWait, syscall (SYS_futex_waitv), reinterpret_cast<const void*> (arguments[0]));
# endif

    return ZORCH2_NEXT (syscall) (number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                                  arguments[5]);
}
}
#endif

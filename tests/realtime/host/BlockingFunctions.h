#pragma once

namespace vn::test
{

/** The real-time host test's replacements of the functions a thread blocks in: mutex locks
    (pthread_mutex_lock and its timed forms, which std::mutex and juce::CriticalSection use),
    read-write locks, condition variable waits, semaphore waits and futex waits made through
    syscall() (libstdc++'s std::atomic waits and semaphores). Each forwards to glibc's own after
    showing the call to the observers. The program exports them, so that a plug-in it loads binds
    to them (BlockingFunctions.list).

    The forms that never block (pthread_mutex_trylock and the other try forms, futex wakes) are
    not replaced. juce::SpinLock takes no lock of the system's: its atomic exchange is compiled
    into the code that uses it, and when contended it spins and yields, never sleeping in the
    kernel, so it is not seen here.
*/
namespace BlockingFunctions
{
    /** False in sanitizer builds, whose runtime intercepts these functions itself: nothing is seen. */
    bool areReplaced() noexcept;

    enum class Call
    {
        mutexLock,
        readWriteLock,
        conditionWait,
        semaphoreWait,
        futexWait
    };

    /** Sees a blocking call on the thread that makes it, before it is made. `function` names the
        replaced function; `object` is what it waits for (the mutex, lock, condition variable,
        semaphore or futex word); `caller` is the return address in the code that called it. An
        observer must not throw; blocking and heap calls it makes itself are made but not shown.
    */
    using Observer = void (*) (Call call, const char* function, const void* object, const void* caller) noexcept;

    /** Adds an observer for the rest of the program (at most four; call before the threads it
        watches start).
    */
    void addObserver (Observer observer) noexcept;
} // namespace BlockingFunctions

} // namespace vn::test

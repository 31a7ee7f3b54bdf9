#pragma once

namespace vn::test
{

/** Shows the real-time host test every system call a thread makes, as the heap and blocking
    functions show theirs: a thread that asks for it gets a seccomp filter of its own, which sends
    it SIGSYS for each system call, and the program's handler shows the call to the observer, then
    makes it in the thread's place and hands back its result.

    Everything the thread's code asks the kernel for is seen: calls through libc's wrappers, the
    syscall() function and instructions inlined anywhere. Calls that the vDSO serves in user space
    (clock_gettime, gettimeofday, time) are not system calls, and are served so or not depending on
    the machine's clocksource: the program's replacements of those functions (ClockFunctions.cpp)
    show each read as its system call instead, whichever way it is served. Thread creation and
    rt_sigreturn pass untrapped (the kernel must make them from the caller's own instruction: a new
    thread starts after it, and rt_sigreturn ends each signal handler); the signal mask changes that
    go with creating a thread are seen. x86-64 Linux only.
*/
namespace SystemCallTraps
{
    /** False in sanitizer builds (whose runtimes make system calls of their own for the code they
        watch), on other processors, and where the kernel refuses the filter: nothing is seen.
    */
    bool areAvailable() noexcept;

    /** Whether this build has the traps (x86-64 Linux, no sanitizer runtime): where it has and
        they are not available, the machine refused them.
    */
    bool areBuiltIn() noexcept;

    /** Sees a system call on the thread that makes it, before it is made, with its six arguments.
        `caller` is the address right after the instruction that made it, where the thread goes on:
        its return address, as CallAttribution reads it. The observer runs in a signal handler: it must not throw, and
        must make no heap call and take no lock another thread of the program may hold; its own
        system calls are made but not shown, as are heap and blocking calls it makes.
    */
    using Observer = void (*) (long number, const long* arguments, const void* caller) noexcept;

    /** Sets the observer for the rest of the program (call before the threads it watches start). */
    void setObserver (Observer observer) noexcept;

    /** Shows a call that stands for a system call (a clock read the vDSO may serve without one)
        to the observer, as a trapped call is shown, when the calling thread's system calls are
        trapped; `caller` is the return address in the code that called it.
    */
    void showAsSystemCall (long number, const long* arguments, const void* caller) noexcept;

    /** Traps the calling thread's system calls until it ends (a filter cannot be taken back), and
        those of the threads it starts. False when not available.
    */
    bool trapThisThread() noexcept;

    /** The system call's name (`write`), or "an unknown system call". */
    const char* nameOf (long number) noexcept;
} // namespace SystemCallTraps

} // namespace vn::test

// The system call traps of the real-time host test. A thread that asks gets a seccomp filter that
// sends it SIGSYS for every system call but those made by one instruction: the trampoline's below,
// through which the handler makes the trapped call in the thread's place. The handler runs on the
// thread that made the call, with its stack, so the observer reads who made it.
#include "SystemCallTraps.h"

#include "HeapFunctions.h"
#include "SanitizerRuntime.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__x86_64__) && defined(__linux__) && ! ZORCH2_SANITIZER_RUNTIME
# define ZORCH2_TRAP_SYSTEM_CALLS 1
# include <linux/audit.h>
# include <linux/filter.h>
# include <linux/seccomp.h>
# include <sys/prctl.h>
# include <sys/syscall.h>
# include <ucontext.h>
# include <unistd.h>
#else
# define ZORCH2_TRAP_SYSTEM_CALLS 0
#endif

#if ZORCH2_TRAP_SYSTEM_CALLS
// Makes a system call with up to six arguments and returns what the kernel returned (a negative
// error number on failure; errno is left alone). The filter lets through the calls its one
// syscall instruction makes: zorch2_after_system_call is the address after it, which the kernel
// hands the filter as the call's instruction pointer.
extern "C" long zorch2_make_system_call (long number, long, long, long, long, long, long) noexcept;
extern "C" const char zorch2_after_system_call[];

asm(R"(
    .text
    .p2align 4
    .globl zorch2_make_system_call
    .hidden zorch2_make_system_call
    .type zorch2_make_system_call, @function
zorch2_make_system_call:
    .cfi_startproc
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
    .globl zorch2_after_system_call
    .hidden zorch2_after_system_call
zorch2_after_system_call:
    ret
    .cfi_endproc
    .size zorch2_make_system_call, .-zorch2_make_system_call
)");
#endif

namespace vn::test::SystemCallTraps
{
namespace
{
    struct NamedCall
    {
        long number;
        const char* name;
    };

    // The kernel's names, read from its header at configure time.
    constexpr NamedCall namedCalls[] = {
#include "SystemCallNames.inc"
        { -1, "an unknown system call" },
    };

    std::atomic<Observer> observer { nullptr };

#if ZORCH2_TRAP_SYSTEM_CALLS
    // Set on a thread once its filter is in; counted on it by the handler (the executable's own
    // TLS, which a signal handler may use).
    thread_local bool isTrapped = false;
    thread_local long trappedOnThisThread = 0;

    void show (long number, const long* arguments, const void* caller) noexcept
    {
        // The heap functions' scope: what the observer does is shown to nobody, and neither is a
        // call made while the thread runs an observer of the heap or blocking functions (the test
        // host's bookkeeping).
        const HeapFunctions::ObservingScope scope;

        if (scope.isFirst())
            if (auto* seeing = observer.load (std::memory_order_acquire))
                seeing (number, arguments, caller);
    }

    // The signal mask as the kernel keeps it: 64 signals.
    using KernelSignalMask = std::uint64_t;
    constexpr KernelSignalMask trapSignal = KernelSignalMask { 1 } << (SIGSYS - 1);

    /** rt_sigprocmask, with SIGSYS kept out of the mask: a trap while it is blocked would kill the
        process, and glibc blocks every signal while it starts a thread and as a thread ends. The
        mask the call leaves goes into the context the thread returns to, as the kernel restores
        that one when the handler returns.
    */
    long changeSignalMask (greg_t* registers, ucontext_t& thread) noexcept
    {
        const auto bytes = registers[REG_R10];
        auto newMask = registers[REG_RSI];
        KernelSignalMask withTrapSignal = 0;

        if (newMask != 0 && bytes == sizeof (KernelSignalMask))
        {
            std::memcpy (&withTrapSignal, reinterpret_cast<const void*> (newMask), sizeof withTrapSignal);
            withTrapSignal &= ~trapSignal;
            newMask = reinterpret_cast<greg_t> (&withTrapSignal);
        }

        const auto result =
            zorch2_make_system_call (SYS_rt_sigprocmask, registers[REG_RDI], newMask, registers[REG_RDX], bytes, 0, 0);
        KernelSignalMask now = 0;

        if (result == 0
            && zorch2_make_system_call (SYS_rt_sigprocmask, SIG_BLOCK, 0, reinterpret_cast<long> (&now), sizeof now, 0,
                                        0)
                   == 0)
        {
            now &= ~trapSignal;
            std::memcpy (&thread.uc_sigmask, &now, sizeof now);
        }

        return result;
    }

    /** SIGSYS from the filter: shows the call, makes it with the thread's arguments and puts the
        result where the thread reads it once the handler returns (it goes on after its syscall
        instruction).
    */
    void onTrappedCall (int, siginfo_t* info, void* context) noexcept
    {
        auto& thread = *static_cast<ucontext_t*> (context);
        auto* registers = thread.uc_mcontext.gregs;
        const auto savedErrno = errno;
        const long number = info->si_syscall;
        ++trappedOnThisThread;

        const long arguments[] = { registers[REG_RDI], registers[REG_RSI], registers[REG_RDX],
                                   registers[REG_R10], registers[REG_R8],  registers[REG_R9] };
        show (number, arguments, reinterpret_cast<const void*> (registers[REG_RIP]));

        registers[REG_RAX] = number == SYS_rt_sigprocmask
                                 ? changeSignalMask (registers, thread)
                                 : zorch2_make_system_call (number, arguments[0], arguments[1], arguments[2],
                                                            arguments[3], arguments[4], arguments[5]);
        errno = savedErrno;
    }

    bool installHandler() noexcept
    {
        // No SIGSYS blocked in the handler: a system call the observer makes is trapped and made.
        struct sigaction action
        {};
        action.sa_sigaction = onTrappedCall;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset (&action.sa_mask);
        return ::sigaction (SIGSYS, &action, nullptr) == 0;
    }

    bool installFilter() noexcept
    {
        const auto after = reinterpret_cast<std::uint64_t> (zorch2_after_system_call);
        constexpr auto load = BPF_LD | BPF_W | BPF_ABS;
        constexpr auto ifEqual = BPF_JMP | BPF_JEQ | BPF_K;
        constexpr auto give = BPF_RET | BPF_K;

        // Jump offsets count the instructions skipped when the test holds, then when it does not.
        sock_filter program[] = {
            // Calls of another ABI (int 0x80) pass: the handler would make them as 64-bit calls.
            BPF_STMT (load, offsetof (seccomp_data, arch)),
            BPF_JUMP (ifEqual, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT (give, SECCOMP_RET_ALLOW),

            // Thread and process creation and the end of a signal handler pass.
            BPF_STMT (load, offsetof (seccomp_data, nr)),
            BPF_JUMP (ifEqual, __NR_rt_sigreturn, 4, 0),
            BPF_JUMP (ifEqual, __NR_clone, 3, 0),
            BPF_JUMP (ifEqual, __NR_clone3, 2, 0),
            BPF_JUMP (ifEqual, __NR_fork, 1, 0),
            BPF_JUMP (ifEqual, __NR_vfork, 0, 1),
            BPF_STMT (give, SECCOMP_RET_ALLOW),

            // The trampoline's calls pass; every other call is trapped.
            BPF_STMT (load, offsetof (seccomp_data, instruction_pointer)),
            BPF_JUMP (ifEqual, (std::uint32_t) after, 0, 3),
            BPF_STMT (load, offsetof (seccomp_data, instruction_pointer) + 4),
            BPF_JUMP (ifEqual, (std::uint32_t) (after >> 32), 0, 1),
            BPF_STMT (give, SECCOMP_RET_ALLOW),
            BPF_STMT (give, SECCOMP_RET_TRAP),
        };

        const sock_fprog filter { (unsigned short) (sizeof (program) / sizeof (program[0])), program };

        // No new privileges lets an unprivileged thread install a filter; without the
        // synchronising flag, the filter is this thread's alone.
        return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
               && zorch2_make_system_call (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, reinterpret_cast<long> (&filter), 0,
                                           0, 0)
                      == 0;
    }
#endif
} // namespace

bool areAvailable() noexcept
{
#if ZORCH2_TRAP_SYSTEM_CALLS
    // Tried once on a thread of its own, which the filter then holds until it ends.
    static const bool available = [] {
        auto isWorking = false;

        try
        {
            std::thread probe ([&isWorking] {
                if (! trapThisThread())
                    return;

                const auto before = trappedOnThisThread;
                [[maybe_unused]] const auto parent = ::getppid();
                isWorking = trappedOnThisThread > before;
            });
            probe.join();
        }
        catch (...)
        {
            return false;
        }

        return isWorking;
    }();

    return available;
#else
    return false;
#endif
}

bool areBuiltIn() noexcept { return ZORCH2_TRAP_SYSTEM_CALLS != 0; }

void showAsSystemCall ([[maybe_unused]] long number,
                       [[maybe_unused]] const long* arguments,
                       [[maybe_unused]] const void* caller) noexcept
{
#if ZORCH2_TRAP_SYSTEM_CALLS
    if (isTrapped)
        show (number, arguments, caller);
#endif
}

void setObserver (Observer observerToUse) noexcept { observer.store (observerToUse, std::memory_order_release); }

bool trapThisThread() noexcept
{
#if ZORCH2_TRAP_SYSTEM_CALLS
    static const bool hasHandler = installHandler();

    if (! isTrapped)
        isTrapped = hasHandler && installFilter();

    return isTrapped;
#else
    return false;
#endif
}

const char* nameOf (long number) noexcept
{
    const auto* call = namedCalls;

    while (call->number >= 0 && call->number != number)
        ++call;

    return call->name;
}

} // namespace vn::test::SystemCallTraps

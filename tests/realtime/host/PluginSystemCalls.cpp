// Charges each system call made on an audio thread to the library that made it, and lets the
// plug-in's allowed calls through by the function that makes them. The calls come from the
// program's system call traps (SystemCallTraps), installed on each audio thread.
#include "PluginSystemCalls.h"

#include "CallAttribution.h"
#include "CallSites.h"
#include "PluginBlockingCalls.h"
#include "SystemCallTraps.h"

#include <atomic>
#include <linux/futex.h>
#include <sys/syscall.h>

namespace vn::test::PluginSystemCalls
{
namespace
{
    struct AllowedCall
    {
        long number;

        /** The plug-in's function whose own code makes the call, through libc's wrapper. */
        const char* maker;
    };

    /** The system calls the plug-in's processing path may make on the audio thread, each by its
        number and the function that makes it, so that the same call made anywhere else fails.
        Besides these, JUCE's locks allowed by name (PluginBlockingCalls.cpp) make futex calls when
        contended: a wait as the audio thread takes one, a wake as it lets one go for a thread
        waiting. They are allowed on those locks' futex words, for the reasons given there; the
        wake is made by glibc's pthread_mutex_unlock, which JUCE reaches with a jump from the end
        of the taker, so that no frame of the taker's is left to tell it by.
    */
    const AllowedCall allowedCalls[] = {
        // The eventfd write that wakes the plug-in's message thread when the audio thread posts to
        // a MessageThreadMailbox (a parameter's new value for the editor's controls, a new latency
        // for the host) while the mailboxes' poller sleeps: the first post after it went to sleep;
        // the posts after it, until it sleeps again, make none. The write never blocks (the
        // eventfd is non-blocking) and takes no lock of user space. Without it the poller would
        // have to tick all the time, waking an idle plug-in's message thread for nothing.
        { SYS_write, "vn::pluginCore::MessageThreadMailboxPoller::wakeUp" },
    };

    constexpr auto numAllowedCalls = (int) (sizeof (allowedCalls) / sizeof (allowedCalls[0]));

    // Written by watch() while no audio thread runs; read by the observer.
    CallAttribution::CodeRanges makers[numAllowedCalls];

    std::atomic<long> systemCalls { 0 }, allowed { 0 }, unattributed { 0 };

    // The sites recorded since recordFromNowOn().
    CallSites sites;

    constexpr auto futexOnAllowedLock = "futex on a lock of JUCE's allowed by name";

    bool isFutexOnAllowedLock (long number, const long* arguments) noexcept
    {
        return number == SYS_futex && isLockOwnFutexCall (arguments)
               && PluginBlockingCalls::isAllowedLock (reinterpret_cast<const void*> (arguments[0]));
    }

    /** A call of one of the allowed makers, charged to the plug-in by the maker's own frame. */
    bool isMadeByAllowedMaker (long number, const CallAttribution::Stack& stack) noexcept
    {
        if (stack.chargedFrame < 0)
            return false;

        for (int i = 0; i < numAllowedCalls; ++i)
            if (allowedCalls[i].number == number && makers[i].holdCallReturningTo (stack.frames[stack.chargedFrame]))
                return true;

        return false;
    }

    // Runs in the trap's signal handler.
    void noteCall (long number, const long* arguments, const void* caller) noexcept
    {
        CallAttribution::charge (
            caller,
            [&] (const CallAttribution::Stack& stack) {
            const auto isOnAllowedLock = isFutexOnAllowedLock (number, arguments);
            const auto isAllowedCall = isOnAllowedLock || isMadeByAllowedMaker (number, stack);
            (isAllowedCall ? allowed : systemCalls).fetch_add (1);
            sites.record (isOnAllowedLock ? futexOnAllowedLock : SystemCallTraps::nameOf (number), stack, isAllowedCall,
                          false);
            },
            [&] (const CallAttribution::Stack& stack) {
            unattributed.fetch_add (1);
            sites.record (SystemCallTraps::nameOf (number), stack, false, true);
        });
    }
} // namespace

bool isLockOwnFutexCall (const long* arguments) noexcept
{
    const auto hasNoTimeout = arguments[3] == 0;

    switch (arguments[1] & ~(long) FUTEX_PRIVATE_FLAG)
    {
        case FUTEX_WAIT:
        case FUTEX_LOCK_PI:
#ifdef FUTEX_LOCK_PI2
        case FUTEX_LOCK_PI2:
#endif
            return hasNoTimeout;
        case FUTEX_WAKE:
        case FUTEX_UNLOCK_PI:
            return true;
        default:
            return false;
    }
}

bool isAvailable() noexcept { return SystemCallTraps::areAvailable(); }

bool isBuiltIn() noexcept { return SystemCallTraps::areBuiltIn(); }

void watch()
{
    if (! isAvailable())
        return;

    // JUCE's allowed locks, found by the blocking calls' counting.
    PluginBlockingCalls::watch();

    for (int i = 0; i < numAllowedCalls; ++i)
    {
        makers[i].count = 0;
        makers[i].add (CallAttribution::findPluginFunctions (allowedCalls[i].maker));
    }

    [[maybe_unused]] static const bool isObserving = [] {
        SystemCallTraps::setObserver (noteCall);
        CallAttribution::trapSystemCallsOfAudioThreads();
        return true;
    }();
}

Counts getTotals() noexcept { return { systemCalls.load(), allowed.load(), unattributed.load() }; }

void recordFromNowOn() noexcept { sites.clear(); }

juce::StringArray describeSystemCallSites() { return sites.describe (false); }

juce::StringArray describeAllowedSites() { return sites.describe (true); }

} // namespace vn::test::PluginSystemCalls

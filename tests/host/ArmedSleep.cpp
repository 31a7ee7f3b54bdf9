/*
 * One thread arms a sleep, a host callback on another takes it up in sleepIfArmed(), and wake()
 * can cut it short; one mutex guards the state they share. The finished sleep, read through get(),
 * then goes with a call log's entries to CallsDuringASleep, which picks out the calls begun within
 * it and sums up how long they took and were blocked.
 */
#include "ArmedSleep.h"

#include <algorithm>

namespace vn::test
{

void ArmedSleep::arm (std::chrono::milliseconds length)
{
    const std::lock_guard<std::mutex> lock { mutex };
    armed = length;
    // Until the new sleep ends, get() returns nothing rather than the previous one. An earlier
    // wake() is forgotten as well, but one that comes after this and before the callback ends the
    // sleep as soon as it starts.
    done.reset();
    wakeUp = false;
}

void ArmedSleep::sleepIfArmed()
{
    std::unique_lock<std::mutex> lock { mutex };
    std::optional<std::chrono::milliseconds> length;
    // Taking the length out disarms it, so later callbacks return at once until arm() is called
    // again.
    std::swap (length, armed);

    if (! length.has_value())
        return;

    // The host's callback itself sleeps: what the test is about.
    const auto start = CallLog::Clock::now();
    asleep = true;
    // The wait releases the mutex, so wake() and get() do not block meanwhile. It yields true when
    // woken and false when the length ran out; the condition keeps a spurious wake-up from ending
    // it.
    const auto wasWoken = woken.wait_for (lock, *length, [this] { return wakeUp; });
    asleep = false;
    done = HostCallbackSleep { start, CallLog::Clock::now(), wasWoken };
}

void ArmedSleep::wake()
{
    {
        const std::lock_guard<std::mutex> lock { mutex };
        wakeUp = true;
    }

    woken.notify_all();
}

std::optional<HostCallbackSleep> ArmedSleep::get() const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return done;
}

CallsDuringASleep::CallsDuringASleep (const std::vector<CallLog::Call>& calls, const HostCallbackSleep& sleep)
{
    std::vector<CallLog::Clock::duration> blocked;

    for (const auto& call : calls)
    {
        // Only the start decides: for a sleep from 100 to 200 ms, a call begun at 100 counts, one
        // begun at 99 or 200 does not, even if it overlaps.
        if (call.start < sleep.start || call.start >= sleep.end)
            continue;

        ++count;
        blocked.push_back (call.blocked);

        if (! longest.has_value() || call.length() > longest->length())
            longest = call;

        if (! blockedLongest.has_value() || call.blocked > blockedLongest->blocked)
            blockedLongest = call;

        if (call.end > sleep.end)
            returnedAfterTheSleep += (returnedAfterTheSleep.empty() ? "" : ", ") + call.what + " "
                                     + inMilliseconds (call.end - sleep.end) + " after";
    }

    if (! blocked.empty())
    {
        // With an even number this is the upper of the two middle values: of 1, 2, 3 and 9 ms it
        // gives 3 ms.
        const auto middle = blocked.begin() + (std::ptrdiff_t) (blocked.size() / 2);
        std::nth_element (blocked.begin(), middle, blocked.end());
        blockedMedian = *middle;
    }
}

std::string CallsDuringASleep::describe() const
{
    // Both optional calls are set once count is above zero, so this return must come before they
    // are read below.
    if (count == 0)
        return "no host calls during the sleep";

    return std::to_string (count) + " host calls during the sleep, longest " + longest->what + " "
           + inMilliseconds (longest->length()) + ", blocked " + inMilliseconds (blockedMedian)
           + " at the median, longest " + blockedLongest->what + " " + inMilliseconds (blockedLongest->blocked) + " of "
           + inMilliseconds (blockedLongest->length());
}

} // namespace vn::test

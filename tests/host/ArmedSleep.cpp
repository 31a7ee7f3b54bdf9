#include "ArmedSleep.h"

namespace vn::test
{

void ArmedSleep::arm (std::chrono::milliseconds length)
{
    const std::lock_guard<std::mutex> lock { mutex };
    armed = length;
    done.reset();
    wakeUp = false;
}

void ArmedSleep::sleepIfArmed()
{
    std::unique_lock<std::mutex> lock { mutex };
    std::optional<std::chrono::milliseconds> length;
    std::swap (length, armed);

    if (! length.has_value())
        return;

    // The host's callback itself sleeps: what the test is about.
    const auto start = CallLog::Clock::now();
    asleep = true;
    const auto wasWoken = woken.wait_for (lock, *length, [this] { return wakeUp; });
    asleep = false;
    done = HostCallbackSleep { start, CallLog::Clock::now(), std::this_thread::get_id(), wasWoken };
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

bool waitForAnotherThread (const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    for (const auto end = CallLog::Clock::now() + deadline; ! condition();)
    {
        if (CallLog::Clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace vn::test

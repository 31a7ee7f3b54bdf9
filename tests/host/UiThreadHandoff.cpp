/*
 * Lets other threads have a call run on the UI thread and get its result. run() queues a pointer
 * to a record on its own stack and blocks until serve() has run the call and set `done`, so the
 * record outlives its use.
 */
#include "UiThreadHandoff.h"

namespace vn::test
{

Steinberg::tresult UiThreadHandoff::run (const std::function<Steinberg::tresult()>& call, const char* what)
{
    const auto ui = uiThread.load();

    if (ui == std::thread::id() || ui == std::this_thread::get_id())
        return call();

    const CallsUnderWay::Scope waiting { handedCalls, std::string (what) + ", handed to the UI thread" };
    Handed handed { &call };
    std::unique_lock<std::mutex> lock { mutex };
    queue.push_back (&handed);
    ran.wait (lock, [&] { return handed.done; });
    return handed.result;
}

void UiThreadHandoff::serve()
{
    for (;;)
    {
        Handed* next = nullptr;

        {
            const std::lock_guard<std::mutex> lock { mutex };

            if (queue.empty())
                return;

            next = queue.front();
            queue.pop_front();
        }

        // Runs with the mutex released, so that other threads can queue calls meanwhile and the
        // call itself may use waiting().
        const auto result = (*next->call)();

        {
            const std::lock_guard<std::mutex> lock { mutex };
            next->result = result;
            next->done = true;
        }

        ran.notify_all();
    }
}

int UiThreadHandoff::waiting() const
{
    const std::lock_guard<std::mutex> lock { mutex };
    return (int) queue.size();
}

} // namespace vn::test

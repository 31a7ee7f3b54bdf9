/*
 * Keeps a count of the process's X errors and the newest of them: a static initialiser installs
 * the handler that writes both, and count() and last() read them under the same mutex.
 */
#include "XErrorLog.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

namespace XErrorLog
{
namespace
{
    std::mutex lock;
    int errors = 0;
    std::optional<Error> latest;

    int note (::Display* display, XErrorEvent* event)
    {
        char text[80] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) event->request_code);

        const std::scoped_lock held (lock);
        ++errors;
        latest = Error { event->error_code, event->request_code };
        // Xlib ignores this value; that the handler returns at all is what keeps the process
        // running.
        return 0;
    }

    // Before anything opens a connection.
    [[maybe_unused]] const auto installed = XSetErrorHandler (note);
} // namespace

int count()
{
    const std::scoped_lock held (lock);
    return errors;
}

std::optional<Error> last()
{
    const std::scoped_lock held (lock);
    return latest;
}
} // namespace XErrorLog

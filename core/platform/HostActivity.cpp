#include "HostActivity.h"

#include <juce_core/juce_core.h>

#include <optional>

#if JUCE_LINUX
# include <X11/Xatom.h>
# include <X11/Xlib.h>
# include <unistd.h>
#endif

namespace vn::pluginCore::platform
{

#if JUCE_LINUX
namespace
{
    /** A display connection of our own: the host's may belong to another toolkit. */
    struct ActivityDisplay
    {
        ActivityDisplay()
            : display (XOpenDisplay (nullptr))
        {
            if (display != nullptr)
            {
                activeWindowAtom = XInternAtom (display, "_NET_ACTIVE_WINDOW", True);
                pidAtom = XInternAtom (display, "_NET_WM_PID", True);
            }
        }

        ~ActivityDisplay()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        /** The first 32-bit item of a window property, or nothing. */
        std::optional<unsigned long> readProperty (Window window, Atom property, Atom type) const
        {
            Atom actualType = None;
            int actualFormat = 0;
            unsigned long items = 0, bytesAfter = 0;
            unsigned char* data = nullptr;

            const auto status = XGetWindowProperty (display, window, property, 0, 1, False, type, &actualType,
                                                    &actualFormat, &items, &bytesAfter, &data);
            std::optional<unsigned long> result;
            if (status == Success && data != nullptr && items > 0 && actualFormat == 32)
                result = *reinterpret_cast<unsigned long*> (data);
            if (data != nullptr)
                XFree (data);
            return result;
        }

        Display* display = nullptr;
        Atom activeWindowAtom = None, pidAtom = None;
    };
} // namespace

bool isHostApplicationActive()
{
    static ActivityDisplay x11;

    if (x11.display == nullptr || x11.activeWindowAtom == None || x11.pidAtom == None)
        return true;

    const auto active = x11.readProperty (DefaultRootWindow (x11.display), x11.activeWindowAtom, XA_WINDOW);
    if (! active.has_value())
        return true; // no window manager that reports the active window

    if (*active == 0)
        return false;

    const auto pid = x11.readProperty ((Window) *active, x11.pidAtom, XA_CARDINAL);
    return pid.has_value() && (pid_t) *pid == getpid();
}
#else
bool isHostApplicationActive() { return juce::Process::isForegroundProcess(); }
#endif

} // namespace vn::pluginCore::platform

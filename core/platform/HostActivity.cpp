#include "HostActivity.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
    #include <xcb/xcb.h>

    #include <cstdlib>
    #include <cstring>
    #include <optional>
    #include <unistd.h>
#endif

namespace vn::pluginCore::platform
{

#if JUCE_LINUX
namespace
{
    /** A connection of our own, through xcb: the host's may belong to another toolkit, and an
        error (a window that went away meanwhile) comes back as an answer instead of ending the
        process through Xlib's error handler. */
    struct ActivityConnection
    {
        ActivityConnection() : connection (xcb_connect (nullptr, nullptr))
        {
            if (xcb_connection_has_error (connection) != 0)
                return;

            if (const auto* setup = xcb_get_setup (connection))
            {
                const auto screens = xcb_setup_roots_iterator (setup);
                if (screens.rem > 0)
                    root = screens.data->root;
            }

            activeWindowAtom = internAtom ("_NET_ACTIVE_WINDOW");
            pidAtom = internAtom ("_NET_WM_PID");
        }

        ~ActivityConnection() { xcb_disconnect (connection); }

        bool isUsable() const
        {
            return xcb_connection_has_error (connection) == 0 && root != 0 && activeWindowAtom != 0 && pidAtom != 0;
        }

        xcb_atom_t internAtom (const char* name) const
        {
            const auto cookie = xcb_intern_atom (connection, 1, (uint16_t) std::strlen (name), name);
            auto* reply = xcb_intern_atom_reply (connection, cookie, nullptr);
            const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) 0;
            std::free (reply);
            return atom;
        }

        /** The first 32-bit item of a window property, or nothing. */
        std::optional<uint32_t> readProperty (xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
        {
            const auto cookie = xcb_get_property (connection, 0, window, property, type, 0, 1);
            xcb_generic_error_t* error = nullptr;
            auto* reply = xcb_get_property_reply (connection, cookie, &error);

            std::optional<uint32_t> result;
            if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length (reply) >= 4)
                result = *static_cast<const uint32_t*> (xcb_get_property_value (reply));

            std::free (reply);
            std::free (error);
            return result;
        }

        xcb_connection_t* connection;
        xcb_window_t root = 0;
        xcb_atom_t activeWindowAtom = 0, pidAtom = 0;
    };
} // namespace

bool isHostApplicationActive()
{
    static ActivityConnection x;

    if (! x.isUsable())
        return true;

    const auto active = x.readProperty (x.root, x.activeWindowAtom, XCB_ATOM_WINDOW);
    if (! active.has_value())
        return true; // no window manager that reports the active window

    if (*active == 0)
        return false;

    const auto pid = x.readProperty (*active, x.pidAtom, XCB_ATOM_CARDINAL);
    return pid.has_value() && (pid_t) *pid == getpid();
}
#else
bool isHostApplicationActive() { return juce::Process::isForegroundProcess(); }
#endif

} // namespace vn::pluginCore::platform

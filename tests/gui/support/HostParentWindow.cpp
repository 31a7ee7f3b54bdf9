/*
 * Opens an X connection of its own and keeps one mapped top-level window on it until destruction.
 * If the connection fails, the display stays null, the window id stays 0 and the other methods do
 * nothing.
 */
#include "HostParentWindow.h"

#include <X11/Xlib.h>

namespace vn::test::gui
{

namespace
{
    ::Display* asDisplay (void* handle) { return static_cast<::Display*> (handle); }
} // namespace

HostParentWindow::HostParentWindow (int width, int height)
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned int) width, (unsigned int) height, 0, 0, 0);
    XMapWindow (d, window);

    // Made before this returns: a plug-in's own connection may make its window inside at once.
    XSync (d, False);
}

HostParentWindow::~HostParentWindow()
{
    if (display == nullptr)
        return;

    // Destroying the window also destroys any windows still inside it.
    XDestroyWindow (asDisplay (display), window);
    XCloseDisplay (asDisplay (display));
}

void HostParentWindow::drain()
{
    // XNextEvent blocks on an empty queue, so XPending is asked before each read.
    while (display != nullptr && XPending (asDisplay (display)) > 0)
    {
        XEvent event;
        XNextEvent (asDisplay (display), &event);
    }
}

} // namespace vn::test::gui

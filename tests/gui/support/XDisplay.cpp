#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace vn::test::gui
{

namespace
{
    ::Display* asDisplay (void* handle) { return static_cast<::Display*> (handle); }
} // namespace

XDisplay::XDisplay()
    : display (XOpenDisplay (nullptr))
{}

XDisplay::~XDisplay()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

bool XDisplay::isViewable (unsigned long window) const
{
    XWindowAttributes attributes {};
    return display != nullptr && window != 0 && XGetWindowAttributes (asDisplay (display), window, &attributes) != 0
           && attributes.map_state == IsViewable;
}

std::optional<juce::Point<int>> XDisplay::getScreenPosition (unsigned long window) const
{
    if (display == nullptr || window == 0)
        return {};

    auto* d = asDisplay (display);
    int x = 0, y = 0;
    ::Window child = 0;

    if (XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child) == 0)
        return {};

    return juce::Point<int> { x, y };
}

void XDisplay::announcePosition (unsigned long window) const
{
    const auto position = getScreenPosition (window);

    if (! position.has_value())
        return;

    auto* d = asDisplay (display);
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (d, window, &attributes) == 0)
        return;

    XEvent event {};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = d;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.x = position->x;
    event.xconfigure.y = position->y;
    event.xconfigure.width = attributes.width;
    event.xconfigure.height = attributes.height;
    event.xconfigure.border_width = attributes.border_width;
    event.xconfigure.above = None;
    event.xconfigure.override_redirect = attributes.override_redirect;
    XSendEvent (d, window, False, StructureNotifyMask, &event);
    XFlush (d);
}

unsigned long XDisplay::getWindowAt (juce::Point<int> screenPosition) const
{
    if (display == nullptr)
        return 0;

    auto* d = asDisplay (display);
    ::Window current = DefaultRootWindow (d), found = 0;
    int x = 0, y = 0;

    for (;;)
    {
        ::Window child = 0;

        if (XTranslateCoordinates (d, DefaultRootWindow (d), current, screenPosition.x, screenPosition.y, &x, &y,
                                   &child)
                == 0
            || child == 0)
            return found;

        found = current = child;
    }
}

bool XDisplay::isInside (unsigned long window, unsigned long ancestor) const
{
    if (display == nullptr)
        return false;

    auto* d = asDisplay (display);

    while (window != 0)
    {
        if (window == ancestor)
            return true;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            XFree (children);

        window = parent == root ? 0 : parent;
    }

    return false;
}

void XDisplay::clearInputFocus() const
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    XSetInputFocus (d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (d, 0);
}

bool XDisplay::isMadeByAnotherClient (unsigned long window, unsigned long reference) const
{
    // The server gives each connection ids of its own: they differ above the resource bits.
    const auto clientBits = display == nullptr ? ~0x1fffffUL : ~asDisplay (display)->resource_mask;
    return window != 0 && reference != 0 && (window & clientBits) != (reference & clientBits);
}

juce::Point<int> XDisplay::getPointerPosition() const
{
    if (display == nullptr)
        return {};

    auto* d = asDisplay (display);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer (d, DefaultRootWindow (d), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return { rootX, rootY };
}

} // namespace vn::test::gui

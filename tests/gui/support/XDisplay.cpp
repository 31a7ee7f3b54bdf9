#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>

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

namespace
{
    /** Lets X errors pass while another program's windows come and go under the queries:
        Xlib's default handler would end the test program at a window that has just gone. */
    struct ScopedErrorsIgnored
    {
        explicit ScopedErrorsIgnored (::Display* d)
            : display (d),
              previous (XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; }))
        {}

        ~ScopedErrorsIgnored()
        {
            XSync (display, False);
            XSetErrorHandler (previous);
        }

        ::Display* display;
        XErrorHandler previous;
    };

    std::optional<long> getProcessId (::Display* d, ::Window window)
    {
        const auto pidAtom = XInternAtom (d, "_NET_WM_PID", True);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (pidAtom == None
            || XGetWindowProperty (d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                                   &data)
                   != Success
            || data == nullptr)
            return {};

        std::optional<long> pid;
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long*> (data);
        XFree (data);
        return pid;
    }

    juce::String getTitle (::Display* d, ::Window window)
    {
        XTextProperty property {};

        if (XGetWMName (d, window, &property) == 0 || property.value == nullptr)
            return {};

        juce::String title;
        char** list = nullptr;
        int count = 0;

        if (Xutf8TextPropertyToTextList (d, &property, &list, &count) >= Success && list != nullptr)
        {
            if (count > 0)
                title = juce::String::fromUTF8 (list[0]);
            XFreeStringList (list);
        }

        XFree (property.value);
        return title;
    }

    void collectWindows (::Display* d, ::Window window, std::vector<::Window>& windows)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return;

        for (unsigned int i = 0; i < count; ++i)
        {
            windows.push_back (children[i]);
            collectWindows (d, children[i], windows);
        }

        if (children != nullptr)
            XFree (children);
    }
} // namespace

std::vector<XDisplay::Window> XDisplay::findWindowsOfProcess (int processId) const
{
    std::vector<Window> found;

    if (display == nullptr)
        return found;

    auto* d = asDisplay (display);
    const ScopedErrorsIgnored ignored (d);
    std::vector<::Window> all;
    collectWindows (d, DefaultRootWindow (d), all);

    for (const auto window : all)
    {
        XWindowAttributes attributes {};

        if (getProcessId (d, window) != processId || XGetWindowAttributes (d, window, &attributes) == 0
            || attributes.map_state != IsViewable)
            continue;

        const auto position = getScreenPosition (window);

        if (! position.has_value())
            continue;

        found.push_back ({ window,
                           getTitle (d, window),
                           { position->x, position->y, attributes.width, attributes.height },
                           attributes.override_redirect != 0 });
    }

    return found;
}

juce::Image XDisplay::capture (juce::Rectangle<int> screenArea) const
{
    if (display == nullptr || screenArea.isEmpty())
        return {};

    auto* d = asDisplay (display);
    auto* xImage =
        XGetImage (d, DefaultRootWindow (d), screenArea.getX(), screenArea.getY(), (unsigned int) screenArea.getWidth(),
                   (unsigned int) screenArea.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), false);

    for (int y = 0; y < screenArea.getHeight(); ++y)
        for (int x = 0; x < screenArea.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (xImage, x, y);
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) ((pixel & xImage->red_mask) >> 16),
                                            (juce::uint8) ((pixel & xImage->green_mask) >> 8),
                                            (juce::uint8) (pixel & xImage->blue_mask)));
        }

    XDestroyImage (xImage);
    return image;
}

} // namespace vn::test::gui

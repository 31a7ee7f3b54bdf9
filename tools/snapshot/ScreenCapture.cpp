#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>

namespace
{
::Display* asDisplay (void* handle) { return static_cast<::Display*> (handle); }

/** Where a colour channel's mask sits, and how wide it is. */
struct Channel
{
    explicit Channel (unsigned long maskToUse)
        : mask (maskToUse)
    {
        while (mask != 0 && (mask & (1ul << shift)) == 0)
            ++shift;
        while ((mask >> shift) & (1ul << bits))
            ++bits;
    }

    juce::uint8 read (unsigned long pixel) const
    {
        if (bits == 0)
            return 0;
        const auto value = (pixel & mask) >> shift;
        return (juce::uint8) ((value * 255u) / ((1ul << bits) - 1u));
    }

    unsigned long mask;
    int shift = 0, bits = 0;
};
} // namespace

ScreenCapture::ScreenCapture()
    : display (XOpenDisplay (nullptr))
{}

ScreenCapture::~ScreenCapture()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

juce::Image ScreenCapture::capture (juce::Rectangle<int> area) const
{
    if (display == nullptr || area.isEmpty())
        return {};

    auto* d = asDisplay (display);
    XSync (d, 0);

    auto* xImage = XGetImage (d, DefaultRootWindow (d), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    const Channel red (xImage->red_mask), green (xImage->green_mask), blue (xImage->blue_mask);
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (xImage, x, y);
                pixels.setPixelColour (x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
            }
    }

    XDestroyImage (xImage);
    return image;
}

std::optional<juce::Point<int>> ScreenCapture::getWindowPosition (unsigned long window) const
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

std::optional<juce::Rectangle<int>> ScreenCapture::getNestedWindowArea (juce::Point<int> position,
                                                                        unsigned long parent) const
{
    if (display == nullptr || parent == 0)
        return {};

    auto* d = asDisplay (display);
    ::Window current = parent;
    bool nested = false;

    // Down from the parent through the windows that contain the point.
    for (;;)
    {
        int x = 0, y = 0;
        ::Window child = 0;

        if (XTranslateCoordinates (d, DefaultRootWindow (d), current, position.x, position.y, &x, &y, &child) == 0)
            return {};

        if (child == 0)
            break;

        current = child;
        nested = true;
    }

    XWindowAttributes attributes {};

    // The plug-in's window, not the host's embedding window around it: another connection
    // made it, and the server gives each connection ids of its own.
    const auto clientBits = ~d->resource_mask;
    const auto madeByThePlugIn = (current & clientBits) != (parent & clientBits);

    if (! nested || ! madeByThePlugIn || XGetWindowAttributes (d, current, &attributes) == 0
        || attributes.map_state != IsViewable)
        return {};

    return getWindowArea (current);
}

std::optional<juce::Rectangle<int>> ScreenCapture::getWindowArea (unsigned long window) const
{
    XWindowAttributes attributes {};
    const auto topLeft = getWindowPosition (window);

    if (! topLeft.has_value() || XGetWindowAttributes (asDisplay (display), window, &attributes) == 0)
        return {};

    return juce::Rectangle<int> { topLeft->x, topLeft->y, attributes.width, attributes.height };
}

std::optional<juce::Rectangle<int>> ScreenCapture::getVisibleArea (unsigned long window) const
{
    auto visible = getWindowArea (window);
    auto* d = asDisplay (display);

    while (visible.has_value())
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return {};

        if (children != nullptr)
            XFree (children);

        if (parent == 0 || parent == root)
            break;

        const auto parentArea = getWindowArea (parent);

        if (! parentArea.has_value())
            return {};

        visible = visible->getIntersection (*parentArea);
        window = parent;
    }

    return visible;
}

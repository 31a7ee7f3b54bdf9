/*
 * Reads pixels and window geometry from the X server over one xcb connection, which the
 * constructor opens and the destructor closes. Each query sends one request, waits for its reply
 * and returns an empty result when the request fails, so a caller sees a vanished window as no
 * answer. The window queries build on each other: an area is a position plus a size, and both the
 * visible area and the nested area go through that. All coordinates are relative to the root
 * window of the screen chosen at connection, the same window that the pixel capture reads, so a
 * returned rectangle can be passed on to it.
 */
#include "ScreenCapture.h"

#include "XcbReply.h"

#include <xcb/xcb.h>

#include <cstdlib>

// Every question goes through xcb, where a failed request is an answer: the windows asked about
// can vanish at any time (the window manager drops a frame, the host closes), and Xlib's
// default error handler would end the process for it.
namespace
{
/** Where a colour channel's mask sits, and how wide it is. */
struct Channel
{
    explicit Channel (uint32_t maskToUse)
        : mask (maskToUse)
    {
        // The mask test comes first because an empty mask has no set bit to find. For the mask
        // 0x07e0 this stops at shift 5, and the next loop counts 6 bits.
        while (mask != 0 && (mask & (1u << shift)) == 0)
            ++shift;
        while (shift + bits < 32 && ((mask >> shift) & (1u << bits)) != 0)
            ++bits;
    }

    juce::uint8 read (uint32_t pixel) const
    {
        // An empty mask would make the divisor below (1 << 0) - 1, which is zero.
        if (bits == 0)
            return 0;
        const auto value = (pixel & mask) >> shift;
        // Scales the channel's full range to 0..255, rounding down: with 6 bits, 63 becomes 255
        // and 32 becomes 129.
        return (juce::uint8) ((value * 255u) / ((1u << bits) - 1u));
    }

    uint32_t mask;
    // The position of the mask's lowest set bit, and the length of the run of ones that starts
    // there.
    int shift = 0, bits = 0;
};

const xcb_visualtype_t* findVisual (const xcb_screen_t& screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator (&screen); depths.rem > 0; xcb_depth_next (&depths))
        for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem > 0; xcb_visualtype_next (&visuals))
            if (visuals.data->visual_id == id)
                return visuals.data;

    return nullptr;
}

const xcb_format_t* findFormat (const xcb_setup_t& setup, uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator (&setup); formats.rem > 0; xcb_format_next (&formats))
        if (formats.data->depth == depth)
            return formats.data;

    return nullptr;
}
} // namespace

ScreenCapture::ScreenCapture()
{
    int screenNumber = 0;
    auto* c = xcb_connect (nullptr, &screenNumber);

    if (xcb_connection_has_error (c) != 0)
    {
        // xcb_connect returns an object even when it fails, and that has to be released too. The
        // members stay null, which is what isOpen() reports.
        xcb_disconnect (c);
        return;
    }

    auto screens = xcb_setup_roots_iterator (xcb_get_setup (c));

    // The display name can select a screen, as ":0.1" selects screen 1, and the iterator can only
    // be moved one step at a time.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next (&screens);

    if (screens.rem == 0)
    {
        xcb_disconnect (c);
        return;
    }

    connection = c;
    // Points into the setup data that the connection owns, so it is valid only until the
    // disconnect.
    screen = screens.data;
}

ScreenCapture::~ScreenCapture()
{
    if (connection != nullptr)
        xcb_disconnect (asConnection (connection));
}

juce::Image ScreenCapture::capture (juce::Rectangle<int> area) const
{
    if (connection == nullptr || area.isEmpty())
        return {};

    auto* c = asConnection (connection);
    const auto& rootScreen = *static_cast<const xcb_screen_t*> (screen);
    xcb_generic_error_t* error = nullptr;
    const auto reply =
        answered (xcb_get_image_reply (c,
                                       xcb_get_image (c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootScreen.root,
                                                      (int16_t) area.getX(), (int16_t) area.getY(),
                                                      (uint16_t) area.getWidth(), (uint16_t) area.getHeight(), ~0u),
                                       &error),
                  error);

    if (! reply)
        return {};

    const auto* setup = xcb_get_setup (c);
    const auto* format = findFormat (*setup, reply->depth);
    // The visual holds the colour masks needed to decode the pixels; the root's own stands in if
    // the reply names none.
    const auto* visual = findVisual (rootScreen, reply->visual != 0 ? reply->visual : rootScreen.root_visual);

    if (format == nullptr || visual == nullptr
        || (format->bits_per_pixel != 16 && format->bits_per_pixel != 24 && format->bits_per_pixel != 32))
        return {};

    const auto bytesPerPixel = format->bits_per_pixel / 8;
    const auto padBits = juce::jmax (8, (int) format->scanline_pad);
    // Rows are padded to a multiple of the scanline pad. Five pixels of 24 bits with a pad of 32
    // take 120 bits, rounded up to 128, so a row is 16 bytes and not 15.
    const auto stride = ((area.getWidth() * format->bits_per_pixel + padBits - 1) / padBits) * padBits / 8;
    const auto* data = xcb_get_image_data (reply.reply);

    // The loops below read up to stride * height bytes, so a shorter reply must be turned away
    // here.
    if (xcb_get_image_data_length (reply.reply) < stride * area.getHeight())
        return {};

    const auto mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const Channel red (visual->red_mask), green (visual->green_mask), blue (visual->blue_mask);
    // Left uncleared, as the loops below write every pixel.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    {
        // The inner scope ends the pixel access before the image is returned.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto* bytes = data + y * stride + x * bytesPerPixel;
                uint32_t pixel = 0;

                for (int i = 0; i < bytesPerPixel; ++i)
                {
                    // Takes the most significant byte first in either byte order. With the least
                    // significant byte first, 10 20 30 00 (hex) becomes 0x00302010, and a red mask
                    // of 0xff0000 then reads 0x30.
                    const auto byte = (uint32_t) bytes[mostSignificantFirst ? i : bytesPerPixel - 1 - i];
                    pixel = (pixel << 8) | byte;
                }

                pixels.setPixelColour (x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
            }
    }

    return image;
}

std::optional<juce::Point<int>> ScreenCapture::getWindowPosition (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return {};

    auto* c = asConnection (connection);
    const auto root = static_cast<const xcb_screen_t*> (screen)->root;
    xcb_generic_error_t* error = nullptr;
    // Translating the window's own origin (0, 0) to the root accounts for all the ancestors in one
    // request, however deeply the window is nested.
    const auto translated = answered (
        xcb_translate_coordinates_reply (c, xcb_translate_coordinates (c, (xcb_window_t) window, root, 0, 0), &error),
        error);

    if (! translated)
        return {};

    return juce::Point<int> { translated->dst_x, translated->dst_y };
}

std::optional<juce::Rectangle<int>> ScreenCapture::getNestedWindowArea (juce::Point<int> position,
                                                                        unsigned long parent) const
{
    if (connection == nullptr || parent == 0)
        return {};

    auto* c = asConnection (connection);
    const auto root = static_cast<const xcb_screen_t*> (screen)->root;
    auto current = (xcb_window_t) parent;
    bool nested = false;

    // Down from the parent through the windows that contain the point.
    for (;;)
    {
        xcb_generic_error_t* error = nullptr;
        // Besides the coordinates, the reply names the mapped child of current that contains the
        // point, which is the next window to descend into.
        const auto translated = answered (
            xcb_translate_coordinates_reply (
                c, xcb_translate_coordinates (c, root, current, (int16_t) position.x, (int16_t) position.y), &error),
            error);

        if (! translated)
            return {};

        if (translated->child == XCB_NONE)
            break;

        current = translated->child;
        nested = true;
    }

    // The plug-in's window, not the host's embedding window around it: another connection
    // made it, and the server gives each connection ids of its own.
    const auto clientBits = ~xcb_get_setup (c)->resource_id_mask;
    // Compares the part of the ids that the server assigns per connection. With a resource_id_mask
    // of 0x001fffff, 0x04200007 and 0x04600003 differ in those bits and so come from two
    // connections.
    const auto madeByThePlugIn = (current & clientBits) != ((xcb_window_t) parent & clientBits);

    if (! nested || ! madeByThePlugIn)
        return {};

    xcb_generic_error_t* error = nullptr;
    const auto attributes =
        answered (xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, current), &error), error);

    // The window may have been unmapped since the descent found it; viewable also requires its
    // ancestors to be mapped.
    if (! attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};

    return getWindowArea (current);
}

std::optional<juce::Rectangle<int>> ScreenCapture::getWindowArea (unsigned long window) const
{
    const auto topLeft = getWindowPosition (window);

    if (! topLeft.has_value())
        return {};

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        answered (xcb_get_geometry_reply (c, xcb_get_geometry (c, (xcb_window_t) window), &error), error);

    if (! geometry)
        return {};

    return juce::Rectangle<int> { topLeft->x, topLeft->y, geometry->width, geometry->height };
}

std::optional<juce::Rectangle<int>> ScreenCapture::getVisibleArea (unsigned long window) const
{
    auto visible = getWindowArea (window);
    auto* c = asConnection (connection);

    // Clips the area to one ancestor after another. An unknown window or a closed display leaves
    // visible empty, so the loop is skipped and the connection is not used.
    while (visible.has_value())
    {
        xcb_generic_error_t* error = nullptr;
        const auto tree = answered (xcb_query_tree_reply (c, xcb_query_tree (c, (xcb_window_t) window), &error), error);

        if (! tree)
            return {};

        // The top-level window has been counted by now; the root itself is not intersected.
        if (tree->parent == XCB_NONE || tree->parent == tree->root)
            break;

        const auto parentArea = getWindowArea (tree->parent);

        if (! parentArea.has_value())
            return {};

        // If the two don't overlap, this gives an empty rectangle rather than no value.
        visible = visible->getIntersection (*parentArea);
        window = tree->parent;
    }

    return visible;
}

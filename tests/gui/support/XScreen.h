#pragma once

#include <juce_graphics/juce_graphics.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace vn::test::gui
{

/** What the X server shows, asked through a connection of the test's own (xcb: a window that
    goes away meanwhile is an answer, not the end of the process). */
class XScreen
{
public:
    /** On the display DISPLAY names. */
    XScreen()
        : XScreen (nullptr)
    {}

    /** On the display given (nullptr: the one DISPLAY names). */
    explicit XScreen (const char* displayName)
        : connection (xcb_connect (displayName, nullptr))
    {
        if (xcb_connection_has_error (connection) != 0)
            return;

        const auto* setup = xcb_get_setup (connection);
        clientBits = ~setup->resource_id_mask;
        root = xcb_setup_roots_iterator (setup).data->root;
        clientList = atom ("_NET_CLIENT_LIST");
        activeWindow = atom ("_NET_ACTIVE_WINDOW");
        pidAtom = atom ("_NET_WM_PID");
    }

    ~XScreen() { xcb_disconnect (connection); }

    bool isOpen() const { return xcb_connection_has_error (connection) == 0 && root != 0; }

    /** The resource id base of this connection: what the X server tells its requests by. */
    std::uint32_t getClientIdBase() const { return isOpen() ? xcb_get_setup (connection)->resource_id_base : 0; }

    /** The managed top-level windows of a process. */
    std::vector<xcb_window_t> windowsOfProcess (int pid) const
    {
        std::vector<xcb_window_t> found;
        for (auto w : property (root, clientList, XCB_ATOM_WINDOW))
            if (const auto p = property (w, pidAtom, XCB_ATOM_CARDINAL); ! p.empty() && (int) p.front() == pid)
                found.push_back (w);
        return found;
    }

    xcb_window_t getActiveWindow() const
    {
        const auto p = property (root, activeWindow, XCB_ATOM_WINDOW);
        return p.empty() ? 0 : p.front();
    }

    /** The window that has the keyboard focus (0: none; 1: the window under the pointer). */
    xcb_window_t getInputFocus() const
    {
        auto* reply = xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr);
        const auto focus = reply != nullptr ? reply->focus : (xcb_window_t) 0;
        std::free (reply);
        return focus;
    }

    /** Asks the window manager to make the window active, as a task bar does. */
    void activate (xcb_window_t window) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeWindow;
        event.data.data32[0] = 2; // from a pager: honoured at once
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event (connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                        reinterpret_cast<const char*> (&event));
        sync();
    }

    std::vector<xcb_window_t> childrenOf (xcb_window_t window) const
    {
        std::vector<xcb_window_t> children;
        if (auto* reply = xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr))
        {
            const auto* c = xcb_query_tree_children (reply);
            children.assign (c, c + xcb_query_tree_children_length (reply));
            std::free (reply);
        }
        return children;
    }

    struct Placement
    {
        juce::Rectangle<int> screenBounds;
        bool viewable = false;
    };

    std::optional<Placement> placementOf (xcb_window_t window) const
    {
        const auto attributes = xcb_get_window_attributes (connection, window);
        const auto geometry = xcb_get_geometry (connection, window);
        const auto position = xcb_translate_coordinates (connection, window, root, 0, 0);
        auto* a = xcb_get_window_attributes_reply (connection, attributes, nullptr);
        auto* g = xcb_get_geometry_reply (connection, geometry, nullptr);
        auto* p = xcb_translate_coordinates_reply (connection, position, nullptr);

        std::optional<Placement> result;
        if (a != nullptr && g != nullptr && p != nullptr)
            result = Placement { { p->dst_x, p->dst_y, g->width, g->height }, a->map_state == XCB_MAP_STATE_VIEWABLE };

        std::free (a);
        std::free (g);
        std::free (p);
        return result;
    }

    bool madeByOneClient (xcb_window_t a, xcb_window_t b) const { return (a & clientBits) == (b & clientBits); }

    /** The windows below `top` that another X client made, viewable, largest first: the
        plug-in's own window inside the host's. */
    std::vector<xcb_window_t> foreignWindowsInside (xcb_window_t top) const
    {
        std::vector<std::pair<int, xcb_window_t>> found;
        std::vector<xcb_window_t> pending { top };

        while (! pending.empty())
        {
            const auto w = pending.back();
            pending.pop_back();
            for (auto child : childrenOf (w))
            {
                pending.push_back (child);
                if (! madeByOneClient (child, top))
                    if (const auto p = placementOf (child); p.has_value() && p->viewable)
                        found.emplace_back (p->screenBounds.getWidth() * p->screenBounds.getHeight(), child);
            }
        }

        std::sort (found.begin(), found.end(), [] (auto& x, auto& y) { return x.first > y.first; });
        std::vector<xcb_window_t> windows;
        for (auto& f : found)
            windows.push_back (f.second);
        return windows;
    }

    /** Viewable top-level windows that the client of `window` made: its menus. */
    int countViewableTopLevelWindowsOfClient (xcb_window_t window) const
    {
        int count = 0;
        for (auto w : childrenOf (root))
            if (madeByOneClient (w, window))
                if (const auto p = placementOf (w); p.has_value() && p->viewable)
                    ++count;
        return count;
    }

    /** What the screen shows in this area. */
    juce::Image capture (juce::Rectangle<int> area) const
    {
        const auto cookie =
            xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, (int16_t) area.getX(), (int16_t) area.getY(),
                           (uint16_t) area.getWidth(), (uint16_t) area.getHeight(), ~0u);
        auto* reply = xcb_get_image_reply (connection, cookie, nullptr);
        if (reply == nullptr)
            return {};

        juce::Image image;
        const auto length = xcb_get_image_data_length (reply);
        // A 24-bit screen keeps a pixel in 32 bits, blue first.
        if (reply->depth == 24 && length == area.getWidth() * area.getHeight() * 4)
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const auto* data = xcb_get_image_data (reply);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto* px = data + 4 * (y * area.getWidth() + x);
                    image.setPixelAt (x, y, juce::Colour (px[2], px[1], px[0]));
                }
        }

        std::free (reply);
        return image;
    }

    /** A top-level window of this connection, mapped: another client's window to the others. */
    xcb_window_t createWindow (juce::Rectangle<int> bounds) const
    {
        const auto window = xcb_generate_id (connection);
        const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, root, (int16_t) bounds.getX(),
                           (int16_t) bounds.getY(), (uint16_t) bounds.getWidth(), (uint16_t) bounds.getHeight(), 0,
                           XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window (connection, window);
        sync();
        return window;
    }

    /** Names the active window on the root window, as a window manager does (0: none). */
    void announceActiveWindow (xcb_window_t window) const
    {
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, root, activeWindow, XCB_ATOM_WINDOW, 32, 1, &window);
        sync();
    }

    void deleteProperty (xcb_window_t window, const char* name) const
    {
        xcb_delete_property (connection, window, atom (name));
        sync();
    }

private:
    void sync() const { std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr)); }

    xcb_atom_t atom (const char* name) const
    {
        auto* reply = xcb_intern_atom_reply (
            connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        const auto a = reply != nullptr ? reply->atom : (xcb_atom_t) 0;
        std::free (reply);
        return a;
    }

    std::vector<uint32_t> property (xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        std::vector<uint32_t> values;
        auto* reply =
            xcb_get_property_reply (connection, xcb_get_property (connection, 0, window, name, type, 0, 1024), nullptr);
        if (reply != nullptr && reply->format == 32)
        {
            const auto* v = static_cast<const uint32_t*> (xcb_get_property_value (reply));
            values.assign (v, v + xcb_get_property_value_length (reply) / 4);
        }
        std::free (reply);
        return values;
    }

    xcb_connection_t* connection;
    uint32_t clientBits = 0;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0, activeWindow = 0, pidAtom = 0;
};

} // namespace vn::test::gui

/*
 * Asks the X server one question at a time over a private xcb connection and turns each reply, or
 * its absence, into a plain value. The constructor leaves the connection, root window and resource
 * id mask that the other methods read; a null connection makes queries answer as for no window and
 * requests do nothing. Each query sends its request and blocks for the reply, so an answer holds
 * for that moment only, and two answers in a row may describe different states. Requests that
 * change something are checked too, so the server has processed them when the method returns.
 * Larger questions are built from smaller ones, such as the plug-in test from the window under a
 * point, its ancestry and its maker.
 */
#include "XDisplay.h"

#include "ScreenCapture.h"
#include "XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vn::test::gui
{

// Through xcb, where a failed request is an answer: a window can vanish between two questions
// (another program closes it, the window manager drops a frame), and Xlib's default handler
// would end the test process for it.

XDisplay::XDisplay()
{
    int screenNumber = 0;
    auto* c = xcb_connect (nullptr, &screenNumber);

    // xcb_connect reports failure through the connection object and not with a null pointer, and
    // even a failed connection has to be disconnected to free it.
    if (xcb_connection_has_error (c) != 0)
    {
        xcb_disconnect (c);
        return;
    }

    const auto* setup = xcb_get_setup (c);
    auto screens = xcb_setup_roots_iterator (setup);

    // Screens can only be reached by stepping the iterator. With a DISPLAY of ":0.1" screenNumber
    // is 1, so one step leads from screen 0 to screen 1; the check on rem stops the walk if the
    // server has fewer screens.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next (&screens);

    if (screens.rem == 0)
    {
        xcb_disconnect (c);
        return;
    }

    // Set only after the checks above have passed, so a connection that is not null implies a
    // valid root and id mask. The other methods rely on this and test the connection alone.
    connection = c;
    root = screens.data->root;
    resourceIdMask = setup->resource_id_mask;
}

XDisplay::~XDisplay()
{
    if (connection != nullptr)
        xcb_disconnect (asConnection (connection));
}

bool XDisplay::isViewable (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return false;

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    const auto attributes = answered (
        xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, (xcb_window_t) window), &error), error);
    // A window that is mapped itself but has an unmapped ancestor is in a third state, unviewable,
    // and counts as not showing here.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<juce::Point<int>> XDisplay::getScreenPosition (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return {};

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    // The window's own origin is translated into root coordinates, because the position in its
    // geometry is relative to its parent. A window at 4,24 inside a frame at 100,100 has the
    // geometry position 4,24, while this gives 104,124.
    const auto translated =
        answered (xcb_translate_coordinates_reply (
                      c, xcb_translate_coordinates (c, (xcb_window_t) window, (xcb_window_t) root, 0, 0), &error),
                  error);

    if (! translated)
        return {};

    return juce::Point<int> { translated->dst_x, translated->dst_y };
}

void XDisplay::announcePosition (unsigned long window) const
{
    // This also covers a closed connection and window 0: both give no position, so the code below
    // can use the connection without a test of its own.
    const auto position = getScreenPosition (window);

    if (! position.has_value())
        return;

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        answered (xcb_get_geometry_reply (c, xcb_get_geometry (c, (xcb_window_t) window), &error), error);
    const auto attributes = answered (
        xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, (xcb_window_t) window), &error), error);

    // The window may go between the three questions. An event is sent only when all of them were
    // answered, so it never carries a made-up size.
    if (! geometry || ! attributes)
        return;

    // xcb sends 32 bytes whatever the event's own size.
    union
    {
        xcb_configure_notify_event_t configure;
        char bytes[32];
    } event {};

    // A real ConfigureNotify gives a framed window's position relative to its frame; a synthetic
    // one gives it relative to the root, which is why the translated position goes in here.
    event.configure.response_type = XCB_CONFIGURE_NOTIFY;
    event.configure.event = (xcb_window_t) window;
    event.configure.window = (xcb_window_t) window;
    event.configure.above_sibling = XCB_NONE;
    event.configure.x = (int16_t) position->x;
    event.configure.y = (int16_t) position->y;
    event.configure.width = geometry->width;
    event.configure.height = geometry->height;
    event.configure.border_width = geometry->border_width;
    event.configure.override_redirect = attributes->override_redirect;

    // The event goes to the clients that selected structure events on this window. The check waits
    // for the server and returns an error or null; free accepts both, so a window that has gone
    // meanwhile is passed over silently.
    std::free (xcb_request_check (
        c, xcb_send_event_checked (c, 0, (xcb_window_t) window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, event.bytes)));
}

void XDisplay::moveWindow (unsigned long window, juce::Point<int> screenPosition) const
{
    if (connection == nullptr || window == 0)
        return;

    // A request to configure a managed window goes to the window manager, which moves the
    // frame so that the window lands there.
    auto* c = asConnection (connection);
    // The values must stand in the order of the mask's bits, x before y. A negative coordinate
    // survives the cast, since the server reads the low 16 bits as signed: -20 becomes 0xFFFFFFEC,
    // whose low half 0xFFEC is -20 again.
    const uint32_t values[] = { (uint32_t) screenPosition.x, (uint32_t) screenPosition.y };
    std::free (xcb_request_check (
        c, xcb_configure_window_checked (c, (xcb_window_t) window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values)));
}

void XDisplay::exposeWindow (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return;

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        answered (xcb_get_geometry_reply (c, xcb_get_geometry (c, (xcb_window_t) window), &error), error);

    if (! geometry)
        return;

    // xcb sends 32 bytes whatever the event's own size.
    union
    {
        xcb_expose_event_t expose;
        char bytes[32];
    } event {};

    // The fields x, y and count stay zero from the initialisation: the area starts at the window's
    // top left, and no further Expose of the same series is announced.
    event.expose.response_type = XCB_EXPOSE;
    event.expose.window = (xcb_window_t) window;
    event.expose.width = geometry->width;
    event.expose.height = geometry->height;

    std::free (xcb_request_check (
        c, xcb_send_event_checked (c, 0, (xcb_window_t) window, XCB_EVENT_MASK_EXPOSURE, event.bytes)));
}

// Walks down from the root one level per round: translating the point into the current window also
// names the child that contains it. With a frame, a host window and a plug-in window nested under
// the point, the rounds find them in that order, and the fourth finds no child and returns the
// plug-in window. Where only the root lies under the point, the result is 0.
unsigned long XDisplay::getWindowAt (juce::Point<int> screenPosition) const
{
    if (connection == nullptr)
        return 0;

    auto* c = asConnection (connection);
    xcb_window_t current = (xcb_window_t) root, found = 0;

    for (;;)
    {
        xcb_generic_error_t* error = nullptr;
        const auto translated =
            answered (xcb_translate_coordinates_reply (c,
                                                       xcb_translate_coordinates (c, (xcb_window_t) root, current,
                                                                                  (int16_t) screenPosition.x,
                                                                                  (int16_t) screenPosition.y),
                                                       &error),
                      error);

        if (! translated || translated->child == XCB_NONE)
            return found;

        found = current = translated->child;
    }
}

// Climbs from the window towards the root, comparing before each step, so a window counts as
// inside itself. Window 0 is inside nothing, and a window that vanishes during the climb ends it
// with false.
bool XDisplay::isInside (unsigned long window, unsigned long ancestor) const
{
    if (connection == nullptr)
        return false;

    auto* c = asConnection (connection);

    while (window != 0)
    {
        if (window == ancestor)
            return true;

        xcb_generic_error_t* error = nullptr;
        const auto tree = answered (xcb_query_tree_reply (c, xcb_query_tree (c, (xcb_window_t) window), &error), error);

        if (! tree)
            return false;

        // A top-level window's parent is the root; 0 then ends the loop.
        window = tree->parent == tree->root ? 0 : tree->parent;
    }

    return false;
}

// The focus is set to the special value PointerRoot, not to a window, which getInputFocus reports
// as 0.
void XDisplay::clearInputFocus() const
{
    if (connection == nullptr)
        return;

    auto* c = asConnection (connection);
    std::free (xcb_request_check (c, xcb_set_input_focus_checked (c, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                                  XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME)));
}

unsigned long XDisplay::getInputFocus() const
{
    if (connection == nullptr)
        return 0;

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    const auto focus = answered (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), &error), error);
    // Neither special focus value is a window: PointerRoot is mapped to 0 here, and None is 0
    // already.
    return focus && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT ? (unsigned long) focus->focus : 0;
}

bool XDisplay::isMadeByAnotherClient (unsigned long window, unsigned long reference) const
{
    // The server gives each connection ids of its own: they differ above the resource bits.
    const auto clientBits = connection == nullptr ? ~0x1fffffUL : ~(unsigned long) resourceIdMask;
    // With a mask of 0x1fffff, windows 0x2400007 and 0x2600003 reduce to 0x2400000 and 0x2600000:
    // different clients. 0x2400007 and 0x2400123 both reduce to 0x2400000: the same one. Window 0
    // on either side gives false.
    return window != 0 && reference != 0 && (window & clientBits) != (reference & clientBits);
}

bool XDisplay::showsPluginWindowAt (juce::Point<int> screenPosition, unsigned long hostWindow) const
{
    const auto under = getWindowAt (screenPosition);
    // The host's own window under the point passes the first test but fails the second, as it has
    // the same maker as itself. With no window there, under is 0 and the first test fails.
    return isInside (under, hostWindow) && isMadeByAnotherClient (under, hostWindow) && isViewable (under);
}

bool XDisplay::hasHandledThePointerInput() const
{
    if (connection == nullptr)
        return false;

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;

    // Granted only once no other client holds the pointer, frozen or not: the input it held has
    // been handed out by then.
    const auto grab = answered (xcb_grab_pointer_reply (c,
                                                        xcb_grab_pointer (c, 0, (xcb_window_t) root, 0,
                                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                                          XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                                        &error),
                                error);

    if (! grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
        return false;

    // The grab was only a probe and must go at once, or it would keep pointer input from other
    // clients. The ungrab has no reply; waiting for the pointer query after it sends both off, and
    // the server handles them in order.
    xcb_ungrab_pointer (c, XCB_CURRENT_TIME);
    const auto pointer =
        answered (xcb_query_pointer_reply (c, xcb_query_pointer (c, (xcb_window_t) root), &error), error);
    const auto keymap = answered (xcb_query_keymap_reply (c, xcb_query_keymap (c), &error), error);
    const auto buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4
                         | XCB_BUTTON_MASK_5;

    // The pointer's mask also holds modifiers, such as a Num Lock that is on, so only the five
    // button bits count. The keymap has one bit for each key, so a single nonzero byte means that
    // a key is down.
    return pointer && (pointer->mask & buttons) == 0 && keymap
           && std::none_of (std::begin (keymap->keys), std::end (keymap->keys), [] (auto bits) { return bits != 0; });
}

// Without an answer the result is 0,0, which is also a real place on the screen.
juce::Point<int> XDisplay::getPointerPosition() const
{
    if (connection == nullptr)
        return {};

    auto* c = asConnection (connection);
    xcb_generic_error_t* error = nullptr;
    const auto pointer =
        answered (xcb_query_pointer_reply (c, xcb_query_pointer (c, (xcb_window_t) root), &error), error);

    if (! pointer)
        return {};

    return { pointer->root_x, pointer->root_y };
}

namespace
{
    // The 1 asks for an existing atom only: a name that no client has used yet gives XCB_NONE
    // instead of being created, and readProperty takes that as a property no window has.
    xcb_atom_t internAtom (xcb_connection_t* c, const char* name)
    {
        xcb_generic_error_t* error = nullptr;
        const auto reply = answered (
            xcb_intern_atom_reply (c, xcb_intern_atom (c, 1, (uint16_t) std::strlen (name), name), &error), error);
        return reply ? reply->atom : (xcb_atom_t) XCB_NONE;
    }

    /** A window property's bytes, or nothing when the window or the property is gone. A type of
        XCB_GET_PROPERTY_TYPE_ANY takes any type (JUCE writes WM_NAME as UTF8_STRING). */
    std::optional<std::string>
        readProperty (xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format)
    {
        if (property == XCB_NONE)
            return {};

        xcb_generic_error_t* error = nullptr;
        // The length is counted in units of four bytes, so at most 4096 bytes are read and a
        // longer value is cut there.
        const auto reply = answered (
            xcb_get_property_reply (c, xcb_get_property (c, 0, window, property, type, 0, 1024), &error), error);

        // A missing property still gets a reply, with no type and format 0. When any type is
        // accepted, the format test is what turns it away.
        if (! reply || (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type) || reply->format != format)
            return {};

        // The value's length in bytes, whatever the format.
        const auto* bytes = static_cast<const char*> (xcb_get_property_value (reply.reply));
        return std::string (bytes, (size_t) xcb_get_property_value_length (reply.reply));
    }

    // Lists a window's descendants depth first, each parent before its children and siblings from
    // the bottom of the stack up; the starting window itself is left out. If A holds A1 and lies
    // below its sibling B, the order is A, A1, B. A window that goes before its children are asked
    // for stays in the list, so the caller has to expect ids that no longer answer.
    void collectWindows (xcb_connection_t* c, xcb_window_t window, std::vector<xcb_window_t>& windows)
    {
        xcb_generic_error_t* error = nullptr;
        const auto tree = answered (xcb_query_tree_reply (c, xcb_query_tree (c, window), &error), error);

        if (! tree)
            return;

        const auto* children = xcb_query_tree_children (tree.reply);
        const auto count = xcb_query_tree_children_length (tree.reply);

        for (int i = 0; i < count; ++i)
        {
            windows.push_back (children[i]);
            collectWindows (c, children[i], windows);
        }
    }
} // namespace

std::vector<XDisplay::Window> XDisplay::findWindowsOfProcess (int processId) const
{
    std::vector<Window> found;

    if (connection == nullptr)
        return found;

    auto* c = asConnection (connection);
    const auto pidAtom = internAtom (c, "_NET_WM_PID");
    const auto nameAtom = internAtom (c, "_NET_WM_NAME");
    const auto utf8Atom = internAtom (c, "UTF8_STRING");

    std::vector<xcb_window_t> all;
    // Clients' windows usually sit inside a window manager's frames, so the whole tree is searched
    // and not just the root's children.
    collectWindows (c, (xcb_window_t) root, all);

    for (const auto window : all)
    {
        const auto pid = readProperty (c, window, pidAtom, XCB_ATOM_CARDINAL, 32);

        // The size is tested before the bytes are read as a number, since a property can exist and
        // be empty.
        if (! pid.has_value() || pid->size() < 4 || (int) *reinterpret_cast<const uint32_t*> (pid->data()) != processId)
            continue;

        xcb_generic_error_t* error = nullptr;
        const auto attributes =
            answered (xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, window), &error), error);
        const auto geometry = answered (xcb_get_geometry_reply (c, xcb_get_geometry (c, window), &error), error);
        const auto position = getScreenPosition (window);

        // Windows that vanished since the tree was read drop out here, together with those that
        // are not viewable.
        if (! attributes || ! geometry || ! position.has_value() || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;

        // The UTF-8 name is preferred; the older WM_NAME is asked for only when that is missing,
        // and a window with neither is still listed, with an empty title.
        auto title = readProperty (c, window, nameAtom, utf8Atom, 8);
        if (! title.has_value())
            title = readProperty (c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 8);

        found.push_back ({ window,
                           juce::String::fromUTF8 (title.value_or (std::string()).c_str()),
                           { position->x, position->y, (int) geometry->width, (int) geometry->height },
                           attributes->override_redirect != 0 });
    }

    return found;
}

juce::Image XDisplay::capture (juce::Rectangle<int> screenArea) const
{
    // The screen is opened anew for each capture and let go on return; if it cannot be opened, the
    // caller gets a null image.
    const ScreenCapture screen;
    return screen.isOpen() ? screen.capture (screenArea) : juce::Image();
}

} // namespace vn::test::gui

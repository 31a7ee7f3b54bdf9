#include "HostActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
# include <xcb/xcb.h>
# include <xcb/xcbext.h> // xcb_poll_for_reply

# include <cstdlib>
# include <cstring>
# include <optional>
# include <poll.h>
# include <unistd.h>
# include <utility>
#endif

namespace vn::pluginCore::platform
{

#if JUCE_LINUX
namespace
{
    /** Which window is active, as the X server has it. JUCE's own flag only counts X keyboard
        focus on one of JUCE's windows, which a plug-in inside a host that is not a JUCE program
        does not get until the user clicks into it.

        The connection is our own, through xcb: the host's may belong to another toolkit, and an
        error (a window that went away meanwhile) comes back as an answer instead of ending the
        process through Xlib's error handler. The root window's property changes come as events,
        so the server is asked again only when the active window changes: a poll in between reads
        no more than the socket.

        The message thread asks while it runs the plug-in's code, where a host's calls wait for
        it: a server that does not answer (stopped, or stalled by another client) costs it one
        short wait, after which the last answers stand until the server has answered that request.
    */
    class ActivityWatch : private juce::DeletedAtShutdown
    {
    public:
        ActivityWatch()
            : connection (xcb_connect (nullptr, nullptr))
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

            if (! isUsable())
                return;

            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes (connection, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush (connection);

            // Events are read even while nobody asks, so that they never pile up.
            fd = xcb_get_file_descriptor (connection);
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) {
                readEvents (xcb_poll_for_event);
                stopWatchingAfterAnError();
            });
        }

        ~ActivityWatch() override
        {
            stopWatching();

            xcb_disconnect (connection);
            clearSingletonInstance();
        }

        bool isHostActive()
        {
            stopWatchingAfterAnError();

            if (! isUsable())
                return true;

            readEvents (xcb_poll_for_event);

            if ((answerIsStale || juce::Time::getMillisecondCounter() >= answerExpiry) && ! serverIsLate())
            {
                answerIsStale = false;

                if (const auto fresh = askServer())
                    answer = *fresh;
                else
                    answerIsStale = true; // asked again once the server is back

                readEvents (xcb_poll_for_queued_event); // a change while we asked
            }

            return answer;
        }

        std::optional<juce::Point<int>> getScreenPosition (xcb_window_t window)
        {
            if (! isUsable())
                return {};

            if (serverIsLate())
                return lastPositionOf (window);

            const auto cookie = xcb_translate_coordinates (connection, window, root, 0, 0);
            xcb_translate_coordinates_reply_t* reply = nullptr;
            if (! awaitReply (cookie.sequence, reply))
                return lastPositionOf (window);

            std::optional<juce::Point<int>> position;
            if (reply != nullptr)
                position = juce::Point<int> (reply->dst_x, reply->dst_y);
            std::free (reply);

            positionWindow = window;
            lastPosition = position;
            return position;
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ActivityWatch)

    private:
        /** A window tree may change under an answer that the active window's process did not
            give; such an answer is asked again after this long. */
        static constexpr juce::uint32 treeAnswerLifetimeMs = 500;

        /** A server that takes this long to answer one small request is stalled (stopped, or held
            by another client); short enough that a host's call kept waiting meanwhile goes on. */
        static constexpr int stalledServerMs = 1000;

        /** Takes the reply to a request sent just now, waiting for at most `stalledServerMs`. False
            when the server has not answered by then: the request is left to be answered later,
            and until it is the server counts as late. A reply may be nothing (an error). */
        template <typename Reply>
        bool awaitReply (unsigned int request, Reply*& reply)
        {
            xcb_flush (connection);
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) stalledServerMs;

            for (;;)
            {
                void* received = nullptr;
                xcb_generic_error_t* error = nullptr;

                if (xcb_poll_for_reply (connection, request, &received, &error) != 0)
                {
                    std::free (error);
                    reply = static_cast<Reply*> (received);
                    return true;
                }

                const auto now = juce::Time::getMillisecondCounter();
                if (now >= deadline)
                {
                    lateRequest = request;
                    return false;
                }

                pollfd socket { xcb_get_file_descriptor (connection), POLLIN, 0 };
                ::poll (&socket, 1, (int) (deadline - now));
            }
        }

        /** True while a request that the server did not answer in time is still unanswered. */
        bool serverIsLate()
        {
            if (! lateRequest.has_value())
                return false;

            void* received = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply (connection, *lateRequest, &received, &error) == 0)
                return true;

            std::free (received);
            std::free (error);
            lateRequest.reset();
            return false;
        }

        std::optional<juce::Point<int>> lastPositionOf (xcb_window_t window) const
        {
            return window == positionWindow ? lastPosition : std::nullopt;
        }

        /** A connection that failed (the server went away) stays readable for good: left
            registered, it would wake the message loop at once, each time round. */
        void stopWatchingAfterAnError()
        {
            if (xcb_connection_has_error (connection) != 0)
                stopWatching();
        }

        void stopWatching()
        {
            if (fd >= 0)
                juce::LinuxEventLoop::unregisterFdCallback (std::exchange (fd, -1));
        }

        bool isUsable() const
        {
            return xcb_connection_has_error (connection) == 0 && root != 0 && activeWindowAtom != 0 && pidAtom != 0;
        }

        void readEvents (xcb_generic_event_t* (*next) (xcb_connection_t*) )
        {
            while (auto* event = next (connection))
            {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                    && reinterpret_cast<xcb_property_notify_event_t*> (event)->atom == activeWindowAtom)
                    answerIsStale = true;

                std::free (event);
            }
        }

        /** Nothing when the server is late. */
        std::optional<bool> askServer()
        {
            answerExpiry = std::numeric_limits<juce::uint32>::max();

            const auto active = readProperty (root, activeWindowAtom, XCB_ATOM_WINDOW);
            if (! active.has_value())
                return {};

            if (! active->has_value())
                return true; // no window manager that reports the active window

            if (**active == 0)
                return false;

            // The host's top-level window belongs to this process when the plug-in runs inside it.
            const auto pid = readProperty (**active, pidAtom, XCB_ATOM_CARDINAL);
            if (! pid.has_value())
                return {};

            if (pid->has_value() && (pid_t) **pid == getpid())
                return true;

            // A host that does not name its process, or one that shows the editor of a plug-in
            // running in another process: the editor's window lies inside the active one.
            answerExpiry = juce::Time::getMillisecondCounter() + treeAnswerLifetimeMs;
            return holdsAWindowOfOurs (**active);
        }

        std::optional<bool> holdsAWindowOfOurs (xcb_window_t active)
        {
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                {
                    const auto inside = isInside ((xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle(), active);
                    if (inside != std::optional (false))
                        return inside;
                }

            return false;
        }

        std::optional<bool> isInside (xcb_window_t window, xcb_window_t ancestor)
        {
            for (int depth = 0; window != 0 && depth < 64; ++depth)
            {
                if (window == ancestor)
                    return true;

                xcb_query_tree_reply_t* reply = nullptr;
                if (! awaitReply (xcb_query_tree (connection, window).sequence, reply))
                    return {};

                if (reply == nullptr)
                    return false;

                window = reply->parent == reply->root ? 0 : reply->parent;
                std::free (reply);
            }

            return false;
        }

        xcb_atom_t internAtom (const char* name) const
        {
            const auto cookie = xcb_intern_atom (connection, 1, (uint16_t) std::strlen (name), name);
            auto* reply = xcb_intern_atom_reply (connection, cookie, nullptr);
            const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) 0;
            std::free (reply);
            return atom;
        }

        /** The first 32-bit item of a window property, or an empty answer where it has none;
            nothing when the server is late. */
        std::optional<std::optional<uint32_t>> readProperty (xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
        {
            const auto cookie = xcb_get_property (connection, 0, window, property, type, 0, 1);
            xcb_get_property_reply_t* reply = nullptr;
            if (! awaitReply (cookie.sequence, reply))
                return {};

            std::optional<uint32_t> result;
            if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length (reply) >= 4)
                result = *static_cast<const uint32_t*> (xcb_get_property_value (reply));

            std::free (reply);
            return std::optional<std::optional<uint32_t>> { std::in_place, result };
        }

        xcb_connection_t* connection;
        int fd = -1;
        xcb_window_t root = 0;
        xcb_atom_t activeWindowAtom = 0, pidAtom = 0;
        bool answerIsStale = true, answer = true;
        juce::uint32 answerExpiry = 0;
        std::optional<unsigned int> lateRequest;
        xcb_window_t positionWindow = 0;
        std::optional<juce::Point<int>> lastPosition;
    };

    JUCE_IMPLEMENT_SINGLETON (ActivityWatch)
} // namespace

bool isHostApplicationActive() { return ActivityWatch::getInstance()->isHostActive(); }

std::optional<juce::Point<int>> getNativeWindowScreenPosition (void* nativeWindow)
{
    if (nativeWindow == nullptr)
        return {};
    return ActivityWatch::getInstance()->getScreenPosition ((xcb_window_t) (juce::pointer_sized_uint) nativeWindow);
}
#else
bool isHostApplicationActive() { return juce::Process::isForegroundProcess(); }

std::optional<juce::Point<int>> getNativeWindowScreenPosition (void*) { return {}; }
#endif

} // namespace vn::pluginCore::platform

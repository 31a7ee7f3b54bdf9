#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

/** A reply of the X server through xcb, freed when it goes; empty when the request failed.
    Through xcb a failed request is an answer: the windows asked about can vanish at any time
    (the window manager drops a frame, a host closes), and Xlib's default error handler would
    end the process for it.
*/
template <typename Reply>
struct XcbReply
{
    explicit XcbReply (Reply* r)
        : reply (r)
    {}
    ~XcbReply() { std::free (reply); }
    XcbReply (const XcbReply&) = delete;
    XcbReply& operator= (const XcbReply&) = delete;

    Reply* operator->() const noexcept { return reply; }
    explicit operator bool() const noexcept { return reply != nullptr; }

    Reply* reply;
};

/** The xcb connection behind a handle that a header keeps untyped (it leaves xcb's headers out). */
inline xcb_connection_t* asConnection (void* handle) { return static_cast<xcb_connection_t*> (handle); }

/** Takes a reply and drops the error that came with it. */
template <typename Reply>
XcbReply<Reply> answered (Reply* reply, xcb_generic_error_t* error)
{
    std::free (error);
    return XcbReply<Reply> (reply);
}

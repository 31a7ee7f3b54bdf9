/*
 * Two connections to the X server share the work: control creates, disables and frees the RECORD
 * context, while data carries the recorded requests back. The constructor sets both up, or stops
 * early and leaves enabled false. Counting happens as count() takes in what has arrived on data,
 * which runs intercept on each record; intercept filters it and raises queries. The destructor
 * takes the steps back, disabling the context before it is freed and the connections are closed.
 */
#include "XPlaceQueryCounter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <algorithm>
#include <cstring>

namespace vn::test::gui
{

struct XPlaceQueryCounter::Recording
{
    Recording (std::uint32_t windowToWatch, std::vector<std::uint32_t> clientsToLeaveOut)
        : window (windowToWatch),
          leftOut (std::move (clientsToLeaveOut)),
          control (XOpenDisplay (nullptr)),
          data (XOpenDisplay (nullptr))
    {
        int major = 0, minor = 0;

        if (control == nullptr || data == nullptr || XRecordQueryVersion (control, &major, &minor) == 0)
            return;

        auto* range = XRecordAllocRange();

        if (range == nullptr)
            return;

        range->core_requests.first = X_TranslateCoords;
        range->core_requests.last = X_TranslateCoords;
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext (control, 0, &clients, 1, &range, 1);
        XFree (range);
        // The context must exist on the server before the other connection enables it.
        XSync (control, False);
        // The asynchronous form returns at once, where the plain one would hold this thread until
        // the context is disabled. The callback gets this object's address, so a Recording must
        // not move while enabled.
        enabled = context != 0 && XRecordEnableContextAsync (data, context, intercept, reinterpret_cast<XPointer> (this)) != 0;
    }

    ~Recording()
    {
        if (enabled)
        {
            // The data connection is taken up by the enable request, so the order to stop has to
            // come over control.
            XRecordDisableContext (control, context);
            XSync (control, False);
        }

        if (context != 0)
            XRecordFreeContext (control, context);

        if (data != nullptr)
            XCloseDisplay (data);

        if (control != nullptr)
            XCloseDisplay (control);
    }

    static void intercept (XPointer closure, XRecordInterceptData* intercepted)
    {
        // data_len counts units of four bytes: the 16-byte request needs at least 4 of them before
        // it may be copied out.
        auto& self = *reinterpret_cast<Recording*> (closure);

        // A request as the client sent it: its type, then the source window at byte 4.
        if (intercepted->category == XRecordFromClient && intercepted->data_len * 4 >= sizeof (xTranslateCoordsReq)
            && std::find (self.leftOut.begin(), self.leftOut.end(), (std::uint32_t) intercepted->id_base)
                   == self.leftOut.end())
        {
            xTranslateCoordsReq request;
            std::memcpy (&request, intercepted->data, sizeof request);
            auto source = (std::uint32_t) request.srcWid;

            // A client of the other byte order sends window 0x00400001 so that it reads here as
            // 0x01004000. The request type is a single byte and needs no swap.
            if (intercepted->client_swapped)
                source = __builtin_bswap32 (source);

            if (request.reqType == X_TranslateCoords && source == self.window)
                ++self.queries;
        }

        // The library hands over ownership of each record, so the ones filtered out are freed here
        // too.
        XRecordFreeData (intercepted);
    }

    const std::uint32_t window;
    const std::vector<std::uint32_t> leftOut;
    Display* const control;
    Display* const data;
    XRecordContext context = 0;
    bool enabled = false;
    int queries = 0;
};

XPlaceQueryCounter::XPlaceQueryCounter (std::uint32_t window, std::vector<std::uint32_t> clientsLeftOut)
    : recording (std::make_unique<Recording> (window, std::move (clientsLeftOut)))
{}

XPlaceQueryCounter::~XPlaceQueryCounter() = default;

bool XPlaceQueryCounter::isRecording() const { return recording->enabled; }

int XPlaceQueryCounter::count()
{
    if (recording->enabled)
        XRecordProcessReplies (recording->data);

    return recording->queries;
}

} // namespace vn::test::gui

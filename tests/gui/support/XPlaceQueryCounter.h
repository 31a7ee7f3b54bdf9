#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vn::test::gui
{

/** Counts the times other X clients ask where a window lies on the screen (a TranslateCoordinates
    request from the window), seen through the X server's RECORD extension: what a program that
    polls a window's place does at each look, so a test can count another process's polls without
    a hook of that program's. The requests of the clients given (by their resource id base, the
    test's own connections) are left out.
*/
class XPlaceQueryCounter
{
public:
    XPlaceQueryCounter (std::uint32_t window, std::vector<std::uint32_t> clientsLeftOut);
    ~XPlaceQueryCounter();

    XPlaceQueryCounter (const XPlaceQueryCounter&) = delete;
    XPlaceQueryCounter& operator= (const XPlaceQueryCounter&) = delete;

    /** False where the display has no RECORD extension or the recording could not start. */
    bool isRecording() const;

    /** The queries seen since the counter was made, taking in those the server has sent since the
        last call.
    */
    int count();

private:
    struct Recording;
    std::unique_ptr<Recording> recording;
};

} // namespace vn::test::gui

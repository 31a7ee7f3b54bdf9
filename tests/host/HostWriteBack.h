#pragma once

#include <chrono>

namespace vn::test
{

/** What a host does with a value the plug-in reports (a VST3 performEdit, an LV2 patch:Set on the
    plug-in's output): it writes the value back to the plug-in at once (JUCE's VST3 hosting within
    the performEdit, when the controller's value differs; an LV2 host with the next block), or
    later from its UI thread, the value it then holds (as hosts that update their controls there
    do), or it writes nothing back.
*/
enum class WriteBack
{
    atOnce,
    later,
    none
};

inline const char* describe (WriteBack writeBack)
{
    switch (writeBack)
    {
        case WriteBack::atOnce:
            return "a host that writes each value back at once";
        case WriteBack::later:
            return "a host that writes each value back later on its UI thread";
        case WriteBack::none:
            return "a host that writes nothing back";
    }

    return "";
}

/** How long a user's action in the editor may take to reach the host and settle there (every
    edit heard, written back as the host does, and the host's copy the plug-in's); it only catches
    an edit that never does. Ten times the longest an action took with stress-ng loading every
    core, in the sanitizer build (3.79 s beside the VST3, a burst of three next-preset arrows;
    3.51 s beside the LV2), rounded up. The tests print each action's.
*/
inline constexpr auto editSettleDeadline = std::chrono::seconds (38);

} // namespace vn::test

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Whether the application that hosts the plug-in is the one the user is working in. */
namespace vn::pluginCore::platform
{

/** True while the host application is frontmost. On Linux the X server tells: the active window
    belongs to this process or holds one of its windows (the editor inside a host's window), not
    JUCE's focus flag. When the desktop cannot tell, the host counts as active. Cheap enough to
    poll on a timer; a server that does not answer costs one wait of a second, after which the last
    answer stands until it has answered. Message thread only. */
bool isHostApplicationActive();

/** Where a native window's top-left corner lies on the screen, in physical pixels, as the window
    system has it now (the last answer while the server is late); nothing where it cannot tell
    (then ask the component peer). On Linux JUCE learns the position of a window inside another
    application's window only when the pointer enters it, so its own answer can be stale. Message
    thread only. */
std::optional<juce::Point<int>> getNativeWindowScreenPosition (void* nativeWindow);

} // namespace vn::pluginCore::platform

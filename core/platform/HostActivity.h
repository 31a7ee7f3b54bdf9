#pragma once

/** Whether the application that hosts the plug-in is the one the user is working in. */
namespace vn::pluginCore::platform
{

/** True while the host application is frontmost. On Linux the X server tells: the active window
    belongs to this process or holds one of its windows (the editor inside a host's window), not
    JUCE's focus flag. When the desktop cannot tell, the host counts as active. Cheap enough to
    poll on a timer. Message thread only. */
bool isHostApplicationActive();

} // namespace vn::pluginCore::platform

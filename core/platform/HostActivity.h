#pragma once

/** Whether the application that hosts the plug-in is the one the user is working in. */
namespace vn::pluginCore::platform
{

/** True while the host application is frontmost (on Linux: the active window belongs to this
    process). When the desktop cannot tell, the host counts as active. Message thread only. */
bool isHostApplicationActive();

} // namespace vn::pluginCore::platform

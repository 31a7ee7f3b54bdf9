#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace vn::test::gui
{

/** A virtual X server (Xvfb, no window manager) of a test's own, for tests that end the server
    under a program. It picks a free display number itself; it is killed at the latest when the
    object goes. */
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    /** Whether the server came up and accepts connections. */
    bool isRunning() const { return pid > 0 && displayName.isNotEmpty(); }

    /** ":<number>", for DISPLAY or xcb_connect. */
    const juce::String& getDisplayName() const { return displayName; }

    pid_t getPid() const { return pid; }

    /** Ends the server (its clients' connections end with it) and waits until it has gone. */
    void stop();

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    pid_t pid = -1;
    juce::String displayName;
};

} // namespace vn::test::gui

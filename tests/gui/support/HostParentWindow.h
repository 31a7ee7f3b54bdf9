#pragma once

#include <juce_core/juce_core.h>

namespace vn::test::gui
{

/** A plain X window standing in for a host's editor frame, on the test run's display: a
    plug-in's editor goes inside it. Made, drained and destroyed on one thread.
*/
class HostParentWindow
{
public:
    explicit HostParentWindow (int width = 1200, int height = 600);
    ~HostParentWindow();

    bool exists() const { return display != nullptr; }
    unsigned long get() const { return window; }

    /** Takes what the server sent this connection, so that it never fills up. */
    void drain();

private:
    void* display = nullptr;
    unsigned long window = 0;

    JUCE_DECLARE_NON_COPYABLE (HostParentWindow)
};

} // namespace vn::test::gui

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Reads what the X display shows in an area of the screen. A plug-in's editor is a native
    window of its own inside the host's, which the host cannot paint into an image itself: the
    screen has both. A window that is gone (or goes while it is asked about) gets the answer for
    no window.
*/
class ScreenCapture
{
public:
    /** Opens the display named by DISPLAY. */
    ScreenCapture();
    ~ScreenCapture();

    bool isOpen() const noexcept { return connection != nullptr; }

    /** The screen's pixels in the area (which must lie on the screen); invalid on failure. */
    juce::Image capture (juce::Rectangle<int> screenArea) const;

    /** Where a window's top-left corner is on the screen now. (JUCE learns where the window
        manager put a framed window only later.)
    */
    std::optional<juce::Point<int>> getWindowPosition (unsigned long window) const;

    /** A window's area on the screen, as the X server has it now. */
    std::optional<juce::Rectangle<int>> getWindowArea (unsigned long window) const;

    /** The part of a window that its ancestors (such as the window manager's frame) leave
        visible on the screen.
    */
    std::optional<juce::Rectangle<int>> getVisibleArea (unsigned long window) const;

    /** The screen area of the innermost mapped window at the point, if it lies inside `parent`
        and another connection made it: a plug-in's own window inside the host's.
    */
    std::optional<juce::Rectangle<int>> getNestedWindowArea (juce::Point<int> screenPosition,
                                                             unsigned long parent) const;

private:
    void* connection = nullptr;
    const void* screen = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScreenCapture)
};

#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads what the X display shows in an area of the screen. A plug-in's editor is a native
    window of its own inside the host's, which the host cannot paint into an image itself: the
    screen has both.
*/
class ScreenCapture
{
public:
    /** Opens the display named by DISPLAY. */
    ScreenCapture();
    ~ScreenCapture();

    bool isOpen() const noexcept { return display != nullptr; }

    /** The screen's pixels in the area (which must lie on the screen); invalid on failure. */
    juce::Image capture (juce::Rectangle<int> screenArea) const;

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScreenCapture)
};

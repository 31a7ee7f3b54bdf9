#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace vn::test::gui
{

/** A connection of the test's own to the X display JUCE uses (DISPLAY), to ask the X server
    what a user's screen shows: whether a window is mapped and where it is. A window that is
    gone (or goes while it is asked about) gets the answer for no window.
*/
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();

    bool isOpen() const noexcept { return connection != nullptr; }

    /** Whether the window and all its ancestors are mapped. */
    bool isViewable (unsigned long window) const;

    /** The window's top-left corner on the screen, as the X server has it now. */
    std::optional<juce::Point<int>> getScreenPosition (unsigned long window) const;

    /** The innermost window at a point of the screen (0 for none). */
    unsigned long getWindowAt (juce::Point<int> screenPosition) const;

    /** Whether `window` is `ancestor` or lies inside it. */
    bool isInside (unsigned long window, unsigned long ancestor) const;

    /** Takes the keyboard focus away from every window, as switching to another application
        does.
    */
    void clearInputFocus() const;

    /** The window that has the keyboard focus (0 for none): the X server sends it the keys. */
    unsigned long getInputFocus() const;

    /** Whether another connection to the display made the window than made `reference`: a
        plug-in's own window inside a host's, rather than the host's windows around it.
    */
    bool isMadeByAnotherClient (unsigned long window, unsigned long reference) const;

    /** Whether a plug-in's own window shows at a point of the screen inside the host's window:
        one that another connection made inside `hostWindow`, viewable. The X server then hands
        input aimed there to the plug-in.
    */
    bool showsPluginWindowAt (juce::Point<int> screenPosition, unsigned long hostWindow) const;

    /** Tells a framed top-level window where it now lies on the screen, as a window manager
        must after moving its frame (a synthetic ConfigureNotify); not every one does.
    */
    void announcePosition (unsigned long window) const;

    /** Asks the window manager to move a framed top-level window, as a user dragging it does. */
    void moveWindow (unsigned long window, juce::Point<int> screenPosition) const;

    /** Tells a window that all of it needs painting again (a synthetic Expose). The program
        handles its window's events in order: once it has painted, it has handled every event
        sent to the window before this one.
    */
    void exposeWindow (unsigned long window) const;

    /** Where the pointer is now. */
    juce::Point<int> getPointerPosition() const;

    /** Whether the X server has handed out all the pointer input made so far, and no key or
        button is down. A window manager that focuses a window on a click (openbox) holds the
        pointer's input with a grab of its own from each press until it has done so; a motion made
        meanwhile moves the pointer at once. Grabs the pointer for a moment to tell.
    */
    bool hasHandledThePointerInput() const;

    /** A window another program shows, as the X server has it. */
    struct Window
    {
        unsigned long id = 0;
        juce::String title;
        juce::Rectangle<int> screenBounds;
        bool isMenu = false; ///< a window the window manager leaves alone (popup menus)
    };

    /** The viewable windows that carry the process id (_NET_WM_PID), in stacking order. */
    std::vector<Window> findWindowsOfProcess (int processId) const;

    /** What the screen shows in an area, as a user sees it. */
    juce::Image capture (juce::Rectangle<int> screenArea) const;

private:
    void* connection = nullptr;
    unsigned long root = 0;
    unsigned int resourceIdMask = 0;

    JUCE_DECLARE_NON_COPYABLE (XDisplay)
};

} // namespace vn::test::gui

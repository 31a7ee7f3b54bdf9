#pragma once

#include "MessageLoopTurn.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::test::gui
{

class XDisplay;

/** A top-level window on the display holding a component, as a host or an application shows
    it: decorated by the window manager, sized to the component and following its size.
*/
class TestWindow : public juce::DocumentWindow
{
public:
    /** Shown at once with its content's top left at `topLeft`: the window manager places a window
        where it is when mapped, while a move asked for later may come late (or, on a loaded
        machine, not at all).
    */
    explicit TestWindow (juce::Component& content,
                         const juce::String& title = "Test",
                         juce::Point<int> topLeft = { 100, 100 });
    ~TestWindow() override;

    /** Waits until the window is mapped on the display, has been painted at least once and
        is the active window: from then on the X server delivers input to it.
    */
    [[nodiscard]] bool waitUntilShowing (std::chrono::milliseconds deadline = messageLoopDeadline);

    /** One look of waitUntilShowing's, for a wait of the caller's own: whether the window shows
        as that waits for. Where the window manager or the focus lag behind, it nudges them.
    */
    bool showsNow (const XDisplay& display);

    /** Where a point of a component in this window is on the screen, as the X server has it:
        the place to aim real X input at. (After the window manager frames a window, JUCE may
        take a while to learn where the window went; the X server knows at once.)
    */
    juce::Point<int> toScreen (juce::Component& component, juce::Point<int> position) const;

    /** How many times the content has been painted. */
    int getPaintCount() const noexcept { return frame.paintCount; }

    void closeButtonPressed() override {}

private:
    /** Holds the content at its size and counts the paints that reach the screen. */
    struct Frame : juce::Component,
                   juce::ComponentListener
    {
        explicit Frame (juce::Component& contentToHold);
        ~Frame() override;

        void paintOverChildren (juce::Graphics&) override { ++paintCount; }
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

        juce::Component::SafePointer<juce::Component> held;
        int paintCount = 0;
    };

    juce::Component& content;
    Frame frame;
};

} // namespace vn::test::gui

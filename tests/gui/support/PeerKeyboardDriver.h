#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::test::gui
{

/** Key presses delivered through the component peer of a window, as the window system's key
    events arrive: they go to the component holding the keyboard focus in that window.
*/
class PeerKeyboardDriver
{
public:
    /** Keys go to the window showing this component. */
    explicit PeerKeyboardDriver (juce::Component& componentInWindow);

    /** Gives a component of the window the keyboard focus, once the window system has made
        the window the active one; returns whether it got it.
    */
    [[nodiscard]] bool focus (juce::Component& component, int timeoutMilliseconds = 10000);

    void press (const juce::KeyPress& key);

    /** Each character as a key press of its own. */
    void type (const juce::String& text);

private:
    juce::Component& component;
};

} // namespace vn::test::gui

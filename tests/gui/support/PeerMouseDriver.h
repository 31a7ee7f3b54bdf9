#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::test::gui
{

/** Mouse input delivered through the component peer of the window showing a component, the
    way the window system's events arrive: hit-testing, mouse capture, drag detection, double
    clicks and popup-menu rules all run as for a user. Positions are in the component's own
    coordinates; the component must be showing in a window. Events for a window that has
    gone meanwhile (a menu closed by the press) are dropped, as the window system drops them.
*/
class PeerMouseDriver
{
public:
    explicit PeerMouseDriver (juce::Component& target);

    void moveTo (juce::Point<float> position);

    /** Presses the buttons in `buttonsAndKeys` (default: the left button), with its keys held. */
    void press (juce::Point<float> position,
                juce::ModifierKeys buttonsAndKeys = juce::ModifierKeys::leftButtonModifier);
    void dragTo (juce::Point<float> position, int steps = 8);
    void release();

    void click (juce::Point<float> position,
                juce::ModifierKeys buttonsAndKeys = juce::ModifierKeys::leftButtonModifier);
    void rightClick (juce::Point<float> position, juce::ModifierKeys keys = {});
    void doubleClick (juce::Point<float> position);
    void drag (juce::Point<float> from,
               juce::Point<float> to,
               int steps = 8,
               juce::ModifierKeys buttonsAndKeys = juce::ModifierKeys::leftButtonModifier);

    /** Wheel turns: deltaY > 0 is up (away from the user), in JUCE's units (about 0.15 a notch). */
    void wheel (juce::Point<float> position, float deltaY, float deltaX = 0.0f, juce::ModifierKeys keys = {});

    /** The centre of a component, in the target's coordinates. */
    juce::Point<float> centreOf (juce::Component& child) const;

private:
    juce::ComponentPeer* getPeer() const;
    juce::int64 nextTime (bool startsAClick);
    void send (juce::Point<float> position,
               juce::ModifierKeys modifiers,
               juce::int64 time,
               bool thenDeliverMessages = true);

    juce::Component::SafePointer<juce::Component> target;
    juce::ModifierKeys held;
    juce::Point<float> lastPosition;
    juce::int64 lastTime = 0, lastPressTime = 0;
};

} // namespace vn::test::gui

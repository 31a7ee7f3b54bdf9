#include "PeerMouseDriver.h"

#include "WaitFor.h"

namespace vn::test::gui
{

namespace
{
    constexpr auto mouse = juce::MouseInputSource::InputSourceType::mouse;
} // namespace

PeerMouseDriver::PeerMouseDriver (juce::Component& targetToDrive)
    : target (&targetToDrive)
{}

juce::ComponentPeer* PeerMouseDriver::getPeer() const { return target == nullptr ? nullptr : target->getPeer(); }

juce::Point<float> PeerMouseDriver::centreOf (juce::Component& child) const
{
    jassert (target != nullptr);
    return target->getLocalArea (&child, child.getLocalBounds()).toFloat().getCentre();
}

juce::int64 PeerMouseDriver::nextTime (bool startsAClick)
{
    // The event times decide double clicks: a new click is stamped well past the last one,
    // so that two calls of click() are two single clicks.
    auto time = juce::jmax (juce::Time::currentTimeMillis(), lastTime + 1);

    if (startsAClick)
        time = juce::jmax (time, lastPressTime + juce::MouseEvent::getDoubleClickTimeout() + 100);

    return lastTime = time;
}

void PeerMouseDriver::send (juce::Point<float> position,
                            juce::ModifierKeys modifiers,
                            juce::int64 time,
                            bool thenDeliverMessages)
{
    // The window system's own event handler keeps the current modifiers up to date; code such
    // as the popup menu reads them from there.
    juce::ModifierKeys::currentModifiers = modifiers;
    lastPosition = position;

    if (auto* peer = getPeer())
        peer->handleMouseEvent (mouse, peer->globalToLocal (target->localPointToGlobal (position)), modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);

    if (thenDeliverMessages)
        dispatchPendingMessages();
}

void PeerMouseDriver::moveTo (juce::Point<float> position) { send (position, held, nextTime (false)); }

void PeerMouseDriver::press (juce::Point<float> position, juce::ModifierKeys buttonsAndKeys)
{
    // Arrive first, as a real pointer does.
    send (position, held, nextTime (false));
    held = buttonsAndKeys;
    lastPressTime = nextTime (true);
    send (position, held, lastPressTime);
}

void PeerMouseDriver::dragTo (juce::Point<float> position, int steps)
{
    const auto from = lastPosition;

    for (int step = 1; step <= steps; ++step)
        send (from + (position - from) * ((float) step / (float) steps), held, nextTime (false));
}

void PeerMouseDriver::release()
{
    held = held.withoutMouseButtons();
    send (lastPosition, held, nextTime (false));
}

void PeerMouseDriver::click (juce::Point<float> position, juce::ModifierKeys buttonsAndKeys)
{
    // The press and the release back to back, with no message delivered between them: a JUCE
    // button that looks again at whether the mouse is over it (as it does for a drag, or when
    // a message delivered then changes its state) asks the real pointer, which the tests park
    // outside their windows, and then drops the click. On a loaded machine that happened.
    send (position, held, nextTime (false));
    held = buttonsAndKeys;
    lastPressTime = nextTime (true);
    send (position, held, lastPressTime, false);
    release();
}

void PeerMouseDriver::rightClick (juce::Point<float> position, juce::ModifierKeys keys)
{
    click (position, keys.withFlags (juce::ModifierKeys::rightButtonModifier));
}

void PeerMouseDriver::doubleClick (juce::Point<float> position)
{
    press (position);
    release();
    held = juce::ModifierKeys::leftButtonModifier;
    send (position, held, nextTime (false));
    release();
}

void PeerMouseDriver::drag (juce::Point<float> from,
                            juce::Point<float> to,
                            int steps,
                            juce::ModifierKeys buttonsAndKeys)
{
    press (from, buttonsAndKeys);
    dragTo (to, steps);
    release();
}

void PeerMouseDriver::wheel (juce::Point<float> position, float deltaY, float deltaX, juce::ModifierKeys keys)
{
    send (position, keys, nextTime (false));

    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;

    if (auto* peer = getPeer())
        peer->handleMouseWheel (mouse, peer->globalToLocal (target->localPointToGlobal (position)), nextTime (false),
                                details);

    dispatchPendingMessages();
}

} // namespace vn::test::gui

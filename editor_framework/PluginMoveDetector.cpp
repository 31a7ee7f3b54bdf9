/*
 * Compares the host's state with the last known values on every timer tick and calls listeners
 * only for differences. Host activity comes first; while the host is inactive, nothing else is
 * looked at. The window position is next, and the scale is worked out again only after the
 * position has changed.
 */
#include "PluginMoveDetector.h"

#include "core/platform/HostActivity.h"

#include <cmath>

namespace vn::pluginCore
{

namespace
{
    // In an app extension sandbox the host counts as active without asking the platform; the
    // sandbox answer is looked up once and kept.
    bool hostIsActiveByDefault()
    {
        static const bool inSandbox = juce::SystemStats::isRunningInAppExtensionSandbox();
        return inSandbox || platform::isHostApplicationActive();
    }
} // namespace

PluginMoveDetector::PluginMoveDetector (juce::Component& editorToWatch)
    : isHostActive (hostIsActiveByDefault),
      editor (&editorToWatch)
{
    // No listener can be registered yet, so this first poll just fills in the values that later
    // ticks compare with.
    timerCallback();
    startTimer (periodMs);
}

PluginMoveDetector::~PluginMoveDetector() { stopTimer(); }

void PluginMoveDetector::addListener (Listener* l)
{
    if (l == nullptr)
        return;
    l->scaleModeChanged (*this, lastEvenScale);
    listeners.add (l);
}

void PluginMoveDetector::removeListener (Listener* l) { listeners.remove (l); }

void PluginMoveDetector::timerCallback()
{
    const auto active = isHostActive ? isHostActive() : true;
    if (active != lastHostActive)
    {
        lastHostActive = active;
        listeners.call ([this, active] (Listener& l) { l.hostActivationChanged (*this, ! active); });
    }

    // lastPosition stays as it was while inactive, so a move made in the background is reported on
    // the first tick after the host returns.
    if (! active || editor == nullptr)
        return;

    if (topLevelComponent == nullptr)
        topLevelComponent = editor->getTopLevelComponent();

    auto* top = topLevelComponent.getComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr)
        return;

    // The window system's answer where it has one: JUCE's own lags for a window inside a host's,
    // and catching up under the user's first click looked like a move that closed the menu the
    // click had just opened.
    const auto position = [peer] {
        if (const auto physical = platform::getNativeWindowScreenPosition (peer->getNativeHandle()))
            return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical->toFloat());
        return peer->localToGlobal (juce::Point<float>());
    }();
    if (position == lastPosition)
        return;

    // Stored before the call, so a listener asking getReportedPosition() gets the new position.
    lastPosition = position;
    listeners.call ([this] (Listener& l) { l.displayChanged (*this); });

    if (const auto even = computeEvenScale(); even != lastEvenScale)
    {
        lastEvenScale = even;
        listeners.call ([this, even] (Listener& l) { l.scaleModeChanged (*this, even); });
    }
}

bool PluginMoveDetector::computeEvenScale() const
{
    if (editor == nullptr)
        return false;

    const auto screenBounds = editor->localAreaToGlobal (editor->getLocalBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds);
    if (display == nullptr)
        return false;

    const auto scale = display->scale * (double) juce::Component::getApproximateScaleFactorForComponent (editor);
    // 2.0 and 4.0 pass; 1.5 and 3.0 leave a remainder.
    return scale > 1.0 && std::fmod (scale, 2.0) == 0.0;
}

} // namespace vn::pluginCore

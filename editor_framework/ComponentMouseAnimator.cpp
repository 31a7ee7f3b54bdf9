/*
 * Turns mouse and visibility events into phases with elapsed times, which the two amount functions
 * convert to fade values for drawing. An event resets its phase's counter and starts one shared
 * timer; each tick advances all counters and repaints until every one has reached its duration.
 * Hovering is held by a guard object whose destruction begins the exit phase, so resetting the
 * guard is the way to leave.
 */
#include "ComponentMouseAnimator.h"

namespace vn::pluginCore
{

ComponentMouseAnimator::ComponentMouseAnimator() = default;

ComponentMouseAnimator::~ComponentMouseAnimator()
{
    // Dropping the guard records the exit and starts the timer: stop it afterwards.
    hoverGuard.reset();
    stopTimer();
    detach();
}

void ComponentMouseAnimator::detach()
{
    // The reference is weak, so a component deleted earlier reads as null and there is nothing to
    // unregister from.
    if (auto* c = component.get())
    {
        c->removeMouseListener (this);
        c->removeComponentListener (this);
    }
    component = nullptr;
}

void ComponentMouseAnimator::setComponent (juce::Component* newComponent, int duration)
{
    stopTimer();
    detach();

    if (newComponent != nullptr)
    {
        component = newComponent;
        // The true flag also delivers events from nested children, which mouseExit has to allow
        // for.
        newComponent->addMouseListener (this, true);
        newComponent->addComponentListener (this);
    }

    for (int p = 1; p < numPhases; ++p)
    {
        durationMs[(size_t) p] = duration;
        // Elapsed equal to duration means finished, so no fade shows before the first event.
        elapsedMs[(size_t) p] = duration;
    }
}

void ComponentMouseAnimator::repaintComponent()
{
    if (auto* c = component.get())
        c->repaint();
}

void ComponentMouseAnimator::startPhase (int newPhase)
{
    if (phase == newPhase)
        return;

    // Only the new phase restarts; the others keep counting, so a hover fade can go on during a
    // press.
    elapsedMs[(size_t) newPhase] = 0;
    phase = newPhase;
    startTimer (juce::jmax (1, tickPeriodMs));
}

void ComponentMouseAnimator::mouseEnter (const juce::MouseEvent&)
{
    if (hoverGuard != nullptr)
        return;

    auto guard = std::make_unique<HoverGuard> (*this);
    if (phase != Phase::mouseEntered)
        startPhase (Phase::mouseEntered);
    hoverGuard = std::move (guard);
}

void ComponentMouseAnimator::mouseExit (const juce::MouseEvent&)
{
    auto* c = component.get();
    // Moving onto a child also sends an exit. The guard stays while the mouse is over the
    // component or its children, or is dragging.
    if (c == nullptr || c->isMouseOverOrDragging (true))
        return;

    hoverGuard.reset();
}

void ComponentMouseAnimator::mouseDown (const juce::MouseEvent&) { startPhase (Phase::mouseDown); }

void ComponentMouseAnimator::mouseUp (const juce::MouseEvent&) { startPhase (Phase::mouseUp); }

void ComponentMouseAnimator::componentVisibilityChanged (juce::Component& c)
{
    if (c.isVisible())
        startPhase (Phase::becameVisible);
}

void ComponentMouseAnimator::timerCallback()
{
    bool allDone = true;
    for (int p = 0; p < numPhases; ++p)
    {
        // With a duration of 200 ms a phase lasts five ticks of 40 ms. The last tick still
        // repaints, which draws the resting state.
        elapsedMs[(size_t) p] += tickPeriodMs;
        allDone = allDone && elapsedMs[(size_t) p] >= durationMs[(size_t) p];
    }

    if (allDone && phase != Phase::none)
    {
        phase = Phase::none;
        stopTimer();
    }

    repaintComponent();
}

float GenericComponentAnimator::getHoverAmount (const juce::Component& c) const
{
    if (! c.isEnabled())
        return 0.0f;

    const auto& a = mouseAnimator;
    const auto hovering = a.isHovering() ? 1.0f : 0.0f;

    if (a.getPhase() == ComponentMouseAnimator::Phase::none)
        return hovering;

    // A zero duration gives NaN or infinity here; neither is below 1, so the result falls through
    // to the plain hover state.
    const auto fraction = [&a] (int p) { return (float) a.getElapsedMs (p) / (float) a.getDurationMs (p); };

    if (const auto e = fraction (ComponentMouseAnimator::Phase::mouseEntered); e < 1.0f)
        return e;

    if (const auto x = fraction (ComponentMouseAnimator::Phase::mouseExited); x < 1.0f)
        return 1.0f - x;

    return hovering;
}

float GenericComponentAnimator::getMouseDownAmount (const juce::Component& c) const
{
    const auto& a = mouseAnimator;
    if (! c.isEnabled() || a.getPhase() == ComponentMouseAnimator::Phase::none)
        return 1.0f;

    const auto d = (float) a.getElapsedMs (ComponentMouseAnimator::Phase::mouseDown)
                   / (float) a.getDurationMs (ComponentMouseAnimator::Phase::mouseDown);
    // 80 ms into a 200 ms press gives 0.4. The NaN test catches 0 / 0, which jlimit would not turn
    // into a number.
    return std::isnan (d) ? 1.0f : juce::jlimit (0.0f, 1.0f, d);
}

} // namespace vn::pluginCore

#include "editor_framework/ComponentVisibilityObserver.h"

namespace vn::pluginCore::GuiUtils
{

ComponentVisibilityObserver::ComponentVisibilityObserver (juce::Component& observed)
    : pimpl (observed, onVisibilityChanged)
{}

ComponentVisibilityObserver::~ComponentVisibilityObserver() = default;

//==============================================================================
ComponentVisibilityObserver::Pimpl::Pimpl (juce::Component& observedComponent,
                                           std::function<void (bool)>& callbackToUse)
    : juce::ComponentMovementWatcher (&observedComponent),
      componentShowing (observedComponent.isShowing()),
      observed (&observedComponent),
      callback (&callbackToUse)
{
    startTimer (windowPollPeriodMs);
}

ComponentVisibilityObserver::Pimpl::~Pimpl() { stopTimer(); }

void ComponentVisibilityObserver::Pimpl::componentVisibilityChanged()
{
    const auto now = observed != nullptr && observed->isShowing();

    if (now == componentShowing)
        return;

    componentShowing = now;
    notify (componentShowing && windowShowing);
}

void ComponentVisibilityObserver::Pimpl::timerCallback()
{
    const auto now = isWindowShowingNow();

    if (now == windowShowing)
        return;

    windowShowing = now;

    // isShowing is false while the window is minimised, and restoring a window sends no
    // visibility event: read it again, or a state taken while minimised would stick.
    componentShowing = observed != nullptr && observed->isShowing();
    notify (windowShowing && componentShowing);
}

bool ComponentVisibilityObserver::Pimpl::isWindowShowingNow() const
{
    auto* peer = observed != nullptr ? observed->getPeer() : nullptr;

    // The peer cannot be asked directly whether it shows: a visible, unminimised window does.
    return peer != nullptr && peer->getComponent().isVisible() && ! peer->isMinimised();
}

void ComponentVisibilityObserver::Pimpl::notify (bool visible) const
{
    if (*callback != nullptr)
        (*callback) (visible);
}

} // namespace vn::pluginCore::GuiUtils

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::pluginCore::GuiUtils
{

/** Tells whether a component can really be seen: it is showing and its native window is
    showing too (a host may hide its window while the editor lives on). The component's
    visibility is noticed at once, the window's by polling every 40 ms; the callback runs
    whenever the combination may have changed. Message thread only.
*/
class ComponentVisibilityObserver
{
public:
    explicit ComponentVisibilityObserver (juce::Component& observed);
    ~ComponentVisibilityObserver();

    /** Called with true when the component and its window both show, false otherwise. */
    std::function<void (bool)> onVisibilityChanged;

    bool isComponentShowing() const noexcept { return pimpl.componentShowing; }
    bool isWindowShowing() const noexcept { return pimpl.windowShowing; }

    static constexpr int windowPollPeriodMs = 40;

private:
    class Pimpl : public juce::ComponentMovementWatcher,
                  private juce::Timer
    {
    public:
        Pimpl (juce::Component& observed, std::function<void (bool)>& callback);
        ~Pimpl() override;

        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;

        bool componentShowing = false;
        bool windowShowing = false;

    private:
        void timerCallback() override;
        bool isWindowShowingNow() const;
        void notify (bool visible) const;

        juce::WeakReference<juce::Component> observed;
        std::function<void (bool)>* callback;
    };

    Pimpl pimpl;

    JUCE_DECLARE_NON_COPYABLE (ComponentVisibilityObserver)
};

} // namespace vn::pluginCore::GuiUtils

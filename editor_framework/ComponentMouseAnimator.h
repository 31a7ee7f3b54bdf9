#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vn::pluginCore
{

/** Records how long ago the mouse entered, left, pressed or released a component (or the
    component appeared) and repaints it on every tick while one of these phases runs, so that
    drawing code can fade hover and press feedback in and out.
*/
class ComponentMouseAnimator : private juce::Timer,
                               public juce::MouseListener,
                               public juce::ComponentListener
{
public:
    struct Phase
    {
        enum : int
        {
            none = 0,
            mouseEntered = 1,
            mouseExited = 2,
            mouseDown = 3,
            mouseUp = 4,
            becameVisible = 5
        };
    };

    static constexpr int numPhases = 6;

    ComponentMouseAnimator();
    ~ComponentMouseAnimator() override;

    /** Attaches to a component (nullptr detaches) and sets the duration of every phase; no phase
        runs afterwards. */
    void setComponent (juce::Component* newComponent, int durationMs);

    virtual void repaintComponent();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void componentVisibilityChanged (juce::Component&) override;

    int getPhase() const noexcept { return phase; }
    int getElapsedMs (int p) const noexcept { return elapsedMs[(size_t) p]; }
    int getDurationMs (int p) const noexcept { return durationMs[(size_t) p]; }
    bool isHovering() const noexcept { return hoverGuard != nullptr; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

    static constexpr int tickPeriodMs = 40;

private:
    /** Exists exactly while the mouse is considered inside; leaving destroys it, which starts
        the exit phase. */
    struct HoverGuard
    {
        explicit HoverGuard (ComponentMouseAnimator& a)
            : animator (a)
        {}
        ~HoverGuard() { animator.startPhase (Phase::mouseExited); }
        ComponentMouseAnimator& animator;
    };

    void timerCallback() override;
    void startPhase (int newPhase);
    void detach();

    juce::WeakReference<juce::Component> component;
    std::array<int, numPhases> elapsedMs {};
    std::array<int, numPhases> durationMs {};
    int phase = Phase::none;
    std::unique_ptr<HoverGuard> hoverGuard;

    JUCE_DECLARE_NON_COPYABLE (ComponentMouseAnimator)
};

/** Gives a component its own animator; look-and-feel code finds it by dynamic cast. */
class GenericComponentAnimator
{
public:
    /** 0..1: how far the hover fade-in (or fade-out) has gone; 0 for a disabled component. */
    float getHoverAmount (const juce::Component& c) const;

    /** 0..1: how far the press phase has gone; 1 when idle or disabled. */
    float getMouseDownAmount (const juce::Component& c) const;

    ComponentMouseAnimator mouseAnimator;
};

} // namespace vn::pluginCore

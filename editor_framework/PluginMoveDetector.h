#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** Watches the host's window around an editor by polling: the host going to the background or
    coming back, the window moving, and the effective scale becoming or stopping being an even
    whole number. A plug-in gets no reliable notification of these from its host.
*/
class PluginMoveDetector : private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void displayChanged (PluginMoveDetector&) = 0;
        virtual void hostActivationChanged (PluginMoveDetector&, bool becameInactive) = 0;
        virtual void scaleModeChanged (PluginMoveDetector&, bool evenScale) = 0;
    };

    explicit PluginMoveDetector (juce::Component& editorToWatch);
    ~PluginMoveDetector() override;

    /** Tells the listener the current scale flag first, then adds it. */
    void addListener (Listener*);
    void removeListener (Listener*);

    static constexpr int periodMs = 59;

    /** One poll; the timer calls it every period. */
    void timerCallback() override;

    /** Where the window's origin was on the screen at the last report (a window that has
        not moved since is where this says). */
    juce::Point<float> getReportedPosition() const noexcept { return lastPosition; }

    /** How host activity is found; tests replace it. */
    std::function<bool()> isHostActive;

private:
    bool computeEvenScale() const;

    juce::ListenerList<Listener> listeners;
    juce::Component::SafePointer<juce::Component> editor;
    juce::Component::SafePointer<juce::Component> topLevelComponent;
    juce::Point<float> lastPosition;
    bool lastHostActive = false;
    bool lastEvenScale = false;

    JUCE_DECLARE_NON_COPYABLE (PluginMoveDetector)
};

} // namespace vn::pluginCore

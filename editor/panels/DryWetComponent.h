#pragma once

#include "editor/panels/PanelHelpers.h"
#include "editor_framework/ParameterLink.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::Zorch2
{

/** The output mix: dry and wet faders in dB with an on/off toggle each, a link that makes
    either fader drag the other at a constant distance in dB, and a lock that keeps the four
    dry/wet settings through preset loads and state restores.

    Only the user's own moves of a fader drag its partner (a drag, a double-click, a wheel
    step); automation, presets, undo and state restores never do, but for a host's write of a
    fader the user holds, whose partner follows as the plug-in's own edit once the host's call
    has returned. A drag and the partner's following are one undo step, and the host sees the
    partner move inside one gesture.
*/
class DryWetComponent : public juce::Component,
                        private pluginCore::PresetsManager::Listener,
                        private juce::AsyncUpdater
{
public:
    explicit DryWetComponent (PluginAudioProcessor&);
    ~DryWetComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** Raises a fader's user-gesture flag while the mouse is pressed on it. */
    class SliderUserGestureTracker : public juce::MouseListener
    {
    public:
        SliderUserGestureTracker (bool& gestureFlag, bool& wheelFlag);
        ~SliderUserGestureTracker() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    private:
        bool* gestureFlag;
        bool* wheelFlag;
    };

    /** The IDs the lock keeps out of preset loads, in the order it adds them. */
    static const juce::StringArray& lockedIds();

    PluginAudioProcessor& processor;

    pluginCore::PluginSliderControl drySlider;
    pluginCore::PluginSliderControl wetSlider;
    pluginCore::PluginToggleControl dryToggle;
    pluginCore::PluginToggleControl wetToggle;
    std::unique_ptr<juce::DrawableButton> lockButton;
    std::unique_ptr<pluginCore::PluginToggleControl> linkControl;

    std::unique_ptr<PanelParameterAttachment> dryEnabledAttachment;
    std::unique_ptr<PanelParameterAttachment> wetEnabledAttachment;
    std::unique_ptr<PanelParameterAttachment> linkAttachment;
    juce::AudioParameterBool* linkParameter = nullptr;

    bool linked = false;
    bool updatingFollower = false;
    bool wetUserGesture = false;
    bool wetWheelGesture = false;
    bool dryUserGesture = false;
    bool dryWheelGesture = false;
    /** Wet level minus dry level in dB, taken when the link turns on and after a load. */
    float linkOffsetDb = 0.0f;

private:
    void lockClicked();
    void linkChanged (float value);
    void follow (bool wetLeads);
    /** Sets the partner of the leading fader at the link's distance from it. */
    void moveFollower (bool wetLeads);
    void finishFollowing (bool wetLeads);
    /** The levels and the lock after a whole state has been applied. */
    void takeOverAppliedState();

    /** Takes the distance again once the change that turned the link on is over. */
    void handleAsyncUpdate() override;

    void presetChanged (pluginCore::PresetsManager&, const juce::File&) override { takeOverAppliedState(); }
    void dirtyChanged (pluginCore::PresetsManager&, bool) override {}
    void stateReplaced (pluginCore::PresetsManager&) override { takeOverAppliedState(); }

    // The partner's writes while it follows: one gesture per leading gesture, in the leader's
    // undo transaction (no undo manager of their own).
    pluginCore::ParameterLink dryFollowerWrites;
    pluginCore::ParameterLink wetFollowerWrites;

public:
    SliderUserGestureTracker wetGestureTracker { wetUserGesture, wetWheelGesture };
    SliderUserGestureTracker dryGestureTracker { dryUserGesture, dryWheelGesture };
    juce::Colour backgroundColour { 0xff171616 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetComponent)
};

} // namespace vn::Zorch2

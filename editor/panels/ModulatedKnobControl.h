#pragma once

#include "editor/ModulatedKnobDisplayState.h"
#include "editor/panels/PanelHelpers.h"
#include "editor_framework/PluginSliderControl.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace vn::Zorch2
{

/** The big knob of a modulatable parameter. Besides its own parameter it shows how an LFO
    modulates it: the modulation range (source LFO depth times the target's modulation depth)
    as the slider property "mod", drawn in the source LFO's colour, and the source LFO's live
    left and right outputs as two moving dots with a short trail (the display state, which the
    look-and-feel reads while it draws the slider).

    The outputs are read from what the audio thread publishes, once per display frame and only
    while the knob can be seen. Nothing repaints while they stand still, and a change repaints
    only the band of the ring where the dots were and now are.
*/
class ModulatedKnobControl : public pluginCore::PluginSliderControl,
                             public ModulatedKnobDisplayState
{
public:
    /** isMainKnob gives the slider and its name label the big text sizes of the main panel. */
    ModulatedKnobControl (PluginAudioProcessor& processor,
                          const juce::String& parameterID,
                          const juce::String& modDepthID,
                          const juce::String& modSourceID,
                          const juce::String& labelText,
                          bool isMainKnob);
    ~ModulatedKnobControl() override;

    void paint (juce::Graphics&) override;

    /** Reads the source parameter again and gives the modulation its LFO's theme colour. */
    void updateModSourceColour();

    /** Whether the display-frame callback is attached (only while the knob is showing). */
    bool isFollowingLfo() const noexcept { return vblankAttachment != nullptr; }

    /** The part of the knob (in its own coordinates) that one channel's dot and trail cover in
        two successive frames, as the product look-and-feel draws them: from the frame showing
        (fromPrevious, fromCurrent) to the one showing (toPrevious, toCurrent). Empty when the
        dot and its trail do not move.
    */
    juce::Rectangle<int> getLfoDotArea (size_t channel,
                                        std::array<float, 2> fromPrevious,
                                        std::array<float, 2> fromCurrent,
                                        std::array<float, 2> toPrevious,
                                        std::array<float, 2> toCurrent) const;

    const juce::String modSourceId;

private:
    void updateModAmount();
    void onVBlank();
    void followLfo (bool visible);
    /** The knob and all its parents are visible, in a window. Unlike isShowing this asks the
        window system nothing (on Linux, whether a window is minimised is a round trip to the
        X server): minimising is not seen. */
    bool isInVisibleWindow() const;

    PluginAudioProcessor& productProcessor;
    float modDepth = 0.0f;
    juce::AudioParameterFloat* lfoADepthParameter = nullptr;
    juce::AudioParameterFloat* lfoBDepthParameter = nullptr;
    bool useLfoB = false;
    int32_t lastTransportJumpCount = 0;

    std::unique_ptr<PanelParameterAttachment> lfoADepthAttachment, lfoBDepthAttachment, modDepthAttachment,
        modSourceAttachment;
    /** Follows the knob's own and its ancestors' visibility, without polling. */
    struct ShowingWatcher : juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (ModulatedKnobControl& k)
            : juce::ComponentMovementWatcher (&k),
              knob (k)
        {}

        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { knob.followLfo (knob.isInVisibleWindow()); }
        void componentVisibilityChanged() override { knob.followLfo (knob.isInVisibleWindow()); }

        ModulatedKnobControl& knob;
    };

    std::unique_ptr<ShowingWatcher> showingWatcher;
    std::unique_ptr<juce::VBlankAttachment> vblankAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatedKnobControl)
};

} // namespace vn::Zorch2

#pragma once

#include "editor/lfo/LfoLabelLedComponent.h"
#include "editor/lfo/OneLfoControlsComponent.h"
#include "editor_framework/ComponentVisibilityObserver.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::Zorch2
{

/** The LFO section: a title, one strip per LFO (tab, global depth knob, LED) and the selected
    LFO's controls. The selected tab is view state kept by the processor, so it is saved with
    the host's project but not in presets. While the section is showing, the LEDs follow the
    LFOs' outputs at about the display's frame rate; while hidden, nothing is read or repainted.
*/
class LfoControlsComponent : public juce::Component,
                             public juce::Timer,
                             public juce::Value::Listener
{
public:
    explicit LfoControlsComponent (PluginAudioProcessor& processor);
    ~LfoControlsComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void colourChanged() override;
    void timerCallback() override;
    void valueChanged (juce::Value&) override;

    /** Selects LFO A (0) or B (1) in the view state; nothing when it is already shown. */
    void selectTab (int tab);

    static constexpr int ledRefreshPeriodMs = 33;

    /** The title's design rectangle (pixels of the 3114 x 1226 editor). */
    static inline const juce::Rectangle<int> titleDesignBounds { 130, 740, 200, 60 };

    PluginAudioProcessor& processor;
    StereoComplexLFO* lfoA;
    StereoComplexLFO* lfoB;
    juce::Label title;
    int selectedTab = 0;
    juce::Value selectedTabValue;
    LfoLabelLedComponent lfoALabel;
    LfoLabelLedComponent lfoBLabel;
    OneLfoControlsComponent lfoAControls;
    OneLfoControlsComponent lfoBControls;
    pluginCore::GuiUtils::ComponentVisibilityObserver visibilityObserver;

private:
    void showingChanged (bool isShowing);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoControlsComponent)
};

} // namespace vn::Zorch2

#pragma once

#include "editor/panels/CompressorComponent.h"
#include "editor/panels/CrushDitherControl.h"
#include "editor/panels/DownsampJitterControl.h"
#include "editor/panels/DriveCharacterControl.h"
#include "editor/panels/DryWetComponent.h"
#include "editor/panels/FilterComponent.h"
#include "editor/panels/ModDepthComponent.h"
#include "editor/panels/ModulatedKnobControl.h"
#include "editor/panels/ParameterGroupPanel.h"
#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::Zorch2
{

/** The effect's main panel between header and footer. Every child is placed at its rectangle
    of the 3114 x 1226 design, relative to the editor (see setDesignBounds).

    The panel types below are the ones each area holds today; a panel class replaces its
    stand-in by changing the member's type and its line in the constructor, nothing else.
*/
class MainComponent : public juce::Component
{
public:
    explicit MainComponent (PluginAudioProcessor&);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** Design rectangles (x, y, width, height in pixels of the 3114 x 1226 editor). */
    struct Layout
    {
        static inline const juce::Rectangle<int> dryWet { 2484, 250, 600, 900 };
        static inline const juce::Rectangle<int> driveKnob { 85, 251, 400, 400 };
        static inline const juce::Rectangle<int> driveCharacter { 180, 646, 150, 30 };
        static inline const juce::Rectangle<int> crushDither { 640, 646, 150, 30 };
        static inline const juce::Rectangle<int> filter { 1424, 277, 1000, 350 };
        static inline const juce::Rectangle<int> lfoSection { 54, 727, 786, 784 };
        static inline const juce::Rectangle<int> modDepth { 844, 727, 1330, 354 };
        static inline const juce::Rectangle<int> compressor { 2134, 717, 310, 404 };
        /** Design gap between the three big knobs. */
        static constexpr int knobGap = 30;
    };

    PluginAudioProcessor& processor;

    // Declaration order is construction order; teardown runs in reverse.
    DriveCharacterControl driveCharacterControl;
    CrushDitherControl crushDitherControl;
    DownsampJitterControl downsampJitterControl;
    ModulatedKnobControl driveKnob;
    ModulatedKnobControl crushKnob;
    ModulatedKnobControl downsampKnob;
    ModDepthComponent modDepthPanel;
    FilterComponent filterPanel;
    DryWetComponent dryWetPanel;
    ParameterGroupPanel lfoSection;
    CompressorComponent compressorPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace vn::Zorch2

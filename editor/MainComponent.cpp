/*
 * Builds the effect's main panel, handing the processor and the parameter IDs to the controls,
 * which the constructor stacks in a deliberate order. resized places most children from the Layout
 * rectangles and derives the rest from neighbours already placed, so its steps depend on their
 * order. colourChanged passes the processor's theme colour on to the three big knobs.
 */
#include "editor/MainComponent.h"

#include "editor/panels/PanelHelpers.h"
#include "editor_framework/PluginHeaderComponent.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace
{
    juce::String id (const juce::ParameterID& parameterID) { return parameterID.getParamID(); }

    // Takes pointers because an initializer_list cannot hold references and would otherwise copy
    // each ID.
    juce::StringArray ids (std::initializer_list<const juce::ParameterID*> list)
    {
        juce::StringArray result;
        for (auto* parameterID : list)
            result.add (parameterID->getParamID());
        return result;
    }

    juce::StringArray lfoIds (const Zorch2Params::LfoParams& lfo)
    {
        return ids ({ &lfo.depth, &lfo.syncOrFree, &lfo.freeRate, &lfo.syncedPeriod, &lfo.waveform, &lfo.phaseDiff });
    }

    // Changes x only and reads the control's width, so the control needs its final size and y
    // first. A 150 wide control under a knob at x 85, 400 wide, lands at 85 + 200 - 75 = 210.
    void centreBelow (juce::Component& control, const juce::Component& knob)
    {
        control.setTopLeftPosition (knob.getX() + knob.getWidth() / 2 - control.getWidth() / 2, control.getY());
    }
} // namespace

using namespace Zorch2Params;

MainComponent::MainComponent (PluginAudioProcessor& p)
    : processor (p),
      driveCharacterControl (p),
      crushDitherControl (p),
      downsampJitterControl (p),
      driveKnob (p, id (drive), id (driveModDepth), id (driveModSource), "drive", true),
      crushKnob (p, id (crush), id (crushModDepth), id (crushModSource), "crush", true),
      downsampKnob (p, id (downsamp), id (downsampModDepth), id (downsampModSource), "dwsp", true),
      modDepthPanel (p),
      filterPanel (p),
      dryWetPanel (p),
      lfoSection (
          p,
          [] {
    // One section holds both LFOs: the six IDs of lfoA come first, then the six of lfoB.
    auto all = lfoIds (lfoA);
    all.addArray (lfoIds (lfoB));
    return all;
          }()),
compressorPanel (p)
{
    setOpaque (true);

    // The knobs go in before the small sliders, as their areas meet: in the design a knob ends at
    // y 651 and a slider starts at 646.
    addAndMakeVisible (driveKnob);
    addAndMakeVisible (crushKnob);
    addAndMakeVisible (downsampKnob);

    driveKnob.getSlider().setTooltip (juce::translate ("Adjusts the amount of drive/distortion applied to the signal"));
    crushKnob.getSlider().setTooltip (juce::translate ("Crush : bit depth reduction"));
    downsampKnob.getSlider().setTooltip (juce::translate ("Downsample : sample rate reduction"));

    // Later children lie above earlier ones: the small sliders over their knobs' lower edge,
    // the compressor over the modulation panel's right edge.
    for (auto* child : std::initializer_list<juce::Component*> { &driveCharacterControl, &crushDitherControl,
                                                                 &downsampJitterControl, &modDepthPanel, &filterPanel,
                                                                 &dryWetPanel, &lfoSection, &compressorPanel })
        addAndMakeVisible (child);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so this fill has to cover all of it with a solid colour.
    g.fillAll (juce::Colour (0xff171616));

    // A slightly lighter line under the header bar.
    g.setColour (findColour (pluginCore::PluginHeaderComponent::backgroundColourId).brighter (0.03f));
    // The jmin keeps the line from being drawn when the panel has no height.
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 1));
}

void MainComponent::resized()
{
    setDesignBounds (dryWetPanel, Layout::dryWet);

    setDesignBounds (driveKnob, Layout::driveKnob);
    const auto gap = scaleDesignLength (*this, Layout::knobGap);
    // Each knob copies its left neighbour's bounds, so sizes and gaps stay equal after scaling. At
    // design size the knobs start at x 85, 515 and 945.
    crushKnob.setBounds (driveKnob.getBounds().withX (driveKnob.getRight() + gap));
    downsampKnob.setBounds (crushKnob.getBounds().withX (crushKnob.getRight() + gap));

    setDesignBounds (driveCharacterControl, Layout::driveCharacter);
    setDesignBounds (crushDitherControl, Layout::crushDither);
    // This control has no design rectangle of its own: it borrows the size and y of
    // crushDitherControl, and must do so before centreBelow sets its x.
    downsampJitterControl.setBounds (crushDitherControl.getBounds());
    centreBelow (driveCharacterControl, driveKnob);
    centreBelow (crushDitherControl, crushKnob);
    centreBelow (downsampJitterControl, downsampKnob);

    setDesignBounds (filterPanel, Layout::filter);
    setDesignBounds (lfoSection, Layout::lfoSection);
    setDesignBounds (modDepthPanel, Layout::modDepth);
    setDesignBounds (compressorPanel, Layout::compressor);
}

// The theme is read anew on each call. Setting a colour on a knob notifies that knob and not this
// panel, so the loop does not call itself again.
void MainComponent::colourChanged()
{
    const auto main = themeColour (processor.theme.colours.main);

    for (auto* knob : { &driveKnob, &crushKnob, &downsampKnob })
    {
        knob->setColour (juce::Slider::thumbColourId, main);
        knob->updateModSourceColour();
    }
}

} // namespace vn::Zorch2

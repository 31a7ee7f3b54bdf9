#include "editor/MainComponent.h"

#include "editor/panels/PanelHelpers.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace
{
    juce::String id (const juce::ParameterID& parameterID) { return parameterID.getParamID(); }

    juce::StringArray ids (std::initializer_list<const juce::ParameterID*> list)
    {
        juce::StringArray result;
        for (auto* parameterID : list)
            result.add (parameterID->getParamID());
        return result;
    }

    void centreBelow (juce::Component& control, const juce::Component& knob)
    {
        control.setTopLeftPosition (knob.getX() + knob.getWidth() / 2 - control.getWidth() / 2, control.getY());
    }
} // namespace

using namespace Zorch2Params;

MainComponent::MainComponent (PluginAudioProcessor& p)
    : processor (p),
      driveCharacterControl (p, id (driveCharacter), juce::Slider::LinearHorizontal, {}),
      crushDitherControl (p, id (crushDitherAmount), juce::Slider::LinearHorizontal, {}),
      downsampJitterControl (p, id (downsampJitter), juce::Slider::LinearHorizontal, {}),
      driveKnob (p, id (drive), juce::Slider::RotaryVerticalDrag, TRANS ("Drive")),
      crushKnob (p, id (crush), juce::Slider::RotaryVerticalDrag, TRANS ("Crush")),
      downsampKnob (p, id (downsamp), juce::Slider::RotaryVerticalDrag, TRANS ("Downsample")),
      modDepthPanel (p,
                     ids ({ &driveModDepth, &driveModSource, &crushModDepth, &crushModSource, &downsampModDepth,
                            &downsampModSource, &filterFreqModDepth, &filterFreqModSource, &filterResModDepth,
                            &filterResModSource, &crushDitherDualMode, &downsampJitterDualMode })),
      filterPanel (p, ids ({ &filterEnabled, &filterType, &filterPosition, &filterFreq, &filterRes })),
      dryWetPanel (p, ids ({ &dryEnabled, &dry, &wetEnabled, &wet, &dryWetLink })),
      lfoSection (p),
compressorPanel (p, ids ({ &compEnabled, &compAmount, &compPhat }))
{
    for (auto* knob : { &driveKnob, &crushKnob, &downsampKnob })
        styleKnobSlider (knob->getSlider());

    for (auto* child : std::initializer_list<juce::Component*> {
             &driveCharacterControl, &crushDitherControl, &downsampJitterControl, &driveKnob, &crushKnob, &downsampKnob,
             &modDepthPanel, &filterPanel, &dryWetPanel, &lfoSection, &compressorPanel })
        addAndMakeVisible (child);

    setOpaque (true);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff171616)); }

void MainComponent::resized()
{
    setDesignBounds (dryWetPanel, Layout::dryWet);

    setDesignBounds (driveKnob, Layout::driveKnob);
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    const auto gap = editor != nullptr ? editor->getWidth() * Layout::knobGap / designWidth : Layout::knobGap;
    crushKnob.setBounds (driveKnob.getBounds().withX (driveKnob.getRight() + gap));
    downsampKnob.setBounds (crushKnob.getBounds().withX (crushKnob.getRight() + gap));

    setDesignBounds (driveCharacterControl, Layout::driveCharacter);
    setDesignBounds (crushDitherControl, Layout::crushDither);
    downsampJitterControl.setBounds (crushDitherControl.getBounds());
    centreBelow (driveCharacterControl, driveKnob);
    centreBelow (crushDitherControl, crushKnob);
    centreBelow (downsampJitterControl, downsampKnob);

    setDesignBounds (filterPanel, Layout::filter);
    setDesignBounds (lfoSection, Layout::lfoSection);
    setDesignBounds (modDepthPanel, Layout::modDepth);
    setDesignBounds (compressorPanel, Layout::compressor);
}

void MainComponent::colourChanged()
{
    const auto main = juce::Colour (processor.theme.colours.main).withMultipliedSaturation (1.0f);
    for (auto* knob : { &driveKnob, &crushKnob, &downsampKnob })
        knob->setColour (juce::Slider::thumbColourId, main);
}

} // namespace vn::Zorch2

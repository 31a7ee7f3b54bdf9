#include "editor/panels/SmallSliderControl.h"

#include "editor/panels/PanelHelpers.h"

namespace vn::Zorch2
{

SmallSliderControl::SmallSliderControl (PluginAudioProcessor& p,
                                        const juce::String& parameterID,
                                        const juce::String& tooltip,
                                        const juce::String& dualModeID)
    : processor (p),
      sliderControl (p, parameterID, juce::Slider::LinearHorizontal, {}),
      dualModeParameterID (dualModeID)
{
    setOpaque (true);

    auto& slider = sliderControl.getSlider();
    slider.setTooltip (juce::translate (tooltip));
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A press on the track does not jump the value; dragging moves it from where it was.
    slider.setSliderSnapsToMousePosition (false);

    // The slider covers the whole control: its clicks must reach the menu here.
    sliderControl.addMouseListener (this, true);
    addAndMakeVisible (sliderControl);

    // The menu is how the dual-mode parameter is reached: hosts asking which parameter lies
    // under a control find it here.
    if (dualModeParameterID.isNotEmpty())
        setComponentID (dualModeParameterID);
}

SmallSliderControl::~SmallSliderControl() { sliderControl.removeMouseListener (this); }

void SmallSliderControl::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void SmallSliderControl::resized() { sliderControl.setBounds (getLocalBounds()); }

void SmallSliderControl::colourChanged()
{
    sliderControl.setColour (juce::Slider::thumbColourId, themeColour (processor.theme.colours.main));
}

void SmallSliderControl::mouseUp (const juce::MouseEvent& event)
{
    if (dualModeParameterID.isEmpty() || ! event.mods.isPopupMenu())
        return;

    if (event.eventComponent != &sliderControl && ! sliderControl.isParentOf (event.eventComponent))
        return;

    showDualModeMenu();
}

void SmallSliderControl::showDualModeMenu()
{
    auto* parameter = processor.parameters.getParameter (dualModeParameterID);

    if (parameter == nullptr)
        return;

    const auto wasShared = parameter->getValue() <= 0.5f;

    juce::PopupMenu menu;
    menu.addItem (1, "Shared", true, wasShared);
    menu.addItem (2, "Per-Channel", true, ! wasShared);

    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withParentComponent (findParentComponentOfClass<juce::AudioProcessorEditor>())
                       .withStandardItemHeight (2 * getHeight());

    // The processor owns the parameter; this control may be gone when the menu closes.
    menu.showMenuAsync (options, [parameter, wasShared] (int result) {
        const auto toShared = result == 1 && ! wasShared;
        const auto toPerChannel = result == 2 && wasShared;

        if (! (toShared || toPerChannel))
            return;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (toPerChannel ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    });
}

} // namespace vn::Zorch2

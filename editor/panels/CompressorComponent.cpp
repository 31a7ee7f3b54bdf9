/*
 * Builds the compressor panel and ties its controls to their parameters. The enable parameter's
 * attachment switches the amount knob and the Phat button on and off together. Colours start from
 * the theme's main colour, which is set on the amount knob; the Phat images are then drawn from
 * the knob's own colours, so the knob must be recoloured before updatePhatImages runs.
 */
#include "editor/panels/CompressorComponent.h"

#include "editor_framework/ComponentIgnoringRightButton.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

using namespace Zorch2Params;

CompressorComponent::CompressorComponent (PluginAudioProcessor& p)
    : processor (p),
      enableToggle (p, compEnabled.getParamID(), "C o m p", {}, {}),
      amountControl (p, compAmount.getParamID(), juce::Slider::RotaryVerticalDrag, "amnt")
{
    // Opaque means nothing behind the panel is repainted, so paint has to fill the whole area.
    setOpaque (true);

    const auto main = themeColour (processor.theme.colours.main);

    amountControl.setColour (juce::Slider::thumbColourId, main);
    configurePanelSlider (amountControl.getSlider());
    addAndMakeVisible (amountControl);

    enableToggle.getButton().getProperties().set ("cat", 2);
    enableToggle.setColour (juce::Slider::thumbColourId, main);
    addAndMakeVisible (enableToggle);

    const auto phatTooltip = TRANS ("Enable Phat Mode for extra character");
    phatControl = std::make_unique<pluginCore::PluginToggleControl> (
        processor, compPhat.getParamID(),
        new pluginCore::ComponentIgnoringRightButton<juce::DrawableButton> (juce::String(),
                                                                            juce::DrawableButton::ImageFitted),
        phatTooltip, phatTooltip);
    phatControl->buttonStateChanged (&phatControl->getButton());
    addAndMakeVisible (*phatControl);

    updatePhatImages();

    enableToggle.offTooltip = enableToggle.onTooltip = TRANS ("Enable or disable the compressor");
    enableToggle.buttonStateChanged (&enableToggle.getButton());
    amountControl.getSlider().setTooltip (TRANS ("Sets the compression strength"));

    enabledParameter =
        dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter (compEnabled.getParamID()));
    // The callback uses both enabledParameter and phatControl, so it is attached after they are
    // set. It ignores the value passed in and reads the parameter; a null parameter counts as off
    // and leaves both controls disabled.
    enabledAttachment = makeParameterAttachment (processor.parameters, compEnabled.getParamID(), [this] (float) {
        const auto on = enabledParameter != nullptr && enabledParameter->get();
        amountControl.setEnabled (on);
        phatControl->setEnabled (on);
    });
}

CompressorComponent::~CompressorComponent() = default;

void CompressorComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void CompressorComponent::resized()
{
    setDesignBounds (enableToggle, 2144, 740, 300, 60);
    setDesignBounds (amountControl, 2174, 816, 250, 250);

    // A dot as high as its row, centred under the knob.
    setDesignBounds (*phatControl, 2174, 1066, 250, 40);
    // Shrinks the row to a square of its own height in the middle: a 250 by 40 row becomes 40 by
    // 40, moved right by (250 - 40) / 2 = 105.
    const auto row = phatControl->getBounds();
    phatControl->setBounds (row.getX() + (row.getWidth() - row.getHeight()) / 2, row.getY(), row.getHeight(),
                            row.getHeight());
}

void CompressorComponent::colourChanged()
{
    const auto main = themeColour (processor.theme.colours.main);
    amountControl.setColour (juce::Slider::thumbColourId, main);
    enableToggle.setColour (juce::Slider::thumbColourId, main);
    updatePhatImages();
}

void CompressorComponent::updatePhatImages()
{
    if (phatControl == nullptr)
        return;

    auto* button = dynamic_cast<juce::DrawableButton*> (&phatControl->getButton());
    if (button == nullptr)
        return;

    // Passing false keeps the lookup from climbing to parent components, so the knob's own colour
    // wins, or else the look and feel's.
    const auto offColour = amountControl.findColour (juce::Slider::trackColourId, false);
    const auto onColour = amountControl.findColour (juce::Slider::thumbColourId, false);

    // A unit circle is enough, because ImageFitted scales the image to the button.
    juce::Path dot;
    dot.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    dot.setUsingNonZeroWinding (true);
    setDrawableButtonPaths (*button, dot, offColour, dot, onColour, offColour.brighter (0.2f), onColour.darker (0.08f));
}

} // namespace vn::Zorch2

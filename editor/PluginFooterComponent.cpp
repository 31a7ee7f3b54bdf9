/*
 * Draws the strip at the bottom of the editor and keeps its tooltip switch in step with a stored
 * setting. A popup click on the footer or its children reaches mouseUp, which opens a menu; the
 * choice comes back later through applyMenuResult, which writes the setting and shows or hides
 * this footer's tooltip area. getShowTooltips reads the same setting, both for the menu's tick and
 * for the editor that owns the footer. The oversampling choice goes a separate way, through a
 * combo control built on a processor parameter's ID.
 */
#include "editor/PluginFooterComponent.h"

#include "editor_framework/LookAndFeel.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace
{
    const juce::Identifier showTooltipsKey { "showTooltips" };
}

bool getShowTooltips (PluginAudioProcessor& processor)
{
    return (bool) processor.productSettings->settings.getProperty (showTooltipsKey, true);
}

//==============================================================================
OversamplingControlComponent::OversamplingControlComponent (PluginAudioProcessor& processor)
    : comboControl (processor, Zorch2Params::oversampling.getParamID())
{
    // Neither tabbing nor clicking gives this control the keyboard focus, so using it does not
    // pull the focus from where it was.
    comboControl.setWantsKeyboardFocus (false);
    comboControl.setMouseClickGrabsKeyboardFocus (false);

    label.setText ("drive os :", juce::dontSendNotification);

    auto& comboBox = comboControl.getComboBox();
    comboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1e1e1e));
    comboBox.setColour (juce::ComboBox::textColourId, juce::Colours::lightgrey.darker (0.2f));
    comboBox.setJustificationType (juce::Justification::centredLeft);

    const auto tooltip = TRANS ("Drive Oversample");
    label.setTooltip (tooltip);
    comboBox.setTooltip (tooltip);
    label.setColour (juce::Label::textColourId, juce::Colours::lightgrey.darker (0.5f));
    label.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (label);
    addAndMakeVisible (comboControl);
}

OversamplingControlComponent::~OversamplingControlComponent() = default;

void OversamplingControlComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At 142 x 32 the label gets 99 pixels; the margin is 6, so the combo box lies at x 105, y 6
    // and is 37 x 20. The clamps keep its size from going negative in a tiny footer.
    const auto labelWidth = juce::jmin (w, (int) (0.7f * (float) w));
    label.setBounds (0, 0, labelWidth, h);

    const auto margin = (int) (0.2f * (float) h);
    const auto gap = juce::jmin (w - labelWidth, margin);
    comboControl.setBounds (labelWidth + gap, margin, juce::jmax (w - labelWidth - gap, 0),
                            juce::jmax (h - 2 * margin, 0));
}

//==============================================================================
PluginFooterComponent::PluginFooterComponent (PluginAudioProcessor& p)
    : processor (p),
      oversamplingControl (p)
{
    addAndMakeVisible (tooltipArea);
    addAndMakeVisible (oversamplingControl);

    // Releases over the children reach mouseUp too. The footer listens to its children only:
    // listening to itself as well would deliver each of its own events twice.
    tooltipArea.addMouseListener (this, true);
    oversamplingControl.addMouseListener (this, true);
}

PluginFooterComponent::~PluginFooterComponent()
{
    // The children are destroyed after this body has run, so they must let go of the footer while
    // it is still whole.
    oversamplingControl.removeMouseListener (this);
    tooltipArea.removeMouseListener (this);
}

void PluginFooterComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The event may carry a child's coordinates, and a drag may end outside the footer; such a
    // release opens nothing.
    const auto position = e.getEventRelativeTo (this).getPosition();
    if (! getLocalBounds().contains (position))
        return;

    showFooterMenu();
}

void PluginFooterComponent::showFooterMenu()
{
    const auto showing = getShowTooltips (processor);

    juce::PopupMenu menu;
    menu.addSectionHeader (" Tooltips ");
    menu.addItem (1, "On", true, showing);
    menu.addItem (2, "Off", true, ! showing);

    const auto options = juce::PopupMenu::Options()
                             .withParentComponent (findParentComponentOfClass<juce::AudioProcessorEditor>())
                             .withStandardItemHeight (juce::roundToInt (0.7f * (float) getHeight()));

    // The menu answers after this method has returned, and the editor may have closed by then; the
    // safe pointer turns null in that case.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<PluginFooterComponent> (this)] (int result) {
        if (safeThis != nullptr)
            safeThis->applyMenuResult (result);
    });
}

void PluginFooterComponent::applyMenuResult (int result)
{
    // Zero means the menu was dismissed without a choice, which is why the items count from 1.
    if (result == 0)
        return;

    // Only this footer changes at once. Other open editors follow when their timed callback next
    // reads the setting, within about ten seconds.
    processor.productSettings->settings.setProperty (showTooltipsKey, result == 1, nullptr);
    tooltipArea.setVisible (result == 1);
}

void PluginFooterComponent::paint (juce::Graphics& g)
{
    const auto colour = findColour (pluginCore::LookAndFeel::footerBackgroundColourId);
    g.fillAll (colour);
    g.setColour (colour.brighter (0.03f));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 1));
}

void PluginFooterComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto usableHeight = juce::jmax (h - 1, 0);

    // Worked from the right: at 1000 x 33 the usable height is 32, so 32 + 16 pixels stay empty,
    // the oversampling control takes 142 from x 810, and the tooltip area gets the remaining 810.
    // Row 0 is left to the light line drawn in paint.
    auto left = w - juce::jmin (w, usableHeight);
    left -= juce::jmin (left, usableHeight / 2);

    const auto oversamplingWidth = juce::jmin (left, juce::roundToInt (4.45 * (double) usableHeight));
    left -= oversamplingWidth;

    oversamplingControl.setBounds (left, 1, oversamplingWidth, usableHeight);
    tooltipArea.setBounds (0, 1, left, usableHeight);
}

void PluginFooterComponent::colourChanged()
{
    // The area holds its own copy of the colour, which would keep the old theme if it were not set
    // again here.
    tooltipArea.setColour (pluginCore::TooltipDisplayComponent::backgroundColourId,
                           findColour (pluginCore::LookAndFeel::footerBackgroundColourId));
}

} // namespace vn::Zorch2

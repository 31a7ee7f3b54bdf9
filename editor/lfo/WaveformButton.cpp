/*
 * Shows the selected waveform as a clickable icon and offers the others in a popup menu. A pick
 * goes to the parameter through the attachment, whose callback runs waveformChanged to rebuild the
 * menu and swap the icon, so picks and host changes update the display along one path. Menu items
 * take their mark and colour when they are built, so a change of either needs a rebuild.
 */
#include "editor/lfo/WaveformButton.h"

#include "editor/lfo/LfoIcons.h"
#include "editor/lfo/WaveformItemComponent.h"
#include "editor/panels/PanelHelpers.h"

namespace vn::Zorch2
{

WaveformButton::WaveformButton (PluginAudioProcessor& processorToUse,
                                const juce::String& waveformParameterID,
                                juce::Colour colour)
    : processor (processorToUse),
      lfoColour (colour),
      waveformIcons (LfoIcons::createWaveformIcons())
{
    // Built before the attachment: its first update replaces the icon's paths.
    iconButton = makeAnimatedFilledPathButton ("", iconAt (0));
    iconButton->setTriggeredOnMouseDown (false);
    iconButton->onClick = [this] { showWaveformMenu(); };
    iconButton->setColour (pluginCore::FilledPathButton::pathOnColourId, lfoColour);
    iconButton->setColour (pluginCore::FilledPathButton::pathColourId, lfoColour);
    iconButton->setColour (pluginCore::FilledPathButton::pathOverColourId, lfoColour);
    iconButton->setTooltip (juce::translate ("Click to choose an LFO waveform"));
    addAndMakeVisible (*iconButton);

    // Hosts find the parameter of the control under the mouse by its component ID.
    setComponentID (waveformParameterID);
    iconButton->setComponentID (waveformParameterID);

    // The cast gives null when the ID is unknown or isn't a choice parameter; the methods that
    // read it check for that.
    waveformParameter =
        dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (waveformParameterID));
    waveformMenuAttachment =
        makeParameterAttachment (processor.parameters, waveformParameterID, [this] (float) { waveformChanged(); });
}

// iconButton is declared after the attachment and would be destroyed before it, so the attachment
// goes first to keep its callback from reaching a dead icon.
WaveformButton::~WaveformButton() { waveformMenuAttachment.reset(); }

void WaveformButton::resized() { iconButton->setBounds (0, 0, getWidth(), getHeight()); }

juce::Path WaveformButton::iconAt (int index) const
{
    return juce::isPositiveAndBelow (index, waveformIcons.size()) ? waveformIcons.getReference (index) : juce::Path();
}

void WaveformButton::setLfoColour (juce::Colour colour)
{
    lfoColour = colour;
    iconButton->setColour (pluginCore::FilledPathButton::pathOnColourId, colour);
    iconButton->setColour (pluginCore::FilledPathButton::pathColourId, colour);
    iconButton->setColour (pluginCore::FilledPathButton::pathOverColourId, colour);
    rebuildWaveformMenu();
    repaint();
}

void WaveformButton::waveformChanged()
{
    rebuildWaveformMenu();

    if (waveformParameter == nullptr)
        return;

    // A reserved choice keeps the icon of the last real waveform.
    const auto index = waveformParameter->getIndex();
    if (! juce::isPositiveAndBelow (index, numWaveforms))
        return;

    iconButton->setPath (iconAt (index));
}

void WaveformButton::rebuildWaveformMenu()
{
    juce::StringArray names;

    // Dropping blank and reserved choices closes the gaps, so names[i] belongs to choice i only
    // while the dropped entries come after the real waveforms.
    if (waveformParameter != nullptr)
        for (const auto& choice : waveformParameter->choices)
            if (choice.containsNonWhitespaceChars() && choice != "reserved")
                names.add (choice);

    waveformMenu.clear();

    // Without a parameter, -1 matches no item and nothing is marked.
    const auto current = waveformParameter != nullptr ? waveformParameter->getIndex() : -1;

    for (int i = 0; i < numWaveforms; ++i)
    {
        auto item = std::make_unique<WaveformItemComponent>();
        item->iconButton = makeAnimatedFilledPathButton ("", iconAt (i));
        item->iconButton->setToggleState (i == current, juce::dontSendNotification);
        item->iconButton->setColour (pluginCore::FilledPathButton::pathOnColourId, lfoColour);
        item->addAndMakeVisible (*item->iconButton);

        // IDs start at 1 because the menu reports 0 when it is dismissed: choice 2 gets ID 3, and
        // showWaveformMenu turns 3 back into 2.
        waveformMenu.addCustomItem (i + 1, std::move (item), nullptr, i < names.size() ? names[i] : juce::String());
    }
}

void WaveformButton::showWaveformMenu()
{
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withParentComponent (findParentComponentOfClass<juce::AudioProcessorEditor>())
                       .withMinimumNumColumns (3);

    // The menu outlives this call, and the button may be deleted while it is open, so the callback
    // holds a pointer that becomes null instead of a raw this.
    juce::Component::SafePointer<WaveformButton> safeThis (this);

    waveformMenu.showMenuAsync (options, [safeThis] (int result) {
        if (safeThis == nullptr || result == 0 || safeThis->waveformMenuAttachment == nullptr)
            return;

        safeThis->waveformMenuAttachment->setValueAsCompleteGesture ((float) (result - 1));
    });
}

} // namespace vn::Zorch2

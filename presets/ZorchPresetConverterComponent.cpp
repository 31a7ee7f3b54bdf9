/*
 * Asks whether to import old presets and starts the import on a yes. The owner first calls
 * shouldOfferLegacyImport, which reads the stored setting and scans the disk; the dialog's result
 * then arrives in answer, which launches the converter thread, stores the toggle and hides the
 * panel. The conversion goes on behind the hidden panel, so the panel must stay alive until it has
 * finished, or the remaining presets wait for another import.
 */
#include "presets/ZorchPresetConverterComponent.h"

#include "engine/PluginAudioProcessor.h"

namespace vn::Zorch2
{

namespace
{
    constexpr int toggleAnimationMs = 120;
} // namespace

// getLegacyPresetsFolder creates missing levels, so constructing the panel this way can create
// both folders on disk.
ZorchPresetConverterComponent::ZorchPresetConverterComponent (PluginAudioProcessor& processor)
    : ZorchPresetConverterComponent (processor,
                                     juce::File (getLegacyPresetsFolder ("Vornak", "Zorch")),
                                     juce::File (getLegacyPresetsFolder ("Vornak", processor.getName())))
{}

ZorchPresetConverterComponent::ZorchPresetConverterComponent (PluginAudioProcessor& processor,
                                                              const juce::File& legacyFolder,
                                                              const juce::File& userFolder)
    : settings (pluginCore::PluginGlobalSettings::getInstance()),
      presetsManager (&processor.presetsManager),
      legacyPresetsFolder (legacyFolder),
      userPresetsFolder (userFolder),
      pluginProcessor (processor)
{
    questionDialog = std::make_unique<pluginCore::ConfirmDialogComponent> (
        TRANS ("Do you want to import your %plugin% presets").replace ("%plugin%", "Zorch 1") + " ?", TRANS ("no"),
        TRANS ("yes"));
    addAndMakeVisible (*questionDialog);
    // answer hides the panel but does not delete it, so the dialog survives its own callback.
    questionDialog->onResult = [this] (bool yes) { answer (yes); };

    dontAskAgainToggle.setButtonText (TRANS ("Don't ask me again") + ".");
    dontAskAgainToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
    dontAskAgainToggle.setColour (juce::Slider::trackColourId, juce::Colours::white);
    dontAskAgainToggle.setColour (juce::Slider::thumbColourId, juce::Colours::black);
    addAndMakeVisible (dontAskAgainToggle);
    dontAskAgainToggle.mouseAnimator.setComponent (&dontAskAgainToggle, toggleAnimationMs);
}

ZorchPresetConverterComponent::~ZorchPresetConverterComponent()
{
    // Null until the first yes. The converter itself is destroyed after this body, and its
    // destructor stops the thread.
    if (converter != nullptr)
        converter->removeChangeListener (this);
    dontAskAgainToggle.mouseAnimator.setComponent (nullptr, 0);
}

bool ZorchPresetConverterComponent::shouldOfferLegacyImport()
{
    // A stored refusal also saves the disk scan, and pendingFiles is then left as it was.
    if ((int) settings->settings.getProperty (dontImportSettingId, 0) != 0)
        return false;

    pendingFiles = findPendingLegacyPresets (legacyPresetsFolder, userPresetsFolder,
                                             pluginProcessor.presetsManager.presetExtension);
    return ! pendingFiles.isEmpty();
}

void ZorchPresetConverterComponent::answer (bool yes)
{
    // The converter's progress window is made only when it is needed: building one lays out a
    // window on the screen, which an editor made before it has a display cannot do.
    if (yes && converter == nullptr)
    {
        converter = std::make_unique<ZorchPresetConverter> (pluginProcessor, legacyPresetsFolder, userPresetsFolder,
                                                            pluginProcessor.presetsManager.presetExtension);
        converter->addChangeListener (this);
    }

    // The converter is kept after a run, so a later yes reuses it; one given during a run starts
    // nothing new.
    if (yes && ! converter->isThreadRunning())
        converter->launchThread();

    // Written on a no as well as a yes, and as 0 when unticked, which clears an earlier refusal.
    settings->settings.setProperty (dontImportSettingId, dontAskAgainToggle.getToggleState() ? 1 : 0, nullptr);
    setVisible (false);
}

void ZorchPresetConverterComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (pluginCore::ConfirmDialogComponent::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.05f * (float) getHeight());
}

void ZorchPresetConverterComponent::resized()
{
    const auto W = getWidth();
    auto area = getLocalBounds();
    area.removeFromBottom (juce::jmin (getHeight(), 5));

    // Taken once, so the strip above the dialog is as tall as the toggle row: a height of 205
    // leaves 200, k is 32 and the dialog gets 136.
    const auto k = (int) (0.16 * area.getHeight());
    auto toggleRow = area.removeFromBottom (juce::jmin (area.getHeight(), k));
    area.removeFromTop (juce::jmin (area.getHeight(), k));
    questionDialog->setBounds (area);

    toggleRow.removeFromRight (juce::jmin (W, (int) (0.5 * W)));
    toggleRow.removeFromLeft (juce::jmin (toggleRow.getWidth(), 5));
    dontAskAgainToggle.setBounds (toggleRow);
}

void ZorchPresetConverterComponent::changeListenerCallback (juce::ChangeBroadcaster*) {}

} // namespace vn::Zorch2

#pragma once

#include "core/GlobalSettings.h"
#include "editor_framework/AnimatedComponent.h"
#include "editor_framework/ConfirmDialogComponent.h"
#include "presets/ZorchPresetConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::pluginCore
{
class PresetsManager;
}

namespace vn::Zorch2
{

class PluginAudioProcessor;

/** The question that offers to import the first-generation presets into the USER bank, with
    its "Don't ask me again" toggle. "yes" starts the converter behind its progress window;
    either answer stores the toggle as the setting "dontImportZorchPreset" and hides the panel.

    The owner adds it hidden and shows it when shouldOfferLegacyImport() is true. Destroying
    the panel stops a running conversion after the file in hand.
*/
class ZorchPresetConverterComponent : public juce::Component,
                                      public juce::ChangeListener
{
public:
    explicit ZorchPresetConverterComponent (PluginAudioProcessor& processor);
    /** For tests: the first-generation folder and the USER bank given. */
    ZorchPresetConverterComponent (PluginAudioProcessor& processor,
                                   const juce::File& legacyPresetsFolder,
                                   const juce::File& userPresetsFolder);
    ~ZorchPresetConverterComponent() override;

    /** Whether to ask: not declined for good, and at least one first-generation preset without
        its counterpart in the USER bank; fills pendingFiles. */
    bool shouldOfferLegacyImport();

    /** The answer: true starts the import. Either way the toggle is stored and the panel hides. */
    void answer (bool yes);

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    static constexpr const char* dontImportSettingId = "dontImportZorchPreset";

    std::shared_ptr<pluginCore::PluginGlobalSettings::InnerData> settings;
    pluginCore::PresetsManager* presetsManager = nullptr;
    const juce::File legacyPresetsFolder;
    const juce::File userPresetsFolder;
    juce::Array<juce::File> pendingFiles;
    PluginAudioProcessor& pluginProcessor;
    /** Made when the user accepts the import. */
    std::unique_ptr<ZorchPresetConverter> converter;
    std::unique_ptr<pluginCore::ConfirmDialogComponent> questionDialog;
    pluginCore::AnimatedComponent<juce::ToggleButton> dontAskAgainToggle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorchPresetConverterComponent)
};

} // namespace vn::Zorch2

#include "presets/LoadPresetFileAction.h"

#include "core/PluginProcessor.h"
#include "presets/PresetsManager.h"

namespace vn::pluginCore
{

LoadPresetFileAction::LoadPresetFileAction (PluginProcessor& processorToUse,
                                            PresetsManager& managerToUse,
                                            const juce::File& file,
                                            const juce::String& previousPath,
                                            std::unique_ptr<juce::XmlElement> state)
    : processor (processorToUse),
      manager (managerToUse),
      newPresetFile (file),
      previousPresetPath (previousPath),
      previousState (std::move (state))
{}

bool LoadPresetFileAction::perform()
{
    manager.loadPresetFile (newPresetFile, nullptr);
    return true;
}

bool LoadPresetFileAction::undo()
{
    manager.currentPresetPath.set (previousPresetPath);

    // Not flagged as loading: the values that change mark the preset dirty.
    if (previousState != nullptr)
        processor.restoreStateFromXml (*previousState, false);

    processor.resetABSlots();

    // The name and the A/B toggles show the preset and slots now in force.
    manager.notifyStateReplaced();
    return true;
}

} // namespace vn::pluginCore

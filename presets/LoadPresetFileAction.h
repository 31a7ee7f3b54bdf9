#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vn::pluginCore
{

class PluginProcessor;
class PresetsManager;

/** A preset load as one step of the processor's undo history. Undoing it puts back the
    previous preset path and state and resets the A/B slots to it.
*/
class LoadPresetFileAction : public juce::UndoableAction
{
public:
    LoadPresetFileAction (PluginProcessor& processor,
                          PresetsManager& manager,
                          const juce::File& newPresetFile,
                          const juce::String& previousPresetPath,
                          std::unique_ptr<juce::XmlElement> previousState);

    /** Loads the file; true even when it does not load, so that the step stays undoable. */
    bool perform() override;
    bool undo() override;

private:
    PluginProcessor& processor;
    PresetsManager& manager;
    juce::File newPresetFile;
    juce::String previousPresetPath;
    std::unique_ptr<juce::XmlElement> previousState;

    JUCE_DECLARE_NON_COPYABLE (LoadPresetFileAction)
};

} // namespace vn::pluginCore

#pragma once

#include "core/GlobalSettings.h"
#include "core/LocalisedStringsManager.h"
#include "core/ParameterRandomiser.h"
#include "editor_framework/MessageThreadMailbox.h"
#include "presets/PresetsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace vn::pluginCore
{

class PluginEditor;

/** The maker's processor base: everything the host reaches passes through here first.

    It owns the parameter tree, the two trees saved with the host state ("Data" and
    "Settings"), the hold on the process-wide settings, the undo manager, the presets
    manager, the A/B slots, the locked-parameter list and the latency-aligned bypass. The
    product fills the hooks.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    using TreeInitialiser = std::function<void (juce::ValueTree&)>;

    PluginProcessor (const BusesProperties& buses,
                     juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout,
                     const juce::File& factoryPresetsFolder,
                     const juce::File& userPresetsFolder,
                     const juce::File& designerPresetsFolder,
                     const juce::File& initPresetFile,
                     const juce::String& presetExtension,
                     const TreeInitialiser& dataInitialiser,
                     const TreeInitialiser& settingsInitialiser);
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Loads the default preset and then starts listening to every parameter. */
    virtual void loadDefaultPreset();

    virtual juce::String getReleaseNotesUrl() const = 0;
    virtual juce::String getProductPageUrl() const = 0;
    virtual juce::URL getManualUrl() const { return {}; }

    virtual void prepareDsp (double sampleRate, int maximumBlockSize) = 0;
    /** Runs on the audio thread at the start of the first block after a state was applied. */
    virtual void handleStateRestored() {}
    virtual int getMaximumLatencySamples (const juce::dsp::ProcessSpec&) = 0;
    virtual void processDsp (juce::AudioBuffer<float>&, juce::MidiBuffer&) = 0;

    virtual juce::String getVersionInfoText() const;
    virtual juce::String getExtraInfoText() const { return {}; }
    virtual juce::String getVersionString (bool compact) const;
    virtual bool isBeta() const { return false; }
    virtual int getBetaNumber() const { return 0; }

    /** The product's editor; the caller owns it and sizes it. */
    virtual PluginEditor* createPluginEditor() = 0;
    virtual std::unique_ptr<juce::XmlElement> createStateXml (bool withEditorState);
    virtual void restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState);
    virtual void onDataTreeRestored (juce::ValueTree) {}
    virtual void onSettingsTreeRestored (juce::ValueTree) {}
    /** An element carrying the maker and version, for files that need a header; the caller owns it. */
    virtual juce::XmlElement* createPresetXmlHeader() const;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Sets the latency of the processing path, which the bypassed path matches and
        getLatencySamples() gives at once, and tells the host. Any thread: from the audio thread
        the host hears of it from the message thread on its loop's next turn, as telling the host
        takes locks and posts messages. */
    void reportLatency (int samples);

    /** The processing path's latency, as the audio thread last set it: the wrappers ask here, so
        a host reads the latency in use even before the message thread has told it. Any thread. */
    int getLatencySamples() const noexcept override { return pathLatency.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The state root's tag: the plug-in name without " _-:". */
    juce::String getStateTag() const;
    /** True when the element's tag is this plug-in's state tag, ignoring case. */
    bool isStateOfThisPlugin (const juce::XmlElement& xml) const;

    void applyParameterTree (const juce::ValueTree& tree);
    void applyParameterFromTree (juce::RangedAudioParameter& parameter, const juce::ValueTree& tree);
    static void copyTreeInto (const juce::ValueTree& source, juce::ValueTree& destination);

    /** Makes A active and copies the current state, without editor state, into both slots. */
    void resetABSlots();
    /** Copies the current state into the inactive slot; the active slot stays. */
    void copyToInactiveSlot();
    /** Stores the current state into the active slot and applies the target slot (true = A). */
    void switchToSlot (bool slotAShouldBeActive);

    //==============================================================================
    // Declared before the parameter tree, which keeps a pointer to it until it goes.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    juce::ValueTree dataTree;
    juce::ValueTree settingsTree;
    /** Set by the product when it offers randomising; null otherwise. */
    std::unique_ptr<ParameterRandomiser> randomiser;
    LocalisedStringsManager localisation; // installs the system language's texts
    std::shared_ptr<PluginGlobalSettings::InnerData> globalSettings;
    PresetsManager presetsManager;

    int savedEditorWidth = -1;
    int savedEditorHeight = -1;
    /** IDs of the parameters that keep their values when a state is applied; message thread. */
    juce::StringArray lockedParams;

    juce::MemoryBlock slotA, slotB;
    bool aIsActive = true;

private:
    void announceParameterValuesOnce();
    void forEachParameterWithID (const std::function<void (const juce::String&)>& function);

    std::atomic<bool> stateRestored { false };
    std::atomic<bool> prepared { false };
    // Set at the start and by every applied state; the next block tells the host every value.
    std::atomic<bool> parametersToAnnounce { true };

    // The processing path's latency, as the audio thread last set it; the message thread tells
    // the host of a change on its loop's next turn.
    std::atomic<int> pathLatency { 0 };
    MessageThreadMailbox latencyForHost;

    int bypassCapacity = 0;
    std::unique_ptr<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>> bypassLine;

    // True while the host's state is applied; read by whatever thread changes a parameter.
    std::atomic<bool> restoring { false };

    // The value (plain) each parameter's last listener call carried, by parameter ID: filled
    // before listening starts, then read and written only by parameterChanged, which the
    // parameter tree calls for one parameter at a time.
    std::map<juce::String, std::atomic<float>> heardValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace vn::pluginCore

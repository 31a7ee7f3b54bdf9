#pragma once

#include "core/PluginProcessor.h"
#include "engine/ProductLocalisation.h"
#include "engine/ThemeState.h"
#include "engine/UIView.h"
#include "engine/dsp/Compressor.h"
#include "engine/dsp/CrushEngine.h"
#include "engine/dsp/FilterSlot.h"
#include "engine/dsp/LatencyDelay.h"
#include "engine/dsp/LfoSmoothing.h"
#include "engine/dsp/LfoTempoSync.h"
#include "engine/dsp/StereoComplexLFO.h"

#include <array>
#include <atomic>
#include <limits>

namespace vn::Zorch2
{

/** The Zorch2 effect: its parameters, its processing chain and its texts. */
class PluginAudioProcessor : public pluginCore::PluginProcessor
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::String getReleaseNotesUrl() const override;
    juce::String getProductPageUrl() const override;
    juce::URL getManualUrl() const override;

    void prepareDsp (double sampleRate, int maximumBlockSize) override;
    int getMaximumLatencySamples (const juce::dsp::ProcessSpec&) override { return maximumLatencySamples; }
    void processDsp (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::String getVersionInfoText() const override;
    bool isBeta() const override { return false; }

    pluginCore::PluginEditor* createPluginEditor() override;

    void restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState) override;

    /** Clears the running state of the whole chain; sizes, settings and latency stay. */
    void resetDsp();

    /** Sizes the dry copy and the two LFO buffers for a block (two channels each). */
    void prepareScratchBuffers (int numSamples);

    static constexpr int maximumLatencySamples = 2048;

    /** The latency the chain adds in its current configuration, in (fractional) samples. */
    float getChainLatency() const noexcept;

    //==============================================================================
    // Audio state. The editor only reads it.
    juce::AudioPlayHead::PositionInfo positionInfo;
    int64_t lastSyncedTimeInSamples = 0;
    /** Counts relocations of a playing transport while an LFO is synced. */
    std::atomic<int32_t> transportJumpCount { 0 };

    /** The product's own hold on the process-wide settings (the editor reads its settings here). */
    std::shared_ptr<pluginCore::PluginGlobalSettings::InnerData> productSettings {
        pluginCore::PluginGlobalSettings::getInstance()
    };
    ThemeState theme;

    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;

    juce::AudioBuffer<float> dryBuffer, lfoABuffer, lfoBBuffer;
    const float dryWetFloorDb = -48.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryGain { 0.0f }, wetGain { 0.0f };

    juce::AudioParameterFloat* driveParam = nullptr;
    juce::AudioParameterFloat* driveCharacterParam = nullptr;
    juce::AudioParameterFloat* driveModDepthParam = nullptr;
    juce::AudioParameterFloat* crushDitherAmountParam = nullptr;
    juce::AudioParameterBool* crushDitherDualModeParam = nullptr;
    juce::AudioParameterFloat* crushParam = nullptr;
    juce::AudioParameterFloat* crushModDepthParam = nullptr;
    juce::AudioParameterFloat* downsampParam = nullptr;
    juce::AudioParameterFloat* downsampModDepthParam = nullptr;
    juce::AudioParameterFloat* downsampJitterParam = nullptr;
    juce::AudioParameterBool* downsampJitterDualModeParam = nullptr;
    juce::AudioParameterChoice* filterTypeParam = nullptr;
    juce::AudioParameterFloat* filterFreqParam = nullptr;
    juce::AudioParameterFloat* filterResParam = nullptr;
    juce::AudioParameterFloat* filterFreqModDepthParam = nullptr;
    juce::AudioParameterFloat* filterResModDepthParam = nullptr;
    juce::AudioParameterBool* filterEnabledParam = nullptr;
    juce::AudioParameterChoice* filterPositionParam = nullptr;
    juce::AudioParameterFloat* lfo0DepthParam = nullptr;
    juce::AudioParameterBool* lfo0SyncOrFreeParam = nullptr;
    juce::AudioParameterFloat* lfo0FreeRateParam = nullptr;
    juce::AudioParameterChoice* lfo0SyncedPeriodParam = nullptr;
    juce::AudioParameterFloat* lfo0PhaseDiffParam = nullptr;
    juce::AudioParameterChoice* lfo0WaveformParam = nullptr;
    juce::AudioParameterFloat* lfo1DepthParam = nullptr;
    juce::AudioParameterBool* lfo1SyncOrFreeParam = nullptr;
    juce::AudioParameterFloat* lfo1FreeRateParam = nullptr;
    juce::AudioParameterChoice* lfo1SyncedPeriodParam = nullptr;
    juce::AudioParameterFloat* lfo1PhaseDiffParam = nullptr;
    juce::AudioParameterChoice* lfo1WaveformParam = nullptr;
    juce::AudioParameterBool* driveModSourceParam = nullptr;
    juce::AudioParameterBool* crushModSourceParam = nullptr;
    juce::AudioParameterBool* downsampModSourceParam = nullptr;
    juce::AudioParameterBool* filterFreqModSourceParam = nullptr;
    juce::AudioParameterBool* filterResModSourceParam = nullptr;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lfoADepth { 1.0f }, lfoBDepth { 1.0f };

    juce::AudioParameterBool* compEnabledParam = nullptr;
    juce::AudioParameterFloat* compAmountParam = nullptr;
    juce::AudioParameterBool* compPhatParam = nullptr;
    juce::AudioParameterFloat* dryParam = nullptr;
    juce::AudioParameterBool* dryEnabledParam = nullptr;
    juce::AudioParameterFloat* wetParam = nullptr;
    juce::AudioParameterBool* wetEnabledParam = nullptr;
    juce::AudioParameterChoice* oversamplingParam = nullptr;

    FilterSlot inputFilter, outputFilter;
    CrushEngine crushEngine;
    StereoComplexLFO lfoA, lfoB;
    LfoSmoothing lfoASmoothing, lfoBSmoothing;
    data::UIView uiView;
    LfoTempoSync lfoATempo, lfoBTempo;

    // Each block's LFO settings are read into these; the targets stay bound to them.
    StereoComplexLFO::BlockSettings lfoASettings, lfoBSettings;
    const StereoComplexLFO::Target lfoATarget { lfoATempo, lfoABuffer, lfoASmoothing, lfoASettings };
    const StereoComplexLFO::Target lfoBTarget { lfoBTempo, lfoBBuffer, lfoBSmoothing, lfoBSettings };

    Compressor compressor;
    LatencyDelay dryDelay;

    /** Last, so that the product's texts are installed once everything else exists. */
    LocalisedStringsManager productLocalisation;

private:
    void bindParameters();

    /** The modulation buffer a source switch selects: LFO B when on, else LFO A. */
    const float* const* modulationSource (const juce::AudioParameterBool* useLfoB) const noexcept;

    /** The LFO buffer a source switch selects: LFO B when on, else LFO A. */
    const juce::AudioBuffer<float>& modulationBuffer (const juce::AudioParameterBool* useLfoB) const noexcept;

    /** Reports the chain's latency; unless forced, only after the oversampler changed. */
    void updateLatency (bool force);
    void capturePositionAndTransportJumps (int numSamples);
    void renderLfos (int numSamples);
    void updateFilterSettings();

    /** Runs a filter slot on the block. An asleep slot reads none of its modulation settings
        and costs no call.
    */
    void processFilter (FilterSlot& slot, juce::AudioBuffer<float>& buffer)
    {
        if (! slot.isAsleep())
            processAwakeFilter (slot, buffer);
    }

    void processAwakeFilter (FilterSlot& slot, juce::AudioBuffer<float>& buffer);
    void updateCompressorSettings (bool force);

    /** Makes the host's channels safe in place and takes the dry copy of the first two: into
        the dry ring, with its gain, where it can (then dryStoredInRing is set), else into
        dryBuffer.
    */
    void takeSafeInput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Set when this block's dry samples wait in the dry ring already, read back from these runs. */
    bool dryStoredInRing = false;
    std::array<const float*, LatencyDelay::numChannels> dryRunsInRing {};

    void processDryWet (juce::AudioBuffer<float>& buffer, int numSamples);

    /** Views of channel pointers, set up anew for every block that needs them (no allocation):
        the first two channels of a host buffer wider than stereo, and the oversampled block.
    */
    juce::AudioBuffer<float> stereoView, oversampledView;

    /** A level in dB and the gain it gives. */
    struct LevelGain
    {
        float decibels = std::numeric_limits<float>::quiet_NaN();
        float gain = 0.0f;
    };

    /** Gain for a dry or wet level in dB: 0 when switched off or at the floor. */
    float levelToGain (const juce::AudioParameterBool* enabled,
                       const juce::AudioParameterFloat* level,
                       LevelGain& cache) noexcept;

    LevelGain dryLevelGain, wetLevelGain;

    /** The oversampler change count the reported latency was worked out at. */
    int latencyChangeCount = -1;

    /** The length the scratch buffers were last sized for (-1: not yet). */
    int scratchBufferLength = -1;

    /** Length of the block at the last transport-jump test, 0 when there was none since reset. */
    int lastSyncedBlockLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};

/** The processor architecture this binary was built for, as shown in the about text. */
juce::String getBuildArchitecture();

} // namespace vn::Zorch2

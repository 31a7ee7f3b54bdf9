#include "engine/PluginAudioProcessor.h"

#include "core/ApproxEqual.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "engine/ParameterLayout.h"
#include "engine/PresetBanks.h"
#include "engine/RandomiserSetup.h"
#include "engine/Zorch2Ids.h"
#include "engine/dsp/SampleSafety.h"
#include "engine/dsp/SettledGain.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vn::Zorch2
{

namespace
{
    constexpr const char* webServer = "https://vornak.example";

    float percent (const juce::AudioParameterFloat* parameter) noexcept { return parameter->get() * 0.01f; }
    bool isOn (const juce::AudioParameterBool* parameter) noexcept { return parameter->get(); }
    int indexOf (const juce::AudioParameterChoice* parameter) noexcept { return parameter->getIndex(); }

    /** The ramps of the dry and wet gains. */
    constexpr double gainRampSeconds = 0.01;

    constexpr int dryRingSize = 2048;
} // namespace

PluginAudioProcessor::PluginAudioProcessor()
    : pluginCore::PluginProcessor (BusesProperties()
                                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                   createParameterLayout(),
                                   PresetBanks::getFactoryFolder(),
                                   PresetBanks::getUserFolder(),
                                   PresetBanks::getDesignerFolder(),
                                   PresetBanks::getInitPresetFile(),
                                   PresetBanks::presetExtension,
                                   {},
                                   data::appendDefaultViewState),
      uiView (settingsTree.getOrCreateChildWithName (ViewIds::uiView, nullptr), &undoManager)
{
    bindParameters();
    randomiser = createRandomiser (*this);

    theme.factoryThemesFolder = [this] {
        return presetsManager.factoryFolder.getParentDirectory().getChildFile ("themes");
    };
    theme.userThemesFolder = [this] { return presetsManager.userFolder.getParentDirectory().getChildFile ("themes"); };
    restoreSelectedTheme (theme);
}

void PluginAudioProcessor::restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState)
{
    pluginCore::PluginProcessor::restoreStateFromXml (xml, withEditorState);

    // A host state without a view state would otherwise leave it out of every later save.
    uiView.keepAttachedTo (settingsTree);
}

PluginAudioProcessor::~PluginAudioProcessor() = default;

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

juce::String PluginAudioProcessor::getReleaseNotesUrl() const
{
    return juce::String (webServer) + "/releaseNotes/zorch2";
}

juce::String PluginAudioProcessor::getProductPageUrl() const { return juce::String (webServer) + "/product/zorch"; }

pluginCore::PluginEditor* PluginAudioProcessor::createPluginEditor() { return new PluginAudioProcessorEditor (*this); }

juce::URL PluginAudioProcessor::getManualUrl() const
{
    return juce::URL (getReleaseNotesUrl()).getChildURL ("manual.html?s=zorch2&v=" + getVersionString (true));
}

//==============================================================================
void PluginAudioProcessor::bindParameters()
{
    namespace ids = Zorch2Params;

    const auto bind = [this] (auto*& member, const juce::ParameterID& id) {
        using Pointer = std::remove_reference_t<decltype (member)>;
        member = dynamic_cast<Pointer> (parameters.getParameter (id.getParamID()));
        jassert (member != nullptr);
    };

    bind (driveParam, ids::drive);
    bind (driveCharacterParam, ids::driveCharacter);
    bind (driveModDepthParam, ids::driveModDepth);
    bind (crushDitherAmountParam, ids::crushDitherAmount);
    bind (crushDitherDualModeParam, ids::crushDitherDualMode);
    bind (crushParam, ids::crush);
    bind (crushModDepthParam, ids::crushModDepth);
    bind (downsampParam, ids::downsamp);
    bind (downsampModDepthParam, ids::downsampModDepth);
    bind (downsampJitterParam, ids::downsampJitter);
    bind (downsampJitterDualModeParam, ids::downsampJitterDualMode);
    bind (filterTypeParam, ids::filterType);
    bind (filterFreqParam, ids::filterFreq);
    bind (filterResParam, ids::filterRes);
    bind (filterFreqModDepthParam, ids::filterFreqModDepth);
    bind (filterResModDepthParam, ids::filterResModDepth);
    bind (filterEnabledParam, ids::filterEnabled);
    bind (filterPositionParam, ids::filterPosition);
    bind (lfo0DepthParam, ids::lfoA.depth);
    bind (lfo0SyncOrFreeParam, ids::lfoA.syncOrFree);
    bind (lfo0FreeRateParam, ids::lfoA.freeRate);
    bind (lfo0SyncedPeriodParam, ids::lfoA.syncedPeriod);
    bind (lfo0PhaseDiffParam, ids::lfoA.phaseDiff);
    bind (lfo0WaveformParam, ids::lfoA.waveform);
    bind (lfo1DepthParam, ids::lfoB.depth);
    bind (lfo1SyncOrFreeParam, ids::lfoB.syncOrFree);
    bind (lfo1FreeRateParam, ids::lfoB.freeRate);
    bind (lfo1SyncedPeriodParam, ids::lfoB.syncedPeriod);
    bind (lfo1PhaseDiffParam, ids::lfoB.phaseDiff);
    bind (lfo1WaveformParam, ids::lfoB.waveform);
    bind (driveModSourceParam, ids::driveModSource);
    bind (crushModSourceParam, ids::crushModSource);
    bind (downsampModSourceParam, ids::downsampModSource);
    bind (filterFreqModSourceParam, ids::filterFreqModSource);
    bind (filterResModSourceParam, ids::filterResModSource);
    bind (compEnabledParam, ids::compEnabled);
    bind (compAmountParam, ids::compAmount);
    bind (compPhatParam, ids::compPhat);
    bind (dryParam, ids::dry);
    bind (dryEnabledParam, ids::dryEnabled);
    bind (wetParam, ids::wet);
    bind (wetEnabledParam, ids::wetEnabled);
    bind (oversamplingParam, ids::oversampling);
}

//==============================================================================
void PluginAudioProcessor::reset() { resetDsp(); }

void PluginAudioProcessor::prepareScratchBuffers (int numSamples)
{
    numSamples = juce::jmax (0, numSamples);

    // Hosts mostly send blocks of one length: only a new length needs the buffers resized.
    if (numSamples == scratchBufferLength)
        return;

    for (auto* buffer : { &dryBuffer, &lfoABuffer, &lfoBBuffer })
        buffer->setSize (2, numSamples, false, false, true);

    scratchBufferLength = numSamples;
}

float PluginAudioProcessor::getChainLatency() const noexcept
{
    return crushEngine.getOversamplerLatency() + (float) Compressor::latencyInSamples;
}

float PluginAudioProcessor::levelToGain (const juce::AudioParameterBool* enabled,
                                         const juce::AudioParameterFloat* level,
                                         LevelGain& cache) noexcept
{
    if (! isOn (enabled))
        return 0.0f;

    // The power is worked out again only when the level moves.
    if (const auto db = level->get(); db != cache.decibels)
    {
        cache.decibels = db;
        cache.gain = db > dryWetFloorDb ? std::pow (10.0f, db * 0.05f) : 0.0f;
    }

    return cache.gain;
}

void PluginAudioProcessor::prepareDsp (double sampleRate, int maximumBlockSize)
{
    const auto rate = sampleRate > 1.0 ? sampleRate : 1.0; // NaN too
    maximumBlockSize = juce::jmax (0, maximumBlockSize);

    prepareLfoTempo (getPlayHead(), lfoATempo, lfoBTempo);
    prepareScratchBuffers (maximumBlockSize);

    const auto rateChanged = ! approxEqual (rate, preparedSampleRate);
    const auto sizeChanged = maximumBlockSize != preparedBlockSize;
    preparedSampleRate = rate;
    preparedBlockSize = maximumBlockSize;

    if (rateChanged)
    {
        setLfoSmoothingCoefficients (lfoASmoothing, rate);
        setLfoSmoothingCoefficients (lfoBSmoothing, rate);
    }

    if (rateChanged || sizeChanged)
    {
        updateFilterSettings();
        inputFilter.prepare (rate, maximumBlockSize);
        outputFilter.prepare (rate, maximumBlockSize);

        compressor.prepare (rate, maximumBlockSize, getTotalNumOutputChannels());
        updateCompressorSettings (true);
    }

    crushEngine.prepare (rate, maximumBlockSize, indexOf (oversamplingParam));

    lfoA.prepare ((float) rate);
    lfoB.prepare ((float) rate);
    prepareLfoDepth (lfoADepth, lfo0DepthParam->get(), rate);
    prepareLfoDepth (lfoBDepth, lfo1DepthParam->get(), rate);

    resetDsp();

    dryGain.reset (rate, gainRampSeconds);
    wetGain.reset (rate, gainRampSeconds);
    dryGain.setCurrentAndTargetValue (levelToGain (dryEnabledParam, dryParam, dryLevelGain));
    wetGain.setCurrentAndTargetValue (levelToGain (wetEnabledParam, wetParam, wetLevelGain));

    dryDelay.prepare (dryRingSize);
    updateLatency (true);
}

void PluginAudioProcessor::resetDsp()
{
    crushEngine.reset();
    resetLfoSmoothing (lfoASmoothing);
    resetLfoSmoothing (lfoBSmoothing);
    inputFilter.reset();
    outputFilter.reset();
    compressor.reset();
    dryDelay.clear();

    positionInfo = {};
    lastSyncedTimeInSamples = 0;
    lastSyncedBlockLength = 0;
}

//==============================================================================
void PluginAudioProcessor::updateLatency (bool force)
{
    if (! force && crushEngine.getOversamplerChangeCount() == latencyChangeCount)
        return;

    latencyChangeCount = crushEngine.getOversamplerChangeCount();
    const auto latency = getChainLatency();
    dryDelay.setDelay (juce::roundToInt (latency));
    setLatencySamples ((int) std::ceil (latency));
}

void PluginAudioProcessor::capturePositionAndTransportJumps (int numSamples)
{
    if (captureHostPosition (getPlayHead(), positionInfo))
        detectTransportJump (positionInfo, isOn (lfo0SyncOrFreeParam) || isOn (lfo1SyncOrFreeParam), numSamples,
                             lastSyncedTimeInSamples, lastSyncedBlockLength, transportJumpCount);
}

const float* const* PluginAudioProcessor::modulationSource (const juce::AudioParameterBool* useLfoB) const noexcept
{
    return modulationBuffer (useLfoB).getArrayOfReadPointers();
}

const juce::AudioBuffer<float>&
    PluginAudioProcessor::modulationBuffer (const juce::AudioParameterBool* useLfoB) const noexcept
{
    return isOn (useLfoB) ? lfoBBuffer : lfoABuffer;
}

void PluginAudioProcessor::renderLfos (int numSamples)
{
    const auto settingsOf = [] (auto* sync, auto* period, auto* waveform, auto* rate, auto* phase) {
        return StereoComplexLFO::BlockSettings { isOn (sync), indexOf (period), indexOf (waveform), rate->get(),
                                                 phase->get() };
    };

    const auto settingsA = settingsOf (lfo0SyncOrFreeParam, lfo0SyncedPeriodParam, lfo0WaveformParam, lfo0FreeRateParam,
                                       lfo0PhaseDiffParam);
    const auto settingsB = settingsOf (lfo1SyncOrFreeParam, lfo1SyncedPeriodParam, lfo1WaveformParam, lfo1FreeRateParam,
                                       lfo1PhaseDiffParam);

    StereoComplexLFO::renderPair (getPlayHead(), positionInfo, numSamples, lfoA,
                                  { lfoATempo, lfoABuffer, lfoASmoothing, settingsA }, lfoB,
                                  { lfoBTempo, lfoBBuffer, lfoBSmoothing, settingsB });

    applyLfoDepth (lfoADepth, lfo0DepthParam->get(), lfoABuffer, numSamples);
    applyLfoDepth (lfoBDepth, lfo1DepthParam->get(), lfoBBuffer, numSamples);
}

void PluginAudioProcessor::updateFilterSettings()
{
    const auto enabled = isOn (filterEnabledParam);
    const auto atInput = indexOf (filterPositionParam) == 0;
    const auto frequency = filterFreqParam->get();
    const auto resonance = percent (filterResParam);
    const auto type = indexOf (filterTypeParam);

    // Each setting stands alone and the editor only shows them: no ordering is needed.
    for (auto* slot : { &inputFilter, &outputFilter })
    {
        slot->frequency.store (frequency, std::memory_order_relaxed);
        slot->resonance.store (resonance, std::memory_order_relaxed);
        slot->type.store (type, std::memory_order_relaxed);
    }

    inputFilter.active.store (enabled && atInput, std::memory_order_relaxed);
    outputFilter.active.store (enabled && ! atInput, std::memory_order_relaxed);
}

void PluginAudioProcessor::processFilter (FilterSlot& slot, juce::AudioBuffer<float>& buffer)
{
    // An asleep slot reads none of its modulation settings.
    if (slot.isAsleep())
        return;

    slot.process (buffer, modulationBuffer (filterFreqModSourceParam), modulationBuffer (filterResModSourceParam),
                  percent (filterFreqModDepthParam), percent (filterResModDepthParam));
}

void PluginAudioProcessor::updateCompressorSettings (bool force)
{
    compressor.updateSettings (isOn (compEnabledParam), isOn (compPhatParam), percent (compAmountParam), force);
}

//==============================================================================
void PluginAudioProcessor::processDsp (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A change of oversampling seen in the last block is reported from this one on.
    updateLatency (false);

    const auto numSamples = buffer.getNumSamples();
    if (numSamples < 1)
        return;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    prepareScratchBuffers (numSamples);

    // Every stage after this point keeps state from sample to sample. A mono input feeds
    // both outputs. The dry copy is taken in the same pass.
    const auto numInputs = juce::jmax (1, getTotalNumInputChannels());
    const auto numOutputs = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    const auto* firstInput = buffer.getNumChannels() > 0 ? buffer.getReadPointer (0) : nullptr;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        const auto copiesFirst = channel >= numInputs && channel < numOutputs;

        if (copiesFirst)
            std::copy (firstInput, firstInput + numSamples, samples);

        if (channel >= dryBuffer.getNumChannels())
        {
            if (! copiesFirst)
                makeInputSafe (samples, numSamples);

            continue;
        }

        auto* dry = dryBuffer.getWritePointer (channel);

        if (copiesFirst)
            std::copy (samples, samples + numSamples, dry);
        else
            for (int i = 0; i < numSamples; ++i)
                samples[i] = dry[i] = makeInputSampleSafe (samples[i]);
    }

    // The effect is stereo: a host buffer wider than that keeps its further channels as they
    // came in (made safe above), and every stage sees the pair, so none resizes its state on
    // the audio thread. (A view of channel pointers: no allocation.)
    std::optional<juce::AudioBuffer<float>> stereoView;

    if (buffer.getNumChannels() > numChannels)
        stereoView.emplace (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    auto& stereo = stereoView.has_value() ? *stereoView : buffer;

    capturePositionAndTransportJumps (numSamples);

    renderLfos (numSamples);

    updateFilterSettings();
    processFilter (inputFilter, stereo);

    auto& engine = crushEngine;
    engine.drive = percent (driveParam);
    engine.driveModDepth = percent (driveModDepthParam);
    engine.driveCharacter = juce::jlimit (0.0f, 1.0f, percent (driveCharacterParam));
    engine.ditherAmount = juce::jlimit (0.0f, 1.0f, percent (crushDitherAmountParam));
    engine.ditherShared = ! isOn (crushDitherDualModeParam);
    engine.crush = percent (crushParam);
    engine.crushModDepth = percent (crushModDepthParam);
    engine.downsamp = percent (downsampParam);
    engine.downsampModDepth = percent (downsampModDepthParam);
    engine.jitter = percent (downsampJitterParam);
    engine.jitterShared = ! isOn (downsampJitterDualModeParam);

    engine.selectOversampler (indexOf (oversamplingParam));

    const auto* const* driveModulation = modulationSource (driveModSourceParam);
    const auto* const* crushModulation = modulationSource (crushModSourceParam);
    const auto* const* downsampModulation = modulationSource (downsampModSourceParam);

    engine.prepareBlock (numSamples);

    if (auto* oversampler = engine.currentOversampler)
    {
        juce::dsp::AudioBlock<float> block (stereo.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) numSamples);
        auto upsampled = oversampler->processSamplesUp (block);

        if ((int) upsampled.getNumChannels() >= numChannels)
        {
            float* channels[2] {};
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel] = upsampled.getChannelPointer ((size_t) channel);

            juce::AudioBuffer<float> oversampled (channels, numChannels, (int) upsampled.getNumSamples());
            engine.processDrive (oversampled, driveModulation, (int) oversampler->getOversamplingFactor());
            oversampler->processSamplesDown (block);
        }
    }
    else
    {
        engine.processDrive (stereo, driveModulation, 1);
    }

    engine.processCrush (stereo, crushModulation);
    engine.processDownsampler (stereo, downsampModulation);

    processFilter (outputFilter, stereo);

    updateCompressorSettings (false);
    compressor.process (stereo);

    processDryWet (stereo, numSamples);
}

void PluginAudioProcessor::processDryWet (juce::AudioBuffer<float>& buffer, int numSamples)
{
    setTargetIfChanged (dryGain, levelToGain (dryEnabledParam, dryParam, dryLevelGain));
    setTargetIfChanged (wetGain, levelToGain (wetEnabledParam, wetParam, wetLevelGain));

    const auto numDelayed = juce::jmin (dryBuffer.getNumChannels(), buffer.getNumChannels(), LatencyDelay::numChannels);

    if (! dryGain.isSmoothing() && ! wetGain.isSmoothing())
    {
        // Settled gains, as they are nearly always: each channel in one pass, with the products
        // and sums of the ramped path below (no gain at 1, silence at 0).
        const auto dry = dryGain.getTargetValue();
        const auto wet = wetGain.getTargetValue();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            if (channel >= numDelayed)
            {
                applySettledGain (samples, wet, numSamples);
                makeOutputSafe (samples, numSamples);
                continue;
            }

            auto* drySamples = dryBuffer.getWritePointer (channel);
            float* stored = nullptr;
            const float* delayed = drySamples;

            if (dryDelay.takeRun (channel, numSamples, stored, delayed))
            {
                // The gain on the way into the ring, the sum straight from it: two passes, not four.
                if (dry == 1.0f)
                    std::copy (drySamples, drySamples + numSamples, stored);
                else if (dry == 0.0f)
                    std::fill (stored, stored + numSamples, 0.0f);
                else
                    for (int i = 0; i < numSamples; ++i)
                        stored[i] = drySamples[i] * dry;
            }
            else
            {
                applySettledGain (drySamples, dry, numSamples);
                dryDelay.process (channel, drySamples, numSamples);
                delayed = drySamples;
            }

            if (wet == 1.0f)
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = makeSampleSafe (samples[i] + delayed[i]);
            else if (wet == 0.0f)
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = makeSampleSafe (0.0f + delayed[i]);
            else
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = makeSampleSafe (samples[i] * wet + delayed[i]);
        }

        return;
    }

    dryGain.applyGain (dryBuffer, numSamples);
    wetGain.applyGain (buffer, numSamples);

    for (int channel = 0; channel < numDelayed; ++channel)
    {
        dryDelay.process (channel, dryBuffer.getWritePointer (channel), numSamples);
        buffer.addFrom (channel, 0, dryBuffer, channel, 0, numSamples);
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        makeOutputSafe (buffer.getWritePointer (channel), numSamples);
}

juce::String PluginAudioProcessor::getVersionInfoText() const
{
    return "v" + getVersionString (false) + " - " + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + " ("
           + getBuildArchitecture() + ")";
}

juce::String getBuildArchitecture()
{
#if defined(__aarch64__) || defined(_M_ARM64)
    return "arm";
#elif defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__arm__)
    return "arm32";
#else
    return "unknown";
#endif
}

} // namespace vn::Zorch2

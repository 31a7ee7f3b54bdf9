/*
 * Runs the plugin's audio path and ties it to its parameters, state and folders. For each block,
 * processDsp settles the oversampler and latency, sets the gain targets, makes the input safe
 * while taking a dry copy, renders both LFOs, and then sends the signal through input filter,
 * drive, crush, downsampler, output filter and compressor before the delayed dry signal is added.
 * The LFO buffers carry modulation to the stages, and the dry ring keeps the dry path in time with
 * the wet one. prepareDsp has to run before the first block, and bindParameters before either
 * reads a parameter.
 */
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
#include <array>
#include <cmath>

namespace vn::Zorch2
{

namespace
{
    // Has no trailing slash, because the methods below that use it add their own.
    constexpr const char* webServer = "https://vornak.example";

    // Turns a 0..100 parameter into a fraction: 15 becomes 0.15.
    float percent (const juce::AudioParameterFloat* parameter) noexcept { return parameter->get() * 0.01f; }
    bool isOn (const juce::AudioParameterBool* parameter) noexcept { return parameter->get(); }
    int indexOf (const juce::AudioParameterChoice* parameter) noexcept { return parameter->getIndex(); }

    /** The ramps of the dry and wet gains. */
    constexpr double gainRampSeconds = 0.01;

    // Fixed whatever the host's block length. Blocks that the ring can't offer as one straight run
    // go through dryDelay.process instead.
    constexpr int dryRingSize = 2048;

    /** The channels every stage works on; further host channels pass through. */
    constexpr int numStereoChannels = 2;

    // The runs these helpers take never overlap (the dry copy, the dry ring and the chain's
    // buffer lie apart), which spares their vector loops the overlap tests.

    /** The dry copy times a settled gain into the ring. The copy is made safe, so a gain of 1
        changes nothing; one of 0 leaves +0, as silencing does.
    */
    void storeWithGain (const float* __restrict input, float* __restrict output, float gain, int numSamples) noexcept
    {
        // Multiplying -0.5 by 0 would give -0, while the fill writes +0.
        if (gain == 0.0f)
            std::fill (output, output + numSamples, 0.0f);
        else
            for (int i = 0; i < numSamples; ++i)
                output[i] = input[i] * gain;
    }

    /** A stereo input made safe in place, its dry copy times a settled gain (as storeWithGain
        has it) stored in the same pass.
    */
    void makeInputSafeAndStore (float* __restrict left,
                                float* __restrict right,
                                float* __restrict leftDry,
                                float* __restrict rightDry,
                                float gain,
                                int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto safeLeft = makeInputSampleSafe (left[i]);
            const auto safeRight = makeInputSampleSafe (right[i]);
            // The wet chain gets the safe sample at full level; the gain touches just the dry
            // copy.
            left[i] = safeLeft;
            right[i] = safeRight;
            leftDry[i] = gain == 0.0f ? 0.0f : safeLeft * gain;
            rightDry[i] = gain == 0.0f ? 0.0f : safeRight * gain;
        }
    }

    /** storeWithGain for both channels in one pass. */
    void storeWithGain (const float* __restrict left,
                        const float* __restrict right,
                        float* __restrict leftOutput,
                        float* __restrict rightOutput,
                        float gain,
                        int numSamples) noexcept
    {
        if (gain == 0.0f)
        {
            std::fill (leftOutput, leftOutput + numSamples, 0.0f);
            std::fill (rightOutput, rightOutput + numSamples, 0.0f);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            leftOutput[i] = left[i] * gain;
            rightOutput[i] = right[i] * gain;
        }
    }

    /** The wet samples times a settled gain plus the delayed dry ones, made safe. A gain of 1
        changes nothing that stays after the safety step; one of 0 drops the wet samples, as
        silencing does (NaN and infinity too).
    */
    void addSafely (float* __restrict samples, float gain, const float* __restrict delayed, int numSamples) noexcept
    {
        // The wet samples aren't read here, since NaN or infinity times 0 is NaN and would reach
        // the sum. Adding 0.0f turns a delayed -0 into +0, the same result as summing with a
        // silenced wet sample.
        if (gain == 0.0f)
            for (int i = 0; i < numSamples; ++i)
                samples[i] = makeSampleSafe (0.0f + delayed[i]);
        else
            for (int i = 0; i < numSamples; ++i)
                samples[i] = makeSampleSafe (samples[i] * gain + delayed[i]);
    }

    /** addSafely for both channels in one pass. */
    void addSafely (float* __restrict left,
                    float* __restrict right,
                    float gain,
                    const float* __restrict leftDelayed,
                    const float* __restrict rightDelayed,
                    int numSamples) noexcept
    {
        if (gain == 0.0f)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = makeSampleSafe (0.0f + leftDelayed[i]);
                right[i] = makeSampleSafe (0.0f + rightDelayed[i]);
            }

            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = makeSampleSafe (left[i] * gain + leftDelayed[i]);
            right[i] = makeSampleSafe (right[i] * gain + rightDelayed[i]);
        }
    }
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
    // The base class has built the parameters from createParameterLayout by now, so the pointers
    // can be looked up. This comes before anything else in the body is handed the processor.
    bindParameters();
    randomiser = createRandomiser (*this);

    // Both callbacks work the folder out when called, so they follow the presets manager's folders
    // as they are at that moment: a themes folder beside the presets folder. They are set before
    // restoreSelectedTheme, which gets the theme with its folders in place.
    theme.factoryThemesFolder = [this] {
        return presetsManager.factoryFolder.getParentDirectory().getChildFile ("themes");
    };
    theme.userThemesFolder = [this] { return presetsManager.userFolder.getParentDirectory().getChildFile ("themes"); };
    restoreSelectedTheme (theme);
}

void PluginAudioProcessor::restoreStateFromXml (const juce::XmlElement& xml, bool withEditorState)
{
    // The base class goes first, so that the view is attached to the settings tree as it stands
    // after the restore and not to its earlier state.
    pluginCore::PluginProcessor::restoreStateFromXml (xml, withEditorState);

    // A host state without a view state would otherwise leave it out of every later save.
    uiView.keepAttachedTo (settingsTree);
}

PluginAudioProcessor::~PluginAudioProcessor() = default;

// The output has to be stereo and the input mono or stereo; a disabled input is refused as well.
// takeSafeInput handles the mono case by copying the one input to the second channel.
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

// Returns a plain new pointer, so the caller takes over the editor's lifetime.
pluginCore::PluginEditor* PluginAudioProcessor::createPluginEditor() { return new PluginAudioProcessorEditor (*this); }

juce::URL PluginAudioProcessor::getManualUrl() const
{
    // Built on the release notes address, so changing that one moves the manual with it.
    return juce::URL (getReleaseNotesUrl()).getChildURL ("manual.html?s=zorch2&v=" + getVersionString (true));
}

//==============================================================================
void PluginAudioProcessor::bindParameters()
{
    namespace ids = Zorch2Params;

    // Takes the wanted type from the member itself and casts the parameter found under the id to
    // it. An unknown id or another parameter type gives null, which the assertion reports in debug
    // builds; the audio code dereferences these members without a test. Each id bound here must
    // therefore be in createParameterLayout with the matching type.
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

// Sizes the dry copy and both LFO buffers to the block. prepareDsp calls it with the maximum
// length and processDsp with the actual one, so the audio thread normally stays within memory that
// is already there. A negative length counts as 0.
void PluginAudioProcessor::prepareScratchBuffers (int numSamples)
{
    numSamples = juce::jmax (0, numSamples);

    // Hosts mostly send blocks of one length: only a new length needs the buffers resized.
    if (numSamples == scratchBufferLength)
        return;

    // The last argument keeps the existing allocation when it is large enough: after preparing for
    // 512 samples, a block of 128 and then one of 512 allocate nothing. Old contents are not
    // preserved, so a stage has to write a buffer before it reads it.
    for (auto* buffer : { &dryBuffer, &lfoABuffer, &lfoBBuffer })
        buffer->setSize (2, numSamples, false, false, true);

    scratchBufferLength = numSamples;
}

// The sum may be fractional, because the oversampler's share is a float. The compressor's share is
// added whether or not the compressor is switched on, so switching it doesn't move the latency.
float PluginAudioProcessor::getChainLatency() const noexcept
{
    return crushEngine.getOversamplerLatency() + (float) Compressor::latencyInSamples;
}

// Gives the linear gain of a level, or 0 when its switch is off. The early return leaves the cache
// alone, so switching back on at the same level needs no new power. Each level needs a cache of
// its own, as the cache remembers one decibel value.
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
        // -6 dB gives 10^-0.3, about 0.501, and 18 dB about 7.94. The floor itself gives exactly 0
        // instead of a small remainder, which lets the mixing code take its zero-gain branches.
        cache.gain = db > dryWetFloorDb ? std::pow (10.0f, db * 0.05f) : 0.0f;
    }

    return cache.gain;
}

// Brings every stage to the given rate and block size, then clears the running state and sets
// gains and latency. It may be called repeatedly: the filters, compressor and smoothing
// coefficients are redone when the values they depend on changed, the other stages each time.
void PluginAudioProcessor::prepareDsp (double sampleRate, int maximumBlockSize)
{
    const auto rate = sampleRate > 1.0 ? sampleRate : 1.0; // NaN too
    maximumBlockSize = juce::jmax (0, maximumBlockSize);

    prepareLfoTempo (getPlayHead(), lfoATempo, lfoBTempo);
    prepareScratchBuffers (maximumBlockSize);

    // Both comparisons have to come before the members are overwritten, or no change would ever be
    // seen.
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
        // The slots are given the current parameter values first, so they hold them when they are
        // prepared.
        updateFilterSettings();
        inputFilter.prepare (rate, maximumBlockSize);
        outputFilter.prepare (rate, maximumBlockSize);

        compressor.prepare (rate, maximumBlockSize, getTotalNumOutputChannels());
        updateCompressorSettings (true);
    }

    // Chooses the oversampler as well, so it has to come before updateLatency at the end, which
    // reads the latency of that choice.
    crushEngine.prepare (rate, maximumBlockSize, indexOf (oversamplingParam));

    lfoA.prepare ((float) rate);
    lfoB.prepare ((float) rate);
    prepareLfoDepth (lfoADepth, lfo0DepthParam->get(), rate);
    prepareLfoDepth (lfoBDepth, lfo1DepthParam->get(), rate);

    resetDsp();

    dryGain.reset (rate, gainRampSeconds);
    wetGain.reset (rate, gainRampSeconds);
    // Current value and target are set together, so playback starts at the set level rather than
    // with a ramp. Later changes take gainRampSeconds, which is 480 samples at 48 kHz.
    dryGain.setCurrentAndTargetValue (levelToGain (dryEnabledParam, dryParam, dryLevelGain));
    wetGain.setCurrentAndTargetValue (levelToGain (wetEnabledParam, wetParam, wetLevelGain));

    dryDelay.prepare (dryRingSize);
    // Forced, because the delay has to be set on the freshly prepared ring even if the
    // oversampler's change count is the same as before.
    updateLatency (true);
}

// Clears what the stages carry from sample to sample, for reset() and for the end of preparation.
// The gains and the LFO objects themselves are left as they are; of the LFOs, just the smoothing
// is reset.
void PluginAudioProcessor::resetDsp()
{
    crushEngine.reset();
    resetLfoSmoothing (lfoASmoothing);
    resetLfoSmoothing (lfoBSmoothing);
    inputFilter.reset();
    outputFilter.reset();
    compressor.reset();
    dryDelay.clear();

    // Transport tracking starts afresh, so the next position is not measured against one from
    // before the reset. transportJumpCount keeps its value, since its readers go by changes and
    // would take a return to 0 for a jump.
    positionInfo = {};
    lastSyncedTimeInSamples = 0;
    lastSyncedBlockLength = 0;
}

//==============================================================================
void PluginAudioProcessor::updateLatency (bool force)
{
    // The test goes by the oversampler's change count, so an ordinary block gets by with one
    // comparison and the host is not told the same latency again and again.
    if (! force && crushEngine.getOversamplerChangeCount() == latencyChangeCount)
        return;

    latencyChangeCount = crushEngine.getOversamplerChangeCount();
    const auto latency = getChainLatency();
    // The dry delay is rounded to the nearest whole sample, while the host is told the next whole
    // number up. A chain latency of 60.4 gives a dry delay of 60 and a reported 61; with 60.6 both
    // are 61.
    dryDelay.setDelay (juce::roundToInt (latency));
    reportLatency ((int) std::ceil (latency));
}

void PluginAudioProcessor::capturePositionAndTransportJumps (int numSamples)
{
    // Without a captured position the last synced time and length stay untouched. One synced LFO
    // is enough to have jumps looked for.
    if (captureHostPosition (getPlayHead(), positionInfo))
        detectTransportJump (positionInfo, isOn (lfo0SyncOrFreeParam) || isOn (lfo1SyncOrFreeParam), numSamples,
                             lastSyncedTimeInSamples, lastSyncedBlockLength, transportJumpCount);
}

// The pointers lead into an LFO buffer, so fetch them after prepareScratchBuffers has sized it for
// the block and don't keep them beyond it.
const float* const* PluginAudioProcessor::modulationSource (const juce::AudioParameterBool* useLfoB) const noexcept
{
    return modulationBuffer (useLfoB).getArrayOfReadPointers();
}

const juce::AudioBuffer<float>&
    PluginAudioProcessor::modulationBuffer (const juce::AudioParameterBool* useLfoB) const noexcept
{
    return isOn (useLfoB) ? lfoBBuffer : lfoABuffer;
}

// Reads the LFO parameters once per block, so a change made during a block is picked up in the
// next. It needs the position captured just before and buffers sized for numSamples.
void PluginAudioProcessor::renderLfos (int numSamples)
{
    // The values fill BlockSettings by position, so their order here has to match the order of its
    // fields.
    const auto settingsOf = [] (auto* sync, auto* period, auto* waveform, auto* rate, auto* phase) {
        return StereoComplexLFO::BlockSettings { isOn (sync), indexOf (period), indexOf (waveform), rate->get(),
                                                 phase->get() };
    };

    lfoASettings = settingsOf (lfo0SyncOrFreeParam, lfo0SyncedPeriodParam, lfo0WaveformParam, lfo0FreeRateParam,
                               lfo0PhaseDiffParam);
    lfoBSettings = settingsOf (lfo1SyncOrFreeParam, lfo1SyncedPeriodParam, lfo1WaveformParam, lfo1FreeRateParam,
                               lfo1PhaseDiffParam);

    StereoComplexLFO::renderPair (getPlayHead(), positionInfo, numSamples, lfoA, lfoATarget, lfoB, lfoBTarget);

    // Depth comes after rendering, as it works on the finished curves in the buffers from which
    // the stages take their modulation. The raw 0..100 value is passed, not a fraction.
    applyLfoDepth (lfoADepth, lfo0DepthParam->get(), lfoABuffer, numSamples);
    applyLfoDepth (lfoBDepth, lfo1DepthParam->get(), lfoBBuffer, numSamples);
}

void PluginAudioProcessor::updateFilterSettings()
{
    const auto enabled = isOn (filterEnabledParam);
    // Index 0 is the input; any other index, the reserved ones included, counts as the output.
    const auto atInput = indexOf (filterPositionParam) == 0;
    const auto frequency = filterFreqParam->get();
    const auto resonance = percent (filterResParam);
    const auto type = indexOf (filterTypeParam);

    // Each setting stands alone and the editor only shows them: no ordering is needed.
    const auto store = [&] (FilterSlot& slot, bool active) {
        slot.frequency.store (frequency, std::memory_order_relaxed);
        slot.resonance.store (resonance, std::memory_order_relaxed);
        slot.type.store (type, std::memory_order_relaxed);
        slot.active.store (active, std::memory_order_relaxed);
    };

    // Both slots get the same frequency, resonance and type and differ just in this flag. At most
    // one of them is active, and neither is when the filter is off.
    store (inputFilter, enabled && atInput);
    store (outputFilter, enabled && ! atInput);
}

void PluginAudioProcessor::processAwakeFilter (FilterSlot& slot, juce::AudioBuffer<float>& buffer)
{
    // Frequency and resonance pick their LFO separately, so one can follow LFO A while the other
    // follows LFO B. The LFOs must have been rendered for this block already.
    slot.process (buffer, modulationBuffer (filterFreqModSourceParam), modulationBuffer (filterResModSourceParam),
                  percent (filterFreqModDepthParam), percent (filterResModDepthParam));
}

// prepareDsp forces the update after preparing the compressor; the call made for each block does
// not.
void PluginAudioProcessor::updateCompressorSettings (bool force)
{
    compressor.updateSettings (isOn (compEnabledParam), isOn (compPhatParam), percent (compAmountParam), force);
}

//==============================================================================
void PluginAudioProcessor::processDsp (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The oversampler is chosen first, so that in the block where it changes the dry path is
    // already delayed by its latency (and the host reads it), in time with the wet path.
    crushEngine.selectOversampler (indexOf (oversamplingParam));
    // Has to precede takeSafeInput, which may already ask the ring for its delayed runs: a delay
    // set later would not apply to them.
    updateLatency (false);

    // An oversampler change has been dealt with by now even if the block is empty; an empty block
    // then leaves the gains, the LFOs and the audio state as they were.
    const auto numSamples = buffer.getNumSamples();
    if (numSamples < 1)
        return;

    prepareScratchBuffers (numSamples);

    // Set before the input is taken, which may store the dry samples with their gain.
    setTargetIfChanged (dryGain, levelToGain (dryEnabledParam, dryParam, dryLevelGain));
    setTargetIfChanged (wetGain, levelToGain (wetEnabledParam, wetParam, wetLevelGain));

    // The dry copy is taken before any effect touches the buffer, so it is the clean input apart
    // from the safety step.
    takeSafeInput (buffer, numSamples);

    // The effect is stereo: a host buffer wider than that keeps its further channels as they
    // came in (made safe above), and every stage sees the pair, so none resizes its state on
    // the audio thread. (A member view of channel pointers: no allocation.)
    auto* stereoBuffer = &buffer;

    if (buffer.getNumChannels() > numStereoChannels)
    {
        stereoView.setDataToReferTo (buffer.getArrayOfWritePointers(), numStereoChannels, numSamples);
        stereoBuffer = &stereoView;
    }

    auto& stereo = *stereoBuffer;
    const auto numChannels = stereo.getNumChannels();

    // Comes before the LFOs, which are rendered from positionInfo.
    capturePositionAndTransportJumps (numSamples);

    renderLfos (numSamples);

    updateFilterSettings();
    // Both filter slots are offered the signal, here and after the downsampler; the active flags
    // stored just above tell them apart.
    processFilter (inputFilter, stereo);

    auto& engine = crushEngine;
    engine.drive = percent (driveParam);
    engine.driveModDepth = percent (driveModDepthParam);
    engine.driveCharacter = juce::jlimit (0.0f, 1.0f, percent (driveCharacterParam));
    engine.ditherAmount = juce::jlimit (0.0f, 1.0f, percent (crushDitherAmountParam));
    // The parameter is true for Per-Channel while the engine asks for shared noise, hence the
    // negation. Jitter does the same below.
    engine.ditherShared = ! isOn (crushDitherDualModeParam);
    engine.crush = percent (crushParam);
    engine.crushModDepth = percent (crushModDepthParam);
    engine.downsamp = percent (downsampParam);
    engine.downsampModDepth = percent (downsampModDepthParam);
    engine.jitter = percent (downsampJitterParam);
    engine.jitterShared = ! isOn (downsampJitterDualModeParam);

    const auto* const* driveModulation = modulationSource (driveModSourceParam);
    const auto* const* crushModulation = modulationSource (crushModSourceParam);
    const auto* const* downsampModulation = modulationSource (downsampModSourceParam);

    // Called once the engine's fields hold this block's values and before the first of its
    // processing steps.
    engine.prepareBlock (numSamples);

    // Just the drive runs at the raised rate. Without an oversampler it works directly on the
    // buffer with a factor of 1.
    if (auto* oversampler = engine.currentOversampler)
    {
        // The block refers to the buffer's own memory, so processSamplesDown writes its result
        // back in place and no copy is needed.
        juce::dsp::AudioBlock<float> block (stereo.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) numSamples);
        auto upsampled = oversampler->processSamplesUp (block);

        // Guards the pointer array: with fewer channels than the buffer has, some entries would
        // stay null. In that case drive and downsampling are skipped and the buffer keeps its
        // samples. The stereo view above limits numChannels to 2, so the array is large enough.
        if ((int) upsampled.getNumChannels() >= numChannels)
        {
            float* channels[2] {};
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel] = upsampled.getChannelPointer ((size_t) channel);

            oversampledView.setDataToReferTo (channels, numChannels, (int) upsampled.getNumSamples());
            // The modulation holds one value per host sample, so the drive is told the factor to
            // match the two: at x4, 512 host samples become 2048 here, four for each modulation
            // value.
            engine.processDrive (oversampledView, driveModulation, (int) oversampler->getOversamplingFactor());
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

    // Uses the gains set at the top of the block and either dryBuffer or the runs that
    // takeSafeInput left in the ring.
    processDryWet (stereo, numSamples);
}

void PluginAudioProcessor::takeSafeInput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Every stage after this point keeps state from sample to sample. A mono input feeds
    // both outputs. The dry copy is taken in the same pass.
    const auto numHostChannels = buffer.getNumChannels();
    // At least 1, so channel 0 goes through the safety step and is not treated as a copy of
    // itself.
    const auto numInputs = juce::jmax (1, getTotalNumInputChannels());
    const auto numOutputs = juce::jmin (numHostChannels, getTotalNumOutputChannels());
    const auto numDry = dryBuffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto* const* dry = dryBuffer.getArrayOfWritePointers();

    // The usual stereo input: both channels in one pass. With settled gains and a block that
    // reaches neither end of the dry ring, the dry samples go straight into it.
    if (numHostChannels == numStereoChannels && numInputs >= numStereoChannels && numDry >= numStereoChannels)
    {
        std::array<float*, LatencyDelay::numChannels> stored {};
        // takeRuns stands last, so the ring is asked for runs only when both gains are settled; a
        // ramping gain needs the sample-by-sample route. The wet gain counts too, because
        // processDryWet then mixes with its target value alone. The delayed runs are kept in
        // dryRunsInRing until that call.
        dryStoredInRing =
            ! dryGain.isSmoothing() && ! wetGain.isSmoothing() && dryDelay.takeRuns (numSamples, stored, dryRunsInRing);

        if (dryStoredInRing)
            makeInputSafeAndStore (channels[0], channels[1], stored[0], stored[1], dryGain.getTargetValue(),
                                   numSamples);
        else
            makeInputSafe (channels[0], channels[1], dry[0], dry[1], numSamples);

        return;
    }

    // A flag left over from an earlier block would make processDryWet mix from that block's runs.
    dryStoredInRing = false;

    // Channels go in ascending order, since the copies depend on channel 0 being finished. With
    // mono in and stereo out, channel 0 is made safe and saved as dry, then channel 1 receives it
    // and saves the same samples.
    for (int channel = 0; channel < numHostChannels; ++channel)
    {
        auto* samples = channels[channel];

        if (channel >= numInputs && channel < numOutputs)
        {
            // The first channel, made safe already, is the one input.
            std::copy (channels[0], channels[0] + numSamples, samples);

            if (channel < numDry)
                std::copy (samples, samples + numSamples, dry[channel]);
        }
        else if (channel < numDry)
        {
            makeInputSafe (samples, dry[channel], numSamples);
        }
        else
        {
            // Channels beyond the dry copy are made safe and pass on without a dry part.
            makeInputSafe (samples, numSamples);
        }
    }
}

// Adds the delayed dry signal to the wet one by one of three routes: straight from the ring when
// the input step has filled it, with constant gains, or with ramps. In all of them the dry gain is
// applied before the samples enter the ring, so the routes can change from block to block without
// the ring holding samples of two kinds.
void PluginAudioProcessor::processDryWet (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The dry gain is in the stored samples already, so applying it here would count it twice.
    if (dryStoredInRing)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        addSafely (channels[0], channels[1], wetGain.getTargetValue(), dryRunsInRing[0], dryRunsInRing[1], numSamples);
        return;
    }

    // Limits the dry part to channels that have both a copy and a delay line.
    const auto numDelayed = juce::jmin (dryBuffer.getNumChannels(), buffer.getNumChannels(), LatencyDelay::numChannels);

    if (! dryGain.isSmoothing() && ! wetGain.isSmoothing())
    {
        // Settled gains, as they are nearly always: each channel in two passes, with the
        // products and sums of the ramped path below.
        const auto dry = dryGain.getTargetValue();
        const auto wet = wetGain.getTargetValue();
        auto* const* channels = buffer.getArrayOfWritePointers();
        auto* const* dryChannels = dryBuffer.getArrayOfWritePointers();
        std::array<float*, LatencyDelay::numChannels> stored {};
        std::array<const float*, LatencyDelay::numChannels> delayed {};

        // A stereo block that reaches neither end of the ring: both channels in each pass.
        if (buffer.getNumChannels() == LatencyDelay::numChannels && numDelayed == LatencyDelay::numChannels
            && dryDelay.takeRuns (numSamples, stored, delayed))
        {
            storeWithGain (dryChannels[0], dryChannels[1], stored[0], stored[1], dry, numSamples);
            addSafely (channels[0], channels[1], wet, delayed[0], delayed[1], numSamples);
            return;
        }

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = channels[channel];

            // No dry part exists for this channel, so it gets the wet gain and the safety step
            // alone.
            if (channel >= numDelayed)
            {
                applySettledGain (samples, wet, numSamples);
                makeOutputSafe (samples, numSamples);
                continue;
            }

            auto* drySamples = dryChannels[channel];
            // References into the arrays, so that takeRun fills in the pointers and the fallback
            // can redirect the second one.
            auto*& run = stored[(size_t) channel];
            auto*& delayedRun = delayed[(size_t) channel];

            // The gain on the way into the ring, the sum straight from it.
            if (dryDelay.takeRun (channel, numSamples, run, delayedRun))
            {
                storeWithGain (drySamples, run, dry, numSamples);
            }
            else
            {
                // The block reaches an end of the ring, so the dry samples are scaled and delayed
                // in place; dryBuffer then holds the delayed signal that is added below.
                applySettledGain (drySamples, dry, numSamples);
                dryDelay.process (channel, drySamples, numSamples);
                delayedRun = drySamples;
            }

            addSafely (samples, wet, delayedRun, numSamples);
        }

        return;
    }

    // At least one gain is moving. Both ramps are applied to whole buffers first, and the dry one
    // is delayed afterwards, so its ramp travels with the samples through the ring.
    dryGain.applyGain (dryBuffer, numSamples);
    wetGain.applyGain (buffer, numSamples);

    for (int channel = 0; channel < numDelayed; ++channel)
    {
        dryDelay.process (channel, dryBuffer.getWritePointer (channel), numSamples);
        buffer.addFrom (channel, 0, dryBuffer, channel, 0, numSamples);
    }

    // The safety step comes last, on the sum, and also covers channels that had nothing added.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        makeOutputSafe (buffer.getWritePointer (channel), numSamples);
}

juce::String PluginAudioProcessor::getVersionInfoText() const
{
    return "v" + getVersionString (false) + " - " + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + " ("
           + getBuildArchitecture() + ")";
}

// Decided at compile time, so it names the architecture of the running binary and not of the
// machine: an x86_64 build run under translation on an ARM computer still says x86_64.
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

#pragma once

#include "engine/dsp/LfoOscillator.h"
#include "engine/dsp/LfoSmoothing.h"
#include "engine/dsp/LfoTempoSync.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vn::Zorch2
{

/** A stereo LFO: a left and a right oscillator at one frequency, the right one offset in phase
    (or, for the random shape, delayed and partly decorrelated). It renders one block of unipolar
    modulation (0 = none, 1 = full) per call and publishes its latest raw values, its shape and,
    through the left oscillator's `publishedFrequency`, its frequency for the editor, lock-free.
*/
class StereoComplexLFO
{
public:
    /** The LFO's parameter values for one block. */
    struct BlockSettings
    {
        bool sync = false; // the sync switch is on
        int noteIndex = 19; // choice of the synced period
        int waveformIndex = 0; // choice of the waveform
        float freeRateHz = 0.0f;
        float phaseOffsetPercent = 0.0f; // left/right offset, 0..100

        bool operator== (const BlockSettings& other) const noexcept
        {
            return sync == other.sync && noteIndex == other.noteIndex && waveformIndex == other.waveformIndex
                   && freeRateHz == other.freeRateHz && phaseOffsetPercent == other.phaseOffsetPercent;
        }
    };

    StereoComplexLFO();

    /** The shape code of a waveform choice: sine, square, tri, rand, "ramp down" (the rising
        table: its targets move their setting down as the value rises), "ramp up" (the falling
        table); any other choice gives the falling table.
    */
    static int32_t getShapeCode (int waveformIndex) noexcept;

    /** Prepares both oscillators for the sample rate (ignored unless above 0): the table phases
        return to their start, everything else is kept.
    */
    void prepare (float sampleRate) noexcept;

    /** Renders numSamples samples (at most the buffer's length) into channels 0 and 1 of output:
        updates the tempo record (asking the play head, which may be null, for tempo and time
        signature while syncing), selects the shape, lines the phases up with the block's captured
        host position while syncing and playing, fills the channels, publishes the last raw values,
        then smooths each channel through its filter and clips it to [0, 1].
    */
    void render (juce::AudioPlayHead* playHead,
                 const juce::AudioPlayHead::PositionInfo& positionInfo,
                 int numSamples,
                 LfoTempoSync& tempo,
                 juce::AudioBuffer<float>& output,
                 LfoSmoothing& smoothing,
                 const BlockSettings& settings);

    /** What one LFO renders into in renderPair. */
    struct Target
    {
        LfoTempoSync& tempo;
        juce::AudioBuffer<float>& output;
        LfoSmoothing& smoothing;
        const BlockSettings& settings;
    };

    /** render of two LFOs, first then second. When both fill two channels, their four channels
        go side by side in one pass: one set-up per block instead of two.
    */
    static void renderPair (juce::AudioPlayHead* playHead,
                            const juce::AudioPlayHead::PositionInfo& positionInfo,
                            int numSamples,
                            StereoComplexLFO& first,
                            const Target& firstTarget,
                            StereoComplexLFO& second,
                            const Target& secondTarget);

    std::unique_ptr<LfoOscillator> leftOscillator;
    std::unique_ptr<LfoOscillator> rightOscillator;
    std::atomic<float> lastLeftValue { 0.0f }; // raw, before smoothing
    std::atomic<float> lastRightValue { 0.0f };
    std::atomic<int32_t> shape { 0 }; // relaxed

private:
    /** The settings part of render: tempo record, shape, frequency, phase offset, alignment.
        Settings met block after block cost nothing: they are applied only when something they
        depend on moved. A synced LFO asks the play head every block.
    */
    void applySettings (juce::AudioPlayHead* playHead,
                        const juce::AudioPlayHead::PositionInfo& positionInfo,
                        LfoTempoSync& tempo,
                        const BlockSettings& settings)
    {
        const auto unchanged =
            ! settings.sync && ! tempo.syncing && appliedKey.matches (settings, tempo, leftOscillator->shapeCode);

        if (! unchanged)
            applyChangedSettings (playHead, positionInfo, tempo, settings);
    }

    void applyChangedSettings (juce::AudioPlayHead* playHead,
                               const juce::AudioPlayHead::PositionInfo& positionInfo,
                               LfoTempoSync& tempo,
                               const BlockSettings& settings);

    /** The values part of render, for numSamples samples (1 up to the output's length). */
    void renderValues (int numSamples, juce::AudioBuffer<float>& output, LfoSmoothing& smoothing);

    /** Publishes the last raw values of a run. */
    void publishLastValues (float left, float right) noexcept;

    /** The values part of renderPair when all four oscillators run their tables freely: each
        instant goes from the oscillators straight through the smoothing, without a pass over
        the raw samples in between. Returns the last instant's raw values.
    */
    static FloatLanes renderSmoothedTables (const std::array<LfoOscillator*, 4>& oscillators,
                                            const std::array<LfoSmoothingFilter*, 4>& filters,
                                            const std::array<float*, 4>& channels,
                                            int numSamples) noexcept;

    /** Sets both oscillators to the host's place within the note period. */
    void alignToHost (const juce::AudioPlayHead::PositionInfo& positionInfo, const LfoTempoSync& tempo) noexcept;

    /** What the last render set up from, so that the same settings are not applied again. Its
        fields are compared bit for bit: equal bits apply nothing new.
    */
    struct AppliedKey
    {
        int32_t noteIndex, waveformIndex;
        float freeRateHz, phaseOffsetPercent;
        const LfoTempoSync* tempo; // null until the first render after a prepare
        float periodSeconds;
        int32_t shapeCode;

        static AppliedKey of (const BlockSettings& settings, const LfoTempoSync& tempo, int32_t shapeCode) noexcept
        {
            return { settings.noteIndex,
                     settings.waveformIndex,
                     settings.freeRateHz,
                     settings.phaseOffsetPercent,
                     &tempo,
                     tempo.periodSeconds,
                     shapeCode };
        }

        /** Equal bits, all compared in one go rather than one branch each. */
        bool matches (const BlockSettings& settings, const LfoTempoSync& tempoNow, int32_t shapeNow) const noexcept
        {
            const auto differentBits = [] (auto a, auto b) {
                static_assert (sizeof (a) == sizeof (uint32_t));
                uint32_t x, y;
                std::memcpy (&x, &a, sizeof (x));
                std::memcpy (&y, &b, sizeof (y));
                return x ^ y;
            };

            return &tempoNow == tempo
                   && (differentBits (settings.noteIndex, noteIndex)
                       | differentBits (settings.waveformIndex, waveformIndex)
                       | differentBits (settings.freeRateHz, freeRateHz)
                       | differentBits (settings.phaseOffsetPercent, phaseOffsetPercent)
                       | differentBits (tempoNow.periodSeconds, periodSeconds) | differentBits (shapeNow, shapeCode))
                          == 0;
        }
    };

    AppliedKey appliedKey {};

    JUCE_DECLARE_NON_COPYABLE (StereoComplexLFO)
};

} // namespace vn::Zorch2

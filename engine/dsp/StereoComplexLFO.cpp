/*
 * Turns settings and host position into blocks of modulation in two phases. The settings phase
 * updates the tempo record first, then hands shape, frequency, phase offset and host alignment to
 * the oscillators; it is skipped when the key from its last run still matches. The values phase
 * writes raw oscillator output into the buffer, publishes the last raw pair through atomics, then
 * smooths and clips the same samples in place. Two LFOs can take both phases together as four
 * lanes, and when their oscillators allow it each instant goes through the smoothing before it is
 * stored.
 */
#include "engine/dsp/StereoComplexLFO.h"

#include <cmath>

namespace vn::Zorch2
{

StereoComplexLFO::StereoComplexLFO()
    : leftOscillator (std::make_unique<LfoOscillator>()),
      rightOscillator (std::make_unique<LfoOscillator>())
{
    // Both channels draw the same shared levels at the same instants.
    leftOscillator->commonRandom.setSeed (0);
    rightOscillator->commonRandom.setSeed (0);
}

int32_t StereoComplexLFO::getShapeCode (int waveformIndex) noexcept
{
    switch (waveformIndex)
    {
        case 0:
            return LfoOscillator::sineShape;
        case 1:
            return LfoOscillator::squareShape;
        case 2:
            return LfoOscillator::triangleShape;
        case 3:
            return LfoOscillator::randomShape;
        case 4:
            return LfoOscillator::risingRampShape;
        default:
            return LfoOscillator::fallingRampShape;
    }
}

void StereoComplexLFO::prepare (float sampleRate) noexcept
{
    // No record has a null address, so the key cannot match: the next render hands shape,
    // frequency and offset to the oscillators again, even with unchanged settings.
    appliedKey.tempo = nullptr;

    leftOscillator->prepare (sampleRate);
    rightOscillator->prepare (sampleRate);
}

// Reads the note period from the tempo record, so updateLfoTempo has to run first. While the host
// is stopped the phases are left alone and the oscillators run on from where they are. Both
// channels get the same position; the right one's offset is set separately.
void StereoComplexLFO::alignToHost (const juce::AudioPlayHead::PositionInfo& positionInfo,
                                    const LfoTempoSync& tempo) noexcept
{
    if (! positionInfo.getIsPlaying())
        return;

    const auto quarterNotes = positionInfo.getPpqPosition();

    // A position that is not finite says nothing about where the host is.
    if (! quarterNotes || ! std::isfinite (*quarterNotes))
        return;

    // Quarter notes become note periods: position 9 with 4 beats per note gives x = 2.25, so 0.25
    // of a cycle. The division stays in double because a float would lose the fraction at large
    // positions.
    const auto x = *quarterNotes / (double) getBeatsPerNote (tempo);
    // Floor rather than truncation keeps positions before zero in range: x = -0.25 gives -0.25 -
    // (-1) = 0.75.
    auto cycles = (float) (x - std::floor (x));

    // The cast to float can round a fraction just under 1 up to 1.0f, which is the start of the
    // next cycle. Written as a negated range test, it also catches NaN, for which both comparisons
    // are false.
    if (! (cycles >= 0.0f && cycles < 1.0f))
        cycles = 0.0f;

    leftOscillator->setCyclePosition (cycles);
    rightOscillator->setCyclePosition (cycles);
}

void StereoComplexLFO::render (juce::AudioPlayHead* playHead,
                               const juce::AudioPlayHead::PositionInfo& positionInfo,
                               int numSamples,
                               LfoTempoSync& tempo,
                               juce::AudioBuffer<float>& output,
                               LfoSmoothing& smoothing,
                               const BlockSettings& settings)
{
    jassert (output.getNumChannels() >= 2 && numSamples <= output.getNumSamples());
    // The assertion exists only in debug builds, so this clamp is what keeps a release build
    // inside the buffer.
    numSamples = std::min (numSamples, output.getNumSamples());

    // An empty block leaves even the settings untouched, and renderValues may then rely on a
    // sample at numSamples - 1.
    if (numSamples < 1)
        return;

    applySettings (playHead, positionInfo, tempo, settings);
    renderValues (numSamples, output, smoothing);
}

// Lane k belongs to oscillator k, filter k and channel k throughout. Needs at least one sample,
// because raw is set only inside the loops and is read after them.
forcedinline FloatLanes StereoComplexLFO::renderSmoothedTables (const std::array<LfoOscillator*, 4>& oscillators,
                                                                const std::array<LfoSmoothingFilter*, 4>& filters,
                                                                const std::array<float*, 4>& channels,
                                                                int numSamples) noexcept
{
    LfoOscillator::TableRun runs[] { LfoOscillator::TableRun (*oscillators[0]),
                                     LfoOscillator::TableRun (*oscillators[1]),
                                     LfoOscillator::TableRun (*oscillators[2]),
                                     LfoOscillator::TableRun (*oscillators[3]) };
    LfoSmoothingFilter::Lanes smoothing (filters);

    // One instant of the four oscillators, lane k being oscillator k's raw value.
    const auto nextRaw = [&runs] {
        return FloatLanes::of (runs[0].next(), runs[1].next(), runs[2].next(), runs[3].next());
    };

    FloatLanes raw;
    int i = 0;

    // Whole groups of four first, the rest singly: 10 samples take groups at 0 and 4, then
    // instants 8 and 9 in the second loop.
    for (; i + 4 <= numSamples; i += 4)
    {
        // Rows are instants here; after the transpose each row is one channel's four samples.
        auto row0 = smoothing.process (nextRaw());
        auto row1 = smoothing.process (nextRaw());
        auto row2 = smoothing.process (nextRaw());
        // Kept unsmoothed because this is the group's newest instant, and the block's last one
        // when no samples are left over.
        raw = nextRaw();
        auto row3 = smoothing.process (raw);

        FloatLanes::transpose (row0, row1, row2, row3);

        LfoSmoothingFilter::Lanes::clipGroup (row0).storeUnaligned (channels[0] + i);
        LfoSmoothingFilter::Lanes::clipGroup (row1).storeUnaligned (channels[1] + i);
        LfoSmoothingFilter::Lanes::clipGroup (row2).storeUnaligned (channels[2] + i);
        LfoSmoothingFilter::Lanes::clipGroup (row3).storeUnaligned (channels[3] + i);
    }

    for (; i < numSamples; ++i)
    {
        raw = nextRaw();
        const auto clipped = LfoSmoothingFilter::Lanes::clipSingles (smoothing.process (raw));
        channels[0][i] = clipped.first();
        channels[1][i] = clipped.second();
        channels[2][i] = clipped.third();
        channels[3][i] = clipped.fourth();
    }

    // Each run ends with its own lane's last raw value, not the smoothed one.
    runs[0].finish (raw.first());
    runs[1].finish (raw.second());
    runs[2].finish (raw.third());
    runs[3].finish (raw.fourth());
    smoothing.storeIn (filters);
    return raw;
}

void StereoComplexLFO::renderPair (juce::AudioPlayHead* playHead,
                                   const juce::AudioPlayHead::PositionInfo& positionInfo,
                                   int numSamples,
                                   StereoComplexLFO& first,
                                   const Target& firstTarget,
                                   StereoComplexLFO& second,
                                   const Target& secondTarget)
{
    // Each length is clamped to its own buffer before the comparison: a request for 512 with
    // buffers of 512 and 256 gives unequal lengths, so the LFOs render separately.
    const auto firstSamples = std::min (numSamples, firstTarget.output.getNumSamples());
    const auto secondSamples = std::min (numSamples, secondTarget.output.getNumSamples());
    const auto together = firstSamples == secondSamples && firstTarget.output.getNumChannels() >= 2
                          && secondTarget.output.getNumChannels() >= 2;

    if (! together)
    {
        first.render (playHead, positionInfo, numSamples, firstTarget.tempo, firstTarget.output, firstTarget.smoothing,
                      firstTarget.settings);
        second.render (playHead, positionInfo, numSamples, secondTarget.tempo, secondTarget.output,
                       secondTarget.smoothing, secondTarget.settings);
        return;
    }

    if (firstSamples < 1)
        return;

    // The two LFOs share nothing, so settling both before rendering either changes no value.
    first.applySettings (playHead, positionInfo, firstTarget.tempo, firstTarget.settings);
    second.applySettings (playHead, positionInfo, secondTarget.tempo, secondTarget.settings);

    const std::array<float*, 4> channels { firstTarget.output.getWritePointer (0),
                                           firstTarget.output.getWritePointer (1),
                                           secondTarget.output.getWritePointer (0),
                                           secondTarget.output.getWritePointer (1) };
    const std::array<LfoOscillator*, 4> oscillators { first.leftOscillator.get(), first.rightOscillator.get(),
                                                      second.leftOscillator.get(), second.rightOscillator.get() };
    const std::array<LfoSmoothingFilter*, 4> filters { &firstTarget.smoothing[0], &firstTarget.smoothing[1],
                                                       &secondTarget.smoothing[0], &secondTarget.smoothing[1] };

    // Asked only after both settings steps, since those may have just selected another shape.
    if (LfoOscillator::allRunTablesFreely (oscillators))
    {
        const auto lastValues = renderSmoothedTables (oscillators, filters, channels, firstSamples);
        first.publishLastValues (lastValues.first(), lastValues.second());
        second.publishLastValues (lastValues.third(), lastValues.fourth());
        return;
    }

    LfoOscillator::getNextValueGroup<4> (oscillators, channels, firstSamples);

    // Has to come before the smoothing, which overwrites these samples in place.
    first.publishLastValues (channels[0][firstSamples - 1], channels[1][firstSamples - 1]);
    second.publishLastValues (channels[2][firstSamples - 1], channels[3][firstSamples - 1]);

    LfoSmoothingFilter::processAndClipGroup<4> (filters, channels, firstSamples);
}

// The tempo update comes first because the frequency, the alignment and the key all depend on its
// result.
void StereoComplexLFO::applyChangedSettings (juce::AudioPlayHead* playHead,
                                             const juce::AudioPlayHead::PositionInfo& positionInfo,
                                             LfoTempoSync& tempo,
                                             const BlockSettings& settings)
{
    const auto frequency = updateLfoTempo (tempo, playHead, settings.sync, settings.noteIndex, settings.freeRateHz);

    const auto code = getShapeCode (settings.waveformIndex);
    shape.store (code, std::memory_order_relaxed);
    leftOscillator->selectShape (code);
    rightOscillator->selectShape (code);

    leftOscillator->setFrequency (frequency);
    rightOscillator->setFrequency (frequency);

    // Percent to a fraction, so 25 becomes 0.25; only the right oscillator is shifted.
    rightOscillator->setPhaseOffset (settings.phaseOffsetPercent * 0.01f);

    if (settings.sync)
        alignToHost (positionInfo, tempo);

    // Taken last, so it holds the period and shape code as the steps above left them; if either
    // later differs, the next render applies the settings again.
    appliedKey = AppliedKey::of (settings, tempo, leftOscillator->shapeCode);
}

// Two independent relaxed stores: a reader may briefly pair a new left value with the previous
// right one.
void StereoComplexLFO::publishLastValues (float left, float right) noexcept
{
    lastLeftValue.store (left, std::memory_order_relaxed);
    lastRightValue.store (right, std::memory_order_relaxed);
}

void StereoComplexLFO::renderValues (int numSamples, juce::AudioBuffer<float>& output, LfoSmoothing& smoothing)
{
    // Channels beyond the second are not written.
    const auto numChannels = std::min (output.getNumChannels(), 2);

    if (numChannels == 2)
    {
        const std::array<float*, 2> channels { output.getWritePointer (0), output.getWritePointer (1) };

        LfoOscillator::getNextValueGroup<2> ({ leftOscillator.get(), rightOscillator.get() }, channels, numSamples);
        publishLastValues (channels[0][numSamples - 1], channels[1][numSamples - 1]);
        LfoSmoothingFilter::processAndClipGroup<2> ({ &smoothing[0], &smoothing[1] }, channels, numSamples);
        return;
    }

    // Reached with fewer than two channels: a mono output advances the left oscillator alone, and
    // lastRightValue keeps its earlier value.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& oscillator = channel == 0 ? *leftOscillator : *rightOscillator;
        auto* samples = output.getWritePointer (channel);

        oscillator.getNextValues (samples, numSamples);

        (channel == 0 ? lastLeftValue : lastRightValue).store (samples[numSamples - 1], std::memory_order_relaxed);

        smoothing[(size_t) channel].processAndClip (samples, numSamples);
    }
}

} // namespace vn::Zorch2

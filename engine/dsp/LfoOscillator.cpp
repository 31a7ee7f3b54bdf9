/*
 * Renders one LFO channel, either by reading a shared wavetable with interpolation or by stepping
 * between random levels. The setters keep increments, offsets and weights ready and refresh one
 * flag, tableRunsFreely, which tells whether the table can run without held samples or other
 * special cases. Rendering goes sample by sample, by block or for a group side by side; the table
 * paths share TableRun, so they give the same values. The two parts keep separate phases, and
 * rendering a shape advances only its own. Until prepare receives a rate above 0, the table part
 * yields 0 and the random part the low end of its range.
 */
#include "engine/dsp/LfoOscillator.h"

#include "core/ApproxEqual.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vn::Zorch2
{

namespace
{
    constexpr double tablePoints = (double) LfoOscillator::tableSize;

    LfoOscillator::Wavetables buildTables() noexcept
    {
        // Row 2 * code holds a shape's values and row 2 * code + 1 the step from each point to the
        // next, which spares the reader a subtraction per sample.
        LfoOscillator::Wavetables built {};

        const auto rangeLow = 0.0f, rangeHigh = 1.0f;
        const auto range = rangeHigh - rangeLow;
        auto store = [&] (int code, int i, float v) { built[(size_t) (2 * code)][(size_t) i] = rangeLow + v * range; };

        for (int i = 0; i < LfoOscillator::tableSize; ++i)
        {
            const auto x = (float) i;

            // The factor 0.000244140625 is 1 / 4096, so the table spans one cycle: 0.5 at point 0,
            // 1 at 1024, 0 at 3072.
            store (LfoOscillator::sineShape, i, 0.5f + 0.5f * std::sin (6.28318548f * (x * 0.000244140625f)));
            store (LfoOscillator::squareShape, i, i < 2048 ? 1.0f : 0.0f);

            float triangle;

            // In phase with the sine: 0.5 at 0, 1 at 1024, 0.5 at 2048 and 0 at 3072.
            if (i < 1024)
                triangle = 0.5f + x / 2048.0f;
            else if (i < 2048)
                triangle = 1.0f - (x - 1024.0f) / 2048.0f;
            else if (i < 3072)
                triangle = 0.5f - (x - 2048.0f) / 2048.0f;
            else
                triangle = (x - 3072.0f) / 2048.0f;

            store (LfoOscillator::triangleShape, i, triangle);
            // Dividing by 4095 lets the last point reach exactly 1; the fall back to 0 lies
            // between points 4095 and 4096.
            store (LfoOscillator::risingRampShape, i, x / 4095.0f);
            store (LfoOscillator::fallingRampShape, i, 1.0f - x / 4095.0f);
        }

        for (int code = 0; code < LfoOscillator::numTableShapes; ++code)
        {
            auto& values = built[(size_t) (2 * code)];
            auto& deltas = built[(size_t) (2 * code + 1)];

            // Must precede the deltas, since the one at point 4095 reads values[4096]. For the
            // square it is 1 - 0 = 1, the rise back into the next cycle.
            values[LfoOscillator::tableSize] = values[0];

            for (size_t i = 0; i < (size_t) LfoOscillator::tableSize; ++i)
                deltas[i] = values[i + 1] - values[i];

            deltas[LfoOscillator::tableSize] = deltas[0];
        }

        return built;
    }

    template <size_t N, size_t... K>
    std::array<LfoOscillator::TableRun, N> makeTableRuns (const std::array<LfoOscillator*, N>& oscillators,
                                                          std::index_sequence<K...>) noexcept
    {
        // TableRun holds a reference and has no default constructor, so the array must be built
        // with all its elements at once.
        return { LfoOscillator::TableRun (*oscillators[K])... };
    }

    /** Built once per process, on the first oscillator's construction. */
    const LfoOscillator::Wavetables& getSharedWavetables()
    {
        // Initialisation of a local static is thread-safe, so oscillators constructed at the same
        // time on different threads still share one finished set.
        static const LfoOscillator::Wavetables shared = buildTables();
        return shared;
    }
} // namespace

double LfoOscillator::wrapFarTablePosition (double position) noexcept
{
    // fmod keeps the sign of its input, hence the correction below: 10000 becomes 1808, while -1
    // stays -1 and then becomes 4095.
    position = std::fmod (position, tablePoints);

    if (position < 0.0)
        position += tablePoints;

    // A tiny negative remainder plus 4096 can round to 4096 itself, and an infinite position gives
    // NaN; both fail this test and become 0, so the table index stays in bounds.
    return (position >= 0.0 && position < tablePoints) ? position : 0.0;
}

LfoOscillator::LfoOscillator()
{
    buildWavetables();
    initRandom();
}

void LfoOscillator::buildWavetables() noexcept
{
    sampleRate = 0.0f;
    frequency = 0.0f;
    rangeLow = 0.0f;
    rangeHigh = 1.0f;
    startPhase = 0.0;
    phase = 0.0;
    phaseOffset = 0.0;
    phaseIncrement = 0.0;
    pointsPerHz = 0.0f;

    tables = &getSharedWavetables();

    table = getValueTable (sineShape);
    deltaTable = getDeltaTable (sineShape);
    updateTableRunsFreely();
}

void LfoOscillator::initRandom() noexcept
{
    commonRandom.setSeed (1);
    commonRandom.setSeedRandomly();
    ownRandom.setSeed (1);
    ownRandom.setSeedRandomly();

    randomSampleRate = 0.0f;
    randomFrequency = 0.0f;
    // With a phase offset, the phase can reach the offset before the first cycle wraps; the level
    // taken then uses this draw.
    commonValue = commonRandom.nextFloat();
    // 0 is the middle of the -1..1 scale, so the output rests halfway up the range until the first
    // new level.
    randomValue = 0.0f;
    randomPhase = 0.0f;
    offsetFraction = 0.0f;
    offsetAmount = 0.0f;
    ownWeight = 0.0f;
    commonWeight = 1.0f;
}

void LfoOscillator::prepare (float newSampleRate) noexcept
{
    // Written as a negation so that NaN is rejected too.
    if (! (newSampleRate > 0.0f))
        return;

    randomSampleRate = newSampleRate;
    sampleRate = newSampleRate;
    // At 48000 Hz this is 4096 / 48000, about 0.0853 points, so a 2 Hz cycle moves about 0.171
    // points per sample. The increment is worked out again here because the frequency may have
    // been set before the rate was known.
    pointsPerHz = (float) tableSize / newSampleRate;
    phaseIncrement = (double) (pointsPerHz * frequency);

    auto start = startPhase;

    if (start >= 1.0)
        start = std::fmod (start, 1.0);

    phase = wrapTablePosition (start * tablePoints);
    updateTableRunsFreely();
}

void LfoOscillator::setFrequency (float hz) noexcept
{
    // A repeated frequency ends here. Nothing tableRunsFreely depends on has changed by then, so
    // the early returns may skip its update.
    if (approxEqual (hz, publishedFrequency.load()))
        return;

    publishedFrequency.store (hz);

    if (! approxEqual (hz, randomFrequency))
        randomFrequency = hz;

    if (approxEqual (hz, activeFrequency))
        return;

    activeFrequency = hz;

    if (! approxEqual (hz, frequency))
    {
        frequency = hz;
        phaseIncrement = (double) (pointsPerHz * hz);
    }

    if (hz == 0.0f)
    {
        // Rendering at 0 Hz returns heldValue and leaves lastTableValue and the phase alone, so
        // the table later continues from where it stopped.
        heldValue = lastTableValue;
        stopped = true;
    }
    else
    {
        // Only a start from standstill holds a sample; a change between two non-zero frequencies
        // carries straight on.
        if (stopped)
            resuming = true;

        stopped = false;
    }

    updateTableRunsFreely();
}

void LfoOscillator::selectShape (int32_t code) noexcept
{
    if (code == randomShape)
    {
        shapeCode = randomShape;
    }
    else
    {
        // Codes outside the tables go to the nearest one: -3 selects the sine, 9 the falling ramp.
        // The phase is kept, so a new shape continues at the same point of the cycle.
        code = juce::jlimit<int32_t> (0, numTableShapes - 1, code);

        if (shapeCode != code)
        {
            shapeCode = code;
            table = getValueTable (code);
            deltaTable = getDeltaTable (code);
        }
    }

    updateTableRunsFreely();
}

void LfoOscillator::setPhaseOffset (float amount) noexcept
{
    phaseOffset = (double) amount * tablePoints;
    // The random part compares this with a phase in [0, 1), so a whole cycle counts as no offset:
    // 1.0 gives 0.
    offsetFraction = amount - std::floor (amount);

    if (! approxEqual (amount, offsetAmount))
    {
        offsetAmount = amount;
        commonWeight = 1.0f - amount;
        // The squares of the two weights add up to 1, which keeps the spread of independent draws
        // the same at each offset from 0 to 1. An amount of 0.5 gives 0.5 common and about 0.866
        // own. The max keeps the root real for amounts outside 0..2.
        ownWeight = std::sqrt (std::max (1.0f - (1.0f - amount) * (1.0f - amount), 0.0f));
    }
}

void LfoOscillator::setCyclePosition (float cycles) noexcept
{
    phase = wrapTablePosition ((double) cycles * tablePoints);
    // Stored without wrapping, unlike the table phase, so the caller must keep cycles in [0, 1).
    // The current random level stays until the next step.
    randomPhase = cycles;
}

float LfoOscillator::getNextTableValue() noexcept
{
    if (activeFrequency == 0.0f)
        return heldValue;

    if (resuming)
    {
        // The held sample does not advance the phase. Clearing resuming changes an input of
        // tableRunsFreely, so the flag is refreshed at once.
        resuming = false;
        updateTableRunsFreely();
        return heldValue;
    }

    if (! (sampleRate > 0.0f))
    {
        lastTableValue = 0.0f;
        return 0.0f;
    }

    TableRun run (*this);
    const auto value = run.next();
    run.finish (value);
    return value;
}

void LfoOscillator::getNextValues (float* destination, int numSamples) noexcept
{
    if (shapeCode == randomShape)
    {
        for (int i = 0; i < numSamples; ++i)
            destination[i] = getNextRandomValue();
    }
    else
    {
        getNextTableValues (destination, numSamples);
    }
}

void LfoOscillator::getNextTableValues (float* destination, int numSamples) noexcept
{
    // getNextTableValue sample by sample, its tests on settings that cannot change within
    // the run taken once.
    if (numSamples < 1)
        return;

    if (activeFrequency == 0.0f)
    {
        std::fill (destination, destination + numSamples, heldValue);
        return;
    }

    auto i = 0;

    if (resuming)
    {
        resuming = false;
        updateTableRunsFreely();
        destination[i++] = heldValue;
    }

    if (! (sampleRate > 0.0f))
    {
        // If the resumed sample filled the block, no zero was rendered and lastTableValue must
        // stay, as it would sample by sample.
        if (i < numSamples)
            lastTableValue = 0.0f;

        std::fill (destination + i, destination + numSamples, 0.0f);
        return;
    }

    if (i == numSamples)
        return;

    TableRun run (*this);

    for (; i < numSamples; ++i)
        destination[i] = run.next();

    run.finish (destination[numSamples - 1]);
}

void LfoOscillator::updateTableRunsFreely() noexcept
{
    // Each condition rules out one early exit of getNextTableValue or the random shape, so a true
    // flag lets a TableRun start without further tests.
    tableRunsFreely = shapeCode != randomShape && activeFrequency != 0.0f && ! resuming && sampleRate > 0.0f;
}

template <size_t N>
void LfoOscillator::getNextValueGroup (const std::array<LfoOscillator*, N>& oscillators,
                                       const std::array<float*, N>& destinations,
                                       int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    // One oscillator that is random, stopped, resuming or unprepared sends the whole group through
    // the separate path.
    if (! allRunTablesFreely (oscillators))
    {
        for (size_t k = 0; k < N; ++k)
            oscillators[k]->getNextValues (destinations[k], numSamples);

        return;
    }

    // Each run copies its oscillator's phase, so the oscillators of a group must be distinct.
    std::array<TableRun, N> runs = makeTableRuns (oscillators, std::make_index_sequence<N>());

    for (int i = 0; i < numSamples; ++i)
        for (size_t k = 0; k < N; ++k)
            destinations[k][i] = runs[k].next();

    for (size_t k = 0; k < N; ++k)
        runs[k].finish (destinations[k][numSamples - 1]);
}

// The template's body is in this source file, so other sources can link only the sizes
// instantiated here.
template void LfoOscillator::getNextValueGroup<2> (const std::array<LfoOscillator*, 2>&,
                                                   const std::array<float*, 2>&,
                                                   int) noexcept;
template void LfoOscillator::getNextValueGroup<4> (const std::array<LfoOscillator*, 4>&,
                                                   const std::array<float*, 4>&,
                                                   int) noexcept;

float LfoOscillator::getNextRandomValue() noexcept
{
    if (! (randomSampleRate > 0.0f))
        return randomRangeLow;

    if (randomFrequency > 0.0f)
    {
        const auto oldPhase = randomPhase;
        auto newPhase = oldPhase + randomFrequency / randomSampleRate;
        newPhase -= std::floor (newPhase);

        // A frequency beyond float range must not leave the phase stuck at NaN.
        if (! (newPhase >= 0.0f && newPhase < 1.0f))
            newPhase = 0.0f;

        randomPhase = newPhase;

        // A wrapped phase is smaller than the one before: 0.98 + 0.05 gives 0.03.
        const auto cycleBegan = newPhase < oldPhase;

        if (cycleBegan)
            commonValue = 2.0f * commonRandom.nextFloat() - 1.0f;

        const auto o = offsetFraction;
        // True when this step passes the offset. Without a wrap, 0.24 to 0.26 passes 0.25; with
        // one, 0.98 to 0.03 passes 0.99 or 0.01 but not 0.5. An offset of 0 is met only at a wrap,
        // after the new common level is drawn.
        const auto takesNewLevel = cycleBegan ? (oldPhase < o || o <= newPhase) : (oldPhase < o && o <= newPhase);

        if (takesNewLevel)
            randomValue = commonWeight * commonValue + ownWeight * (2.0f * ownRandom.nextFloat() - 1.0f);
    }

    // Maps -1..1 to 0..1 before scaling. The clip is needed because the weighted sum can exceed 1:
    // at offset 0.5 it can approach 1.366.
    return randomRangeLow + juce::jlimit (0.0f, 1.0f, (randomValue + 1.0f) * 0.5f) * (randomRangeHigh - randomRangeLow);
}

} // namespace vn::Zorch2

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vn::Zorch2
{

/** One channel of an LFO: a wavetable part (sine, square, triangle and the two ramps, read
    with linear interpolation) and a stepped random part. Values lie in [rangeLow, rangeHigh],
    that is 0..1: the modulation is unipolar.

    Only the audio thread touches it after construction, except `publishedFrequency`, which the
    editor reads. The wavetables never change: every oscillator of the process shares one set.
*/
class LfoOscillator
{
public:
    static constexpr int tableSize = 4096;
    static constexpr int tableLength = tableSize + 1; // the last point repeats the first
    static constexpr int numTableShapes = 5;
    static constexpr int randomShape = 5;

    enum ShapeCode : int32_t
    {
        sineShape = 0,
        squareShape = 1,
        triangleShape = 2,
        risingRampShape = 3,
        fallingRampShape = 4
    };

    LfoOscillator();

    /** Resets the table part and selects the sine (building the shared tables on first use). */
    void buildWavetables() noexcept;

    /** Seeds both generators randomly and resets the random part. */
    void initRandom() noexcept;

    /** Takes a new sample rate (ignored unless above 0) and returns the table phase to its start. */
    void prepare (float newSampleRate) noexcept;

    /** Sets the frequency of both parts. Exactly 0 after a non-zero frequency stops the table
        part on its last value; a later non-zero frequency resumes it after one more held sample.
    */
    void setFrequency (float hz) noexcept;

    /** Selects the shape (0..5). The random shape keeps the selected tables, so that switching
        back continues the same table.
    */
    void selectShape (int32_t code) noexcept;

    /** The right channel's offset against the left, 0..1 of a cycle. */
    void setPhaseOffset (float amount) noexcept;

    /** Puts both parts at a point of the cycle, in [0, 1). */
    void setCyclePosition (float cycles) noexcept;

    /** The next sample of the selected shape. */
    float getNextValue() noexcept { return shapeCode == randomShape ? getNextRandomValue() : getNextTableValue(); }

    /** getNextValue for a run of samples. */
    void getNextValues (float* destination, int numSamples) noexcept;

    float getNextTableValue() noexcept;
    void getNextTableValues (float* destination, int numSamples) noexcept;

    /** getNextValues of N oscillators (2 or 4), each on its own run. Oscillators all running
        their tables (the usual case) go side by side in one pass, which a short block sets up
        once.
    */
    template <size_t N>
    static void getNextValueGroup (const std::array<LfoOscillator*, N>& oscillators,
                                   const std::array<float*, N>& destinations,
                                   int numSamples) noexcept;

    float getNextRandomValue() noexcept;

    /** Whether every oscillator of a group runs its table freely, so that getNextValueGroup
        takes them side by side and a TableRun may run each.
    */
    template <size_t N>
    static bool allRunTablesFreely (const std::array<LfoOscillator*, N>& oscillators) noexcept
    {
        for (auto* oscillator : oscillators)
            if (! oscillator->tableRunsFreely)
                return false;

        return true;
    }

    /** A position reduced into [0, tableSize). The increment may span many tables (a very low
        sample rate, a very fast rate), so one subtraction is not enough; a position that is not
        finite restarts the table.
    */
    static double wrapTablePosition (double position) noexcept
    {
        return position >= 0.0 && position < (double) tableSize ? position : wrapFarTablePosition (position);
    }

    /** The table part's run through a block, for an oscillator whose table runs freely: its
        phase kept in a local, its other settings read where they are, which the stores of the
        samples (floats) cannot change.
    */
    struct TableRun
    {
        explicit TableRun (LfoOscillator& o) noexcept
            : oscillator (o),
              nextPhase (o.phase)
        {}

        float next() noexcept
        {
            auto position = nextPhase;
            nextPhase = wrapTablePosition (nextPhase + oscillator.phaseIncrement);

            if (oscillator.phaseOffset > 0.0)
                position = wrapTablePosition (position + oscillator.phaseOffset);

            const auto index = (int) position; // position >= 0, so truncation is floor
            const auto fraction = (float) (position - (double) index);
            return oscillator.table[index] + fraction * oscillator.deltaTable[index];
        }

        /** Ends the run, whose last value was last. */
        void finish (float last) const noexcept
        {
            oscillator.phase = nextPhase;
            oscillator.lastTableValue = last;
        }

        LfoOscillator& oscillator;
        double nextPhase;
    };

    const float* getValueTable (int code) const noexcept { return (*tables)[(size_t) (2 * code)].data(); }
    const float* getDeltaTable (int code) const noexcept { return (*tables)[(size_t) (2 * code + 1)].data(); }

    /** sine, sine deltas, square, square deltas, triangle, ..., falling ramp deltas */
    using Wavetables = std::array<std::array<float, tableLength>, 2 * numTableShapes>;

    // Table part
    float sampleRate = 0.0f;
    float frequency = 0.0f;
    float rangeLow = 0.0f;
    float rangeHigh = 1.0f;
    double startPhase = 0.0;
    double phase = 0.0; // in table points, kept in [0, tableSize)
    double phaseOffset = 0.0; // in table points
    double phaseIncrement = 0.0; // table points per sample
    const float* table = nullptr;
    const float* deltaTable = nullptr;
    const Wavetables* tables = nullptr;
    float pointsPerHz = 0.0f;
    float heldValue = 0.0f;
    float lastTableValue = 0.0f;
    float activeFrequency = -1.0f; // none applied yet
    bool resuming = false;
    bool stopped = false;

    // Random part
    juce::Random commonRandom; // draws the level both channels share
    juce::Random ownRandom; // draws this channel's own level
    float randomSampleRate = 0.0f;
    float randomFrequency = 0.0f;
    float commonValue = 0.0f;
    float randomValue = 0.0f;
    float randomPhase = 0.0f; // in cycles, [0, 1)
    float offsetFraction = 0.0f;
    float offsetAmount = 0.0f;
    float commonWeight = 1.0f;
    float ownWeight = 0.0f;
    float randomRangeLow = 0.0f;
    float randomRangeHigh = 1.0f;

    int32_t shapeCode = sineShape;
    std::atomic<float> publishedFrequency { 0.0f }; // read by the editor

private:
    /** wrapTablePosition for a position outside the table. */
    static double wrapFarTablePosition (double position) noexcept;

    /** Works out tableRunsFreely again; every function that changes what it depends on calls it. */
    void updateTableRunsFreely() noexcept;

    /** Running its table at a frequency above 0 with nothing held: each sample is the next
        table value. Kept with its inputs, so that a group of oscillators tests one flag each.
    */
    bool tableRunsFreely = false;

    JUCE_DECLARE_NON_COPYABLE (LfoOscillator)
};

} // namespace vn::Zorch2

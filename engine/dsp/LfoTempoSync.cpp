/*
 * Turns a host's tempo and time signature, or a free rate, into the frequency of an LFO, and
 * watches the host's transport for jumps. The host's values are first written into an LfoTempoSync
 * record, then the period is derived from them, and the frequency is the reciprocal of that
 * period. prepareLfoTempo primes two records together, while updateLfoTempo advances one per call.
 * detectTransportJump keeps its memory of the last tested block in variables owned by the caller.
 */
#include "engine/dsp/LfoTempoSync.h"

#include "core/ApproxEqual.h"

#include <array>
#include <cmath>

namespace vn::Zorch2
{

namespace
{
    // In the order of the synced-period choices, "16/1d" to "1/64T".
    constexpr std::array<LfoNoteValue, numLfoNoteValues> noteValues { {
        { 24, 1 }, { 16, 1 }, { 32, 3 }, { 12, 1 },  { 8, 1 },  { 16, 3 }, { 6, 1 },  { 4, 1 },  { 8, 3 },
        { 3, 1 },  { 2, 1 },  { 4, 3 },  { 3, 2 },   { 1, 1 },  { 2, 3 },  { 3, 4 },  { 1, 2 },  { 1, 3 },
        { 3, 8 },  { 1, 4 },  { 2, 12 }, { 3, 16 },  { 1, 8 },  { 2, 24 }, { 3, 32 }, { 1, 16 }, { 2, 48 },
        { 3, 64 }, { 1, 32 }, { 1, 48 }, { 3, 128 }, { 1, 64 }, { 1, 96 },
    } };

    void storeSyncedPeriod (LfoTempoSync& tempo) noexcept { tempo.periodSeconds = computeSyncedPeriod (tempo); }
} // namespace

LfoNoteValue getLfoNoteValue (int noteIndex) noexcept
{
    if (noteIndex < 0 || noteIndex >= numLfoNoteValues)
        return { 1, 4 };

    return noteValues[(size_t) noteIndex];
}

float getBeatsPerNote (const LfoTempoSync& tempo) noexcept
{
    // 64-bit product: an absurd time signature must not overflow.
    const auto product = (int64_t) tempo.noteNumerator * (int64_t) tempo.timeSigDenominator;
    // A 3/8 note in 4/4 gives 3 * 4 / 8 = 1.5 beats, in 6/8 it gives 3 beats. The note
    // denominators come from the table or the default of 1, so none of them is zero.
    return (float) product / (float) tempo.noteDenominator;
}

float computeSyncedPeriod (const LfoTempoSync& tempo) noexcept
{
    // The tempo counts denominator notes: at 120 BPM a 1/4 note lasts 0.5 s in 4/4 but 1 s in 6/8.
    return 60.0f / (float) tempo.tempoBpm * getBeatsPerNote (tempo);
}

bool storeHostTempo (const juce::AudioPlayHead::PositionInfo& position, LfoTempoSync& tempo) noexcept
{
    auto changed = false;

    if (const auto signature = position.getTimeSignature())
    {
        const auto numerator = (int32_t) std::max (signature->numerator, 1);
        const auto denominator = (int32_t) std::max (signature->denominator, 1);

        if (numerator != tempo.timeSigNumerator)
        {
            tempo.timeSigNumerator = numerator;
            changed = true;
        }

        if (denominator != tempo.timeSigDenominator)
        {
            tempo.timeSigDenominator = denominator;
            changed = true;
        }
    }

    // std::max would let a NaN through, since comparing it with the minimum gives false, so the
    // check comes first.
    if (const auto bpm = position.getBpm(); bpm && std::isfinite (*bpm))
    {
        const auto t = std::max (*bpm, minimumTempoBpm);

        if (! approxEqual (t, tempo.tempoBpm))
        {
            tempo.tempoBpm = t;
            changed = true;
        }
    }

    return changed;
}

void prepareLfoTempo (juce::AudioPlayHead* playHead, LfoTempoSync& lfoATempo, LfoTempoSync& lfoBTempo)
{
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();

    if (! position)
        return;

    for (auto* tempo : { &lfoATempo, &lfoBTempo })
    {
        storeHostTempo (*position, *tempo);

        if (tempo->syncing)
            storeSyncedPeriod (*tempo);
    }
}

float updateLfoTempo (LfoTempoSync& tempo, juce::AudioPlayHead* playHead, bool sync, int noteIndex, float freeRateHz)
{
    // Read before the flag is overwritten. Free running leaves its own period in the record, so
    // switching sync on must recompute it even when the note value is unchanged.
    const auto syncSwitchedOn = sync && ! tempo.syncing;
    tempo.syncing = sync;

    if (tempo.syncing)
    {
        const auto note = getLfoNoteValue (noteIndex);

        if (syncSwitchedOn || note.numerator != tempo.noteNumerator || note.denominator != tempo.noteDenominator)
        {
            tempo.noteNumerator = note.numerator;
            tempo.noteDenominator = note.denominator;
            storeSyncedPeriod (tempo);
        }

        if (playHead != nullptr)
            if (const auto position = playHead->getPosition())
                if (storeHostTempo (*position, tempo))
                    storeSyncedPeriod (tempo);
    }
    else
    {
        // A rate of 4 Hz gives 0.25 s; zero, negative and NaN rates give 0, which stops the LFO.
        const auto period = freeRateHz > 0.0f ? 1.0f / freeRateHz : 0.0f;

        if (! approxEqual (period, tempo.periodSeconds))
            tempo.periodSeconds = period;
    }

    return tempo.periodSeconds > 0.0f ? 1.0f / tempo.periodSeconds : 0.0f;
}

bool captureHostPosition (juce::AudioPlayHead* playHead, juce::AudioPlayHead::PositionInfo& positionInfo)
{
    if (playHead == nullptr)
        return false;

    if (const auto position = playHead->getPosition())
        positionInfo = *position;
    else
        positionInfo = {};

    return true;
}

void detectTransportJump (const juce::AudioPlayHead::PositionInfo& positionInfo,
                          bool anyLfoSynced,
                          int numSamples,
                          int64_t& lastSyncedTimeInSamples,
                          int& lastSyncedBlockLength,
                          std::atomic<int32_t>& transportJumpCount) noexcept
{
    // Skipped blocks leave the stored time alone, so the first test after a pause compares with
    // the block before it and may count a jump.
    if (! anyLfoSynced || ! positionInfo.getIsPlaying())
        return;

    const auto time = positionInfo.getTimeInSamples();

    if (! time)
        return;

    // Wrapping difference: a host time at the ends of the 64-bit range must not overflow.
    const auto distance = (int64_t) ((uint64_t) *time - (uint64_t) lastSyncedTimeInSamples);
    // After a block of 512 samples, a block of 64 starts 512 later; the limit of 1024 accepts
    // that, where twice 64 would not.
    const auto forwardLimit = 2 * (int64_t) std::max (numSamples, lastSyncedBlockLength);
    const auto backwardLimit = 2 * (int64_t) numSamples;

    // Stored after the distance and limits are formed, as these read the previous values.
    lastSyncedTimeInSamples = *time;
    lastSyncedBlockLength = numSamples;

    if (distance > forwardLimit || distance < -backwardLimit)
        transportJumpCount.fetch_add (1, std::memory_order_relaxed);
}

} // namespace vn::Zorch2

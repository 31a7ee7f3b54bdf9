#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace vn::Zorch2
{

/** The tempo state of one LFO. While `syncing` is set, `periodSeconds` always equals
    computeSyncedPeriod() of the stored note value, tempo and time signature.
*/
struct LfoTempoSync
{
    bool syncing = false;
    int32_t noteNumerator = 1; // note length = numerator / denominator whole notes
    int32_t noteDenominator = 1;
    double tempoBpm = 10.0; // never below minimumTempoBpm
    int32_t timeSigNumerator = 1;
    int32_t timeSigDenominator = 1;
    float periodSeconds = 0.0f; // 0 means stopped
};

struct LfoNoteValue
{
    int32_t numerator;
    int32_t denominator;
};

constexpr int numLfoNoteValues = 33;
constexpr double minimumTempoBpm = 10.0;

/** The note value of a choice of the synced-period parameter; 1/4 for an index out of range. */
LfoNoteValue getLfoNoteValue (int noteIndex) noexcept;

/** The note length in beats, the beat being the time signature's denominator note. */
float getBeatsPerNote (const LfoTempoSync& tempo) noexcept;

/** The period of the stored note value at the stored tempo, in seconds. */
float computeSyncedPeriod (const LfoTempoSync& tempo) noexcept;

/** Stores the time signature and tempo that a host position carries, raised to their minimums
    (1 and 10 BPM). A tempo that is not finite counts as absent. Returns true when anything
    changed; the period is left to the caller.
*/
bool storeHostTempo (const juce::AudioPlayHead::PositionInfo& position, LfoTempoSync& tempo) noexcept;

/** For preparation: asks the play head (may be null) once for its position, stores its tempo and
    time signature into both records whether or not they sync, and brings each syncing record's
    period up to date.
*/
void prepareLfoTempo (juce::AudioPlayHead* playHead, LfoTempoSync& lfoATempo, LfoTempoSync& lfoBTempo);

/** The per-block tempo step of one LFO: follows the sync switch, the note value or free rate and,
    while syncing, the host's tempo and time signature (the play head may be null). Returns the
    LFO frequency in Hz, 0 when stopped.
*/
float updateLfoTempo (LfoTempoSync& tempo, juce::AudioPlayHead* playHead, bool sync, int noteIndex, float freeRateHz);

/** The block's host position capture. With a play head (may be null), `positionInfo` takes its
    position, or a default one when it gives none, and the result is true; without one
    `positionInfo` keeps the previous block's value and the result is false.
*/
bool captureHostPosition (juce::AudioPlayHead* playHead, juce::AudioPlayHead::PositionInfo& positionInfo);

/** Counts relocations and loop wraps of a playing transport while an LFO syncs: when the host
    time moved by more than two blocks since the last test. Seamless playback moves it by the
    previous block's length, which may be longer than this block's when the host varies its block
    size, so the forward limit is twice the longer of the two. Call it only for a block whose
    position was captured; preparation and reset set both `last` values to 0.
*/
void detectTransportJump (const juce::AudioPlayHead::PositionInfo& positionInfo,
                          bool anyLfoSynced,
                          int numSamples,
                          int64_t& lastSyncedTimeInSamples,
                          int& lastSyncedBlockLength,
                          std::atomic<int32_t>& transportJumpCount) noexcept;

} // namespace vn::Zorch2

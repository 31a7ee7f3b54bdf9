#include "LfoTestSupport.h"

#include "engine/ParameterLayout.h"

#include <gtest/gtest.h>

using namespace vn::Zorch2;
using vn::Zorch2::test::FakePlayHead;
using vn::Zorch2::test::makePlayingPosition;
using vn::Zorch2::test::makePosition;

TEST (LfoTempoSync, NoteValuesMatchTheirChoiceTexts)
{
    const auto texts = ParameterChoices::noteValues();
    ASSERT_EQ (texts.size(), numLfoNoteValues);

    for (int index = 0; index < numLfoNoteValues; ++index)
    {
        // "a/b" is a/b of a whole note, "d" dotted (x 3/2), "T" a triplet (x 2/3).
        auto text = texts[index];
        auto factor = 1.0;

        if (text.endsWith ("d"))
            factor = 1.5;
        else if (text.endsWith ("T"))
            factor = 2.0 / 3.0;

        text = text.trimCharactersAtEnd ("dT");
        const auto expected = text.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
                              / text.fromFirstOccurrenceOf ("/", false, false).getDoubleValue() * factor;

        const auto note = getLfoNoteValue (index);
        EXPECT_NEAR ((double) note.numerator / note.denominator, expected, 1.0e-12) << texts[index];
    }

    for (const int outside : { -1, 33, 40 })
    {
        EXPECT_EQ (getLfoNoteValue (outside).numerator, 1);
        EXPECT_EQ (getLfoNoteValue (outside).denominator, 4);
    }
}

TEST (LfoTempoSync, SyncedPeriods)
{
    struct Case
    {
        int noteIndex;
        double bpm;
        int sigNumerator, sigDenominator;
        float expectedSeconds;
    };

    // The beat is the time signature's denominator note.
    const Case cases[] = {
        { 19, 120.0, 4, 4, 0.5f }, // "1/4"
        { 19, 120.0, 6, 8, 1.0f },
        { 13, 120.0, 4, 4, 2.0f }, // "1/1"
        { 13, 120.0, 3, 4, 2.0f }, // the numerator takes no part
        { 18, 90.0, 4, 4, 1.0f }, // "1/4d"
        { 32, 120.0, 4, 4, 0.5f * 4.0f / 96.0f }, // "1/64T": 1/96 of a whole note
        { 40, 120.0, 4, 4, 0.5f }, // out of range: 1/4
        { 19, 5.0, 4, 4, 6.0f }, // below 10 BPM: 10 BPM
        { 19, 120.0, 0, -3, 0.125f }, // time-signature fields below 1: 1
    };

    for (const auto& c : cases)
    {
        LfoTempoSync tempo;
        FakePlayHead host;
        host.position = makePosition (c.bpm, c.sigNumerator, c.sigDenominator);

        const auto frequency = updateLfoTempo (tempo, &host, true, c.noteIndex, 7.0f);

        EXPECT_TRUE (tempo.syncing);
        EXPECT_NEAR (tempo.periodSeconds, c.expectedSeconds, 1.0e-6f) << c.noteIndex << " " << c.bpm;
        EXPECT_NEAR (frequency, 1.0f / c.expectedSeconds, 1.0e-3f);
        EXPECT_EQ (tempo.periodSeconds, computeSyncedPeriod (tempo));
    }

    // Without a play head the record's own tempo and time signature hold: 10 BPM in 1/1.
    LfoTempoSync tempo;
    updateLfoTempo (tempo, nullptr, true, 19, 0.0f);
    EXPECT_EQ (tempo.periodSeconds, 1.5f);
    EXPECT_EQ (tempo.tempoBpm, 10.0);
}

TEST (LfoTempoSync, FreeAndSyncSwitching)
{
    LfoTempoSync tempo;
    FakePlayHead host;
    host.position = makePosition (120.0, 4, 4);

    EXPECT_EQ (updateLfoTempo (tempo, &host, false, 19, 0.0f), 0.0f);
    EXPECT_EQ (tempo.periodSeconds, 0.0f);
    EXPECT_EQ (tempo.tempoBpm, 10.0); // the host's tempo is taken only while syncing

    EXPECT_FLOAT_EQ (updateLfoTempo (tempo, &host, false, 19, 4.0f), 4.0f);
    EXPECT_FLOAT_EQ (tempo.periodSeconds, 0.25f);

    EXPECT_FLOAT_EQ (updateLfoTempo (tempo, &host, true, 19, 4.0f), 2.0f);
    EXPECT_FLOAT_EQ (tempo.periodSeconds, 0.5f);

    // Back to free, then sync again with the same note: the period comes from the current tempo
    // and time signature, not from free running.
    updateLfoTempo (tempo, nullptr, false, 19, 4.0f);
    EXPECT_FLOAT_EQ (tempo.periodSeconds, 0.25f);
    EXPECT_FLOAT_EQ (updateLfoTempo (tempo, nullptr, true, 19, 4.0f), 2.0f);

    // Tempo and time-signature changes while syncing.
    host.position = makePosition (60.0, 6, 8);
    EXPECT_FLOAT_EQ (updateLfoTempo (tempo, &host, true, 19, 4.0f), 0.5f);
    EXPECT_EQ (tempo.timeSigNumerator, 6);
    EXPECT_EQ (tempo.timeSigDenominator, 8);

    // A host position without tempo or time signature keeps the stored ones.
    host.position = juce::AudioPlayHead::PositionInfo {};
    EXPECT_FLOAT_EQ (updateLfoTempo (tempo, &host, true, 16, 4.0f), 0.25f); // "1/2" at 60 BPM in x/8
}

TEST (LfoTempoSync, NonFiniteHostTempoCountsAsAbsent)
{
    for (const double bpm : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() })
    {
        LfoTempoSync tempo;
        FakePlayHead host;
        host.position = makePosition (120.0, 4, 4);
        updateLfoTempo (tempo, &host, true, 19, 0.0f);

        host.position = makePosition (bpm, 4, 4);
        EXPECT_FLOAT_EQ (updateLfoTempo (tempo, &host, true, 19, 0.0f), 2.0f) << bpm;
        EXPECT_EQ (tempo.tempoBpm, 120.0);

        LfoTempoSync a, b;
        prepareLfoTempo (&host, a, b);
        EXPECT_EQ (a.tempoBpm, 10.0);
        EXPECT_EQ (b.tempoBpm, 10.0);
    }
}

TEST (LfoTempoSync, PreparationStoresTheHostTempoInBothRecords)
{
    LfoTempoSync a, b;
    FakePlayHead host;
    host.position = makePosition (120.0, 4, 4);
    updateLfoTempo (a, &host, true, 19, 0.0f);
    updateLfoTempo (b, &host, false, 19, 3.0f);

    host.position = makePosition (60.0, 7, 8);
    prepareLfoTempo (&host, a, b);

    for (const auto* record : { &a, &b })
    {
        EXPECT_EQ (record->tempoBpm, 60.0);
        EXPECT_EQ (record->timeSigNumerator, 7);
        EXPECT_EQ (record->timeSigDenominator, 8);
    }

    EXPECT_FLOAT_EQ (a.periodSeconds, 2.0f); // syncing: the next block runs at the new tempo
    EXPECT_FLOAT_EQ (b.periodSeconds, 1.0f / 3.0f); // free: untouched

    host.position = makePosition (3.0, 0, 0);
    prepareLfoTempo (&host, a, b);
    EXPECT_EQ (a.tempoBpm, 10.0);
    EXPECT_EQ (a.timeSigNumerator, 1);
    EXPECT_EQ (a.timeSigDenominator, 1);

    // No play head, or no position: nothing changes.
    host.position.reset();
    prepareLfoTempo (&host, a, b);
    prepareLfoTempo (nullptr, a, b);
    EXPECT_EQ (a.tempoBpm, 10.0);
    EXPECT_FLOAT_EQ (a.periodSeconds, 1.5f);
}

TEST (LfoTransport, CaptureKeepsThePreviousPositionWithoutAPlayHead)
{
    juce::AudioPlayHead::PositionInfo info = makePlayingPosition (120.0, 4, 4, 8.0, 1000);

    EXPECT_FALSE (captureHostPosition (nullptr, info));
    EXPECT_EQ (info.getPpqPosition().orFallback (0.0), 8.0);

    FakePlayHead host;
    EXPECT_TRUE (captureHostPosition (&host, info)); // a play head without position: all absent
    EXPECT_FALSE (info.getPpqPosition().hasValue());
    EXPECT_FALSE (info.getIsPlaying());

    host.position = makePlayingPosition (90.0, 3, 4, 2.5, 77);
    EXPECT_TRUE (captureHostPosition (&host, info));
    EXPECT_EQ (info.getPpqPosition().orFallback (0.0), 2.5);
    EXPECT_EQ (info.getTimeInSamples().orFallback (0), 77);
}

TEST (LfoTransport, JumpsCountedWhilePlayingAndSynced)
{
    struct Case
    {
        int64_t advance;
        bool playing, synced, hasTime;
        int expectedJumps;
    };

    constexpr int n = 256;
    const Case cases[] = {
        { n, true, true, true, 0 },       { 2 * n, true, true, true, 0 },      { 2 * n + 1, true, true, true, 1 },
        { -2 * n, true, true, true, 0 },  { -2 * n - 1, true, true, true, 1 }, { 100000, false, true, true, 0 },
        { 100000, true, false, true, 0 }, { 100000, true, true, false, 0 },
    };

    for (const auto& c : cases)
    {
        std::atomic<int32_t> jumps { 0 };
        int64_t lastTime = 5000;
        int lastLength = n;

        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (c.playing);

        if (c.hasTime)
            info.setTimeInSamples (5000 + c.advance);

        detectTransportJump (info, c.synced, n, lastTime, lastLength, jumps);
        EXPECT_EQ (jumps.load(), c.expectedJumps) << c.advance;
        EXPECT_EQ (lastTime, c.playing && c.synced && c.hasTime ? 5000 + c.advance : 5000);
    }

    // After preparation the first playing block compares against time 0.
    {
        std::atomic<int32_t> jumps { 0 };
        int64_t lastTime = 0;
        int lastLength = 0;
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (true);

        for (const auto& [time, expected] : { std::pair<int64_t, int> { 512, 0 }, { 1025, 1 } })
        {
            info.setTimeInSamples (time);
            lastTime = 0;
            detectTransportJump (info, true, 256, lastTime, lastLength, jumps);
            EXPECT_EQ (jumps.load(), expected) << time;
        }
    }

    // The extremes of the host's time range do not overflow.
    std::atomic<int32_t> jumps { 0 };
    int64_t lastTime = std::numeric_limits<int64_t>::min();
    int lastLength = 0;
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (std::numeric_limits<int64_t>::max());
    detectTransportJump (info, true, n, lastTime, lastLength, jumps);
    EXPECT_EQ (jumps.load(), 0); // wraps round to -1
    EXPECT_EQ (lastTime, std::numeric_limits<int64_t>::max());
}

TEST (LfoTransport, SeamlessPlaybackWithVaryingBlockSizesIsNoJump)
{
    std::atomic<int32_t> jumps { 0 };
    int64_t lastTime = 0;
    int lastLength = 0;
    int64_t time = 0;

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);

    // A long block followed by a short one advances the time by the long one's length.
    for (const int n : { 2048, 5, 1, 4096, 17, 512, 1, 1, 3000 })
    {
        info.setTimeInSamples (time);
        detectTransportJump (info, true, n, lastTime, lastLength, jumps);
        time += n;
    }

    EXPECT_EQ (jumps.load(), 0);

    // After a short block, a relocation just beyond two long blocks still counts.
    info.setTimeInSamples (time + 2 * 3000 + 1);
    detectTransportJump (info, true, 1, lastTime, lastLength, jumps);
    EXPECT_EQ (jumps.load(), 1);
}

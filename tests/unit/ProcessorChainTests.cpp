/*
 * Runs the complete processor through a harness and checks what a host would notice: reported
 * latency, alignment of the dry and wet paths, gains, limiting, independence from block sizes and
 * counting of transport jumps. A test usually sets parameters, prepares, lets the start-up ramps
 * settle and then compares the output of further blocks. Parameters set before the preparation are
 * in force from the start, while those set after it are picked up by the next block, and several
 * tests depend on that difference. One table of oversampling choices and their latencies serves
 * all the latency tests.
 */
#include "ProcessorHarness.h"

#include "engine/dsp/SampleSafety.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

using vn::test::ProcessorHarness;

namespace
{
// A value of the oversampling parameter with the latency it must lead to: choice 1 gives 2 + 3 = 5
// samples, choices 2 and 3 give 2 + 5 = 7, and off leaves the 2.
struct OversamplingCase
{
    int choice;
    int reportedLatency; // compressor section's 2 samples plus the oversampler's whole samples
};

// Index 5 is one of the empty padding entries, which means "off".
const OversamplingCase oversamplingCases[] = { { 0, 2 }, { 1, 5 }, { 2, 7 }, { 3, 7 }, { 5, 2 } };

// Compares magnitudes, so a negative peak counts too. Among equal peaks the first wins, and an
// empty vector gives 0.
int peakIndex (const std::vector<float>& samples)
{
    return (int) std::distance (samples.begin(),
                                std::max_element (samples.begin(), samples.end(),
                                                  [] (float a, float b) { return std::abs (a) < std::abs (b); }));
}

/** The first moment of an impulse response over its sum: the delay at DC. */
double centroid (const std::vector<float>& response)
{
    double sum = 0.0, moment = 0.0;
    for (size_t i = 0; i < response.size(); ++i)
    {
        sum += response[i];
        moment += response[i] * (double) i;
    }
    // The response must not sum to zero. For { 0, 0.5, 0.5 } the moment is 0.5 + 1.0 = 1.5 and the
    // sum 1, so the delay is 1.5 samples.
    return moment / sum;
}

// A transport under the test's control. The position is public so that a test can also stop it or
// leave its time out, which moveTo cannot do.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void moveTo (juce::int64 time)
    {
        info.setTimeInSamples (time);
        info.setIsPlaying (true);
    }

    PositionInfo info;
};
} // namespace

TEST (EngineLatency, ReportedFromPreparationForTheRestoredChoice)
{
    for (const auto& c : oversamplingCases)
    {
        ProcessorHarness harness;
        // Set before the preparation, and no block follows: the latency has to be right before any
        // audio has run.
        harness.set ("oversampling", (float) c.choice);
        harness.prepare (512);

        EXPECT_EQ (harness.processor.getLatencySamples(), c.reportedLatency) << "choice " << c.choice;
        EXPECT_FLOAT_EQ (harness.processor.getChainLatency(), (float) c.reportedLatency);
        EXPECT_EQ (harness.processor.dryDelay.getDelay(), c.reportedLatency);
    }
}

// In the block where the oversampling changes, the wet path runs through the new oversampler:
// the dry path is delayed by the new latency from that block's first sample, and the host reads
// that latency after it. A steady sine on the dry path alone comes out as the sine delayed by the
// latency in force, in every sample, the block of the change included.
TEST (EngineLatency, TheDryPathAndTheReportFollowTheOversamplerInTheBlockOfTheChange)
{
    constexpr int blockSize = 256, blocksBefore = 8;
    // Eight blocks of history and one for the change, 2304 samples in all.
    const auto input = vn::test::sine ((blocksBefore + 1) * blockSize, 0.01);

    for (const auto& c : oversamplingCases)
    {
        ProcessorHarness harness;
        harness.set ("wetEnabled", 0.0f);
        harness.prepare (blockSize);
        // A fresh processor starts with oversampling off, so each nonzero choice in the table
        // below is a real change.
        ASSERT_EQ (harness.processor.getLatencySamples(), 2);

        const auto changeStart = input.begin() + blocksBefore * blockSize;
        harness.processMono ({ input.begin(), changeStart }, blockSize);

        // Set between two calls, so the block processed next is the first that can see the new
        // choice.
        harness.set ("oversampling", (float) c.choice);
        const auto changeBlock = harness.processMono ({ changeStart, input.end() }, blockSize);
        EXPECT_EQ (harness.processor.getLatencySamples(), c.reportedLatency) << "choice " << c.choice;

        // The first samples of the block expect input from before it: with latency 7, sample 0
        // must equal the input 7 samples before changeStart. A delay that switched late or
        // restarted from silence would fail right there.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (changeBlock[(size_t) i], *(changeStart + i - c.reportedLatency), 1.0e-6f)
                << "choice " << c.choice << ", sample " << i << " of the block of the change";
    }
}

TEST (EngineLatency, DryAndWetPathsArriveAtTheReportedLatency)
{
    constexpr int length = 4096;

    for (const auto& c : oversamplingCases)
    {
        for (const auto* path : { "wet", "dry" })
        {
            ProcessorHarness harness;
            harness.set ("oversampling", (float) c.choice);
            // Switches off the path that is not being measured, so the response belongs to one
            // path alone.
            harness.set (juce::String (path) == "wet" ? "dryEnabled" : "wetEnabled", 0.0f);
            harness.prepare (512);
            harness.settle();

            const auto response = harness.processMono (vn::test::impulse (length), 512);
            const auto latency = harness.processor.getLatencySamples();
            ASSERT_EQ (latency, c.reportedLatency);

            // With oversampling off, the wet path also delays by whole samples only, so it can be
            // held to the same exact check as the dry one.
            if (juce::String (path) == "dry" || c.choice == 0 || c.choice == 5)
            {
                // Whole-sample paths: the impulse itself, unchanged, at the latency.
                EXPECT_EQ (peakIndex (response), latency) << path << " choice " << c.choice;
                EXPECT_FLOAT_EQ (response[(size_t) latency], 1.0f);
            }
            else
            {
                // The oversampler's filters spread the impulse; its delay at low
                // frequencies is the whole-sample latency.
                EXPECT_NEAR (centroid (response), latency, 0.01) << "choice " << c.choice;
            }
        }
    }
}

TEST (EngineChain, MonoInputGivesDualMonoDry)
{
    ProcessorHarness harness;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be in place before the preparation, which sets the chain up for it.
    ASSERT_TRUE (harness.processor.setBusesLayout (layout));
    harness.set ("wetEnabled", 0.0f);
    harness.prepare (64);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.05 * (block * 64 + i)));
            buffer.setSample (1, i, 123.0f); // whatever the host left there
        }

        harness.processBlock (buffer);

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    }

    // Two silent channels would be equal as well; this makes sure there was a signal to compare.
    EXPECT_NE (buffer.getSample (0, 10), 0.0f);
}

TEST (EngineChain, SafetyPassRemovesNonFiniteSamplesAndLimits)
{
    using limits = std::numeric_limits<float>;
    // The table brackets this limit: 1.0e6 passes the input safety unchanged, while 2.0e6 is
    // brought down to it.
    const auto limit = vn::Zorch2::inputLimit;

    // Each sample, what the output and the input safety make of it (to the bit: -0 stays -0).
    // Enough of them that vector loops run as well as their scalar ends.
    const struct
    {
        // The two passes differ: output safety clamps to 4 in either direction, while input safety
        // lets ordinary overs such as -5 through. Both turn NaN and infinities into 0 instead of
        // clamping them.
        float sample, output, input;
    } cases[] = {
        { limits::quiet_NaN(), 0.0f, 0.0f },
        { limits::infinity(), 0.0f, 0.0f },
        { -limits::infinity(), 0.0f, 0.0f },
        { -5.0f, -4.0f, -5.0f },
        { 4.0001f, 4.0f, 4.0001f },
        { 3.9f, 3.9f, 3.9f },
        { -4.0f, -4.0f, -4.0f },
        { -0.0f, -0.0f, -0.0f },
        { 0.0f, 0.0f, 0.0f },
        { limits::max(), 4.0f, limit },
        { -limits::max(), -4.0f, -limit },
        { -limits::denorm_min(), -limits::denorm_min(), -limits::denorm_min() },
        { 2.0e6f, 4.0f, limit },
        { -limits::signaling_NaN(), 0.0f, 0.0f },
        { 1.0e6f, 4.0f, 1.0e6f },
        { -0.5f, -0.5f, -0.5f },
        { 7.0e5f, 4.0f, 7.0e5f },
    };
    // There are 17 cases, one more than a multiple of 4, 8 or 16, so a vector loop of any of these
    // widths leaves a sample to its scalar end.
    constexpr auto numCases = (int) std::size (cases);

    std::vector<float> output, first, second, firstCopy (numCases), secondCopy (numCases);
    for (const auto& c : cases)
        output.push_back (c.sample);
    first = second = output;

    vn::Zorch2::makeOutputSafe (output.data(), numCases);
    // Cleans both channels in place and writes the same result to the copies, which is why all
    // four are checked against one column.
    vn::Zorch2::makeInputSafe (first.data(), second.data(), firstCopy.data(), secondCopy.data(), numCases);

    // Compares patterns because == takes -0 for 0 and never finds a NaN equal to itself.
    const auto bits = [] (float x) {
        std::uint32_t pattern = 0;
        std::memcpy (&pattern, &x, sizeof (pattern));
        return pattern;
    };

    for (int i = 0; i < numCases; ++i)
    {
        const auto& c = cases[(size_t) i];
        EXPECT_EQ (bits (output[(size_t) i]), bits (c.output)) << i;

        for (const auto& channel : { first, second, firstCopy, secondCopy })
            EXPECT_EQ (bits (channel[(size_t) i]), bits (c.input)) << i;
    }

    // Through the chain: a loud dry signal leaves at the limit.
    ProcessorHarness harness;
    // 18 dB is a gain of about 7.94, so the dry input of 10 would reach about 79 without the
    // limit.
    harness.set ("dry", 18.0f);
    harness.prepare (16);

    auto left = std::vector<float> (16, 10.0f), right = std::vector<float> (16, -10.0f);
    harness.process (left, right, 16);
    // The last sample of the block lies well past the two samples of latency, so the signal has
    // arrived.
    EXPECT_EQ (left[15], 4.0f);
    EXPECT_EQ (right[15], -4.0f);
}

TEST (EngineChain, ANonFiniteInputSampleCountsAsSilenceAndPoisonsNoState)
{
    // Each run builds its own harness, so two outputs can differ only through the bad sample.
    const auto run = [] (float badSample) {
        ProcessorHarness harness;
        // Oversampling, drive, crush and downsampling are all in use, so the sample passes through
        // stages that could carry it on to later ones.
        harness.set ("oversampling", 1.0f);
        harness.set ("drive", 60.0f);
        harness.set ("driveCharacter", 40.0f);
        harness.set ("crush", 30.0f);
        harness.set ("downsamp", 20.0f);
        harness.prepare (128);
        harness.settle();

        auto input = vn::test::sine (1024, 0.01);
        // Sample 100 falls in the first of eight blocks; anything it left behind in a filter would
        // show in the seven that follow.
        input[100] = badSample;
        return harness.processMono (input, 128);
    };

    const auto reference = run (0.0f);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        const auto output = run (bad);
        // Exact equality over the whole output. A NaN that got through would fail here too, since
        // it equals nothing.
        ASSERT_EQ (output, reference);
    }

    // Guards against a reference that is silent, which would make the comparisons above pass for
    // nothing.
    EXPECT_GT (std::abs (reference.back()) + std::abs (reference[1000]), 0.0f);
}

TEST (EngineChain, EmptyBlocksOnlyUpdateTheLatency)
{
    ProcessorHarness harness;
    harness.prepare (64);
    harness.set ("oversampling", 2.0f);
    harness.settle (64, 64); // sees the change

    // Two channels without a single sample, as some hosts send to pass on parameter changes.
    juce::AudioBuffer<float> empty (2, 0);
    harness.processBlock (empty);
    EXPECT_EQ (harness.processor.getLatencySamples(), 7);

    // Nothing else happened: the next block still runs on seamlessly from the last one.
    auto left = std::vector<float> (64, 0.25f), right = left;
    harness.process (left, right, 64);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return std::isfinite (x); }));
}

TEST (EngineChain, OversamplersStartAfreshOnlyForABlockLongerThanAllBefore)
{
    // A settled chain gives the same output however the signal is cut into blocks, unless an
    // oversampler is started afresh in between. Only a block longer than every block since
    // preparation may do that, and the chain is silent until the first one here.
    const auto run = [] (int preparedMaximum, int choice, std::vector<int> blockLengths) {
        // Every run starts from a new chain, so the cutting into blocks and the prepared maximum
        // are the only differences.
        ProcessorHarness harness;
        harness.set ("oversampling", (float) choice);
        harness.set ("drive", 50.0f);
        harness.prepare (preparedMaximum);
        // Settles in blocks of 256, shorter than the first block of each list below, so the growth
        // to a longer block happens inside the measured part.
        harness.settle (1024, 256);

        auto left = vn::test::sine (1500, 0.003), right = left;
        size_t start = 0;

        for (const auto length : blockLengths)
        {
            // The buffer refers to the vectors' own samples, so each block is processed in place
            // and left ends up holding the whole output. The lengths must not add up to more than
            // 1500.
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> block (channels, 2, length);
            harness.processBlock (block);
            start += (size_t) length;
        }

        return left;
    };

    for (const auto choice : { 0, 1, 2, 3 })
    {
        // The whole signal in one block, within the prepared maximum, is the yardstick for the
        // other cuts.
        const auto reference = run (1500, choice, { 1500 });
        EXPECT_EQ (run (512, choice, { 512, 256, 512, 220 }), reference) << "choice " << choice;
        // The first 600 exceeds the prepared 512 and may restart the oversampler, which is
        // harmless while the chain is silent. The second 600 is no longer than the first; a
        // restart there would break into the sine and change the output.
        EXPECT_EQ (run (512, choice, { 600, 300, 600 }), reference) << "longer than prepared, choice " << choice;
    }
}

TEST (EngineChain, OversamplingChangesAreSeenInTheSameBlock)
{
    // x2 -> off -> x2 again: the x2 oversampler starts again from silence, so its output
    // equals that of a freshly chosen one.
    ProcessorHarness a, b;
    for (auto* harness : { &a, &b })
    {
        harness->prepare (256);
        harness->settle (1024, 256);
    }

    a.set ("oversampling", 1.0f);
    a.processMono (vn::test::sine (256, 0.01), 256);
    a.set ("oversampling", 0.0f);
    a.processMono (vn::test::sine (256, 0.01), 256);
    // The second harness plays the same two blocks without oversampling, so the rest of both
    // chains has run equally far when they meet.
    b.processMono (vn::test::sine (256, 0.01), 256);
    b.processMono (vn::test::sine (256, 0.01), 256);

    a.set ("oversampling", 1.0f);
    b.set ("oversampling", 1.0f);
    const auto input = vn::test::sine (256, 0.02);
    // Any trace of the sine left in the first harness's oversampler from its earlier use would
    // make the two differ.
    EXPECT_EQ (a.processMono (input, 256), b.processMono (input, 256));
}

TEST (EngineChain, DryAndWetGainsFollowTheirLevels)
{
    struct Case
    {
        // In decibels. A level of -6 gives 10^(-6 / 20) = 0.501187, but the lowest, -48, means
        // silence and not 0.00398; -47.9 is already an ordinary level again.
        float level;
        bool enabled;
        float gain;
    };

    for (const auto& c :
         { Case { -48.0f, true, 0.0f }, Case { -47.9f, true, 0.0040271f }, Case { -6.0f, true, 0.501187f },
           Case { 18.0f, true, 7.943282f }, Case { 0.0f, false, 0.0f } })
    {
        ProcessorHarness harness;
        harness.set ("dry", c.level);
        harness.set ("dryEnabled", c.enabled ? 1.0f : 0.0f);
        harness.set ("wet", c.level);
        harness.set ("wetEnabled", c.enabled ? 1.0f : 0.0f);
        harness.prepare (64, 44100.0);

        // Read straight after the preparation: the gains have to start at their levels instead of
        // ramping up to them in the first block.
        EXPECT_NEAR (harness.processor.dryGain.getCurrentValue(), c.gain, 1.0e-5f) << c.level;
        EXPECT_NEAR (harness.processor.wetGain.getCurrentValue(), c.gain, 1.0e-5f) << c.level;
        EXPECT_FALSE (harness.processor.dryGain.isSmoothing());
    }

    // Switching the dry path off fades it over 10 ms (441 samples at 44.1 kHz).
    ProcessorHarness harness;
    harness.set ("wetEnabled", 0.0f);
    harness.prepare (64, 44100.0);
    // Changed after the preparation, unlike in the cases above, so it has to fade.
    harness.set ("dryEnabled", 0.0f);

    const auto output = harness.processMono (std::vector<float> (1024, 1.0f), 64);
    // Sample 200 is a little before the middle of the fade, so a gain that jumps or never moves is
    // caught by one of the two bounds.
    EXPECT_GT (output[200], 0.1f);
    EXPECT_LT (output[200], 0.9f);
    // The fade's 441 samples plus the 2 by which the chain delays the signal.
    EXPECT_EQ (output[441 + 2], 0.0f);
}

TEST (EngineChain, JitterRepeatsAfterEveryPreparation)
{
    ProcessorHarness harness;
    harness.set ("downsamp", 70.0f);
    harness.set ("downsampJitter", 100.0f);
    harness.set ("downsampJitterDualMode", 1.0f);

    const auto input = vn::test::sine (4096, 0.013);

    harness.prepare (256);
    // Gets the start-up ramps out of the way first; otherwise they would be in the first measured
    // run but not in the second.
    harness.settle(); // the drive's start-up ramps
    harness.prepare (256);
    const auto first = harness.processMono (input, 256);
    // Preparing again has to take the jitter back to its beginning; merely playing on would give
    // other values.
    harness.prepare (256);
    const auto second = harness.processMono (input, 256);
    EXPECT_EQ (first, second);

    // Without jitter the output must differ, or the equality above would hold even if jitter did
    // nothing.
    harness.set ("downsampJitter", 0.0f);
    harness.prepare (256);
    EXPECT_NE (harness.processMono (input, 256), first) << "the jitter is heard";
}

TEST (EngineTransport, JumpsCountOnlyRelocationsOfASyncedPlayingTransport)
{
    struct Step
    {
        juce::int64 time;
        int blockLength;
        // The total since the preparation, not the jumps of this step: after the relocation to
        // 10000 it is 1, and after going back to 300 it is 2.
        int expectedCount;
    };

    struct Case
    {
        const char* name;
        bool synced;
        std::vector<Step> steps;
    };

    // Small deviations are tolerated. After 256 samples from 0 the host should be at 256; being at
    // 512 is off by one block and does not count. After 64 samples from 1088 it should be at 1152;
    // being at 1300 is off by 148, more than two blocks, and counts.
    const Case cases[] = {
        { "seamless", true, { { 0, 256, 0 }, { 256, 256, 0 }, { 512, 256, 0 } } },
        { "relocation forwards and back",
          true,
          { { 0, 256, 0 }, { 256, 256, 0 }, { 10000, 256, 1 }, { 300, 256, 2 } } },
        { "an advance of exactly twice the block", true, { { 0, 256, 0 }, { 512, 256, 0 } } },
        { "a short block after a long one", true, { { 0, 1024, 0 }, { 1024, 64, 0 }, { 1088, 64, 0 } } },
        { "a long block after a short one", true, { { 0, 64, 0 }, { 64, 1024, 0 }, { 1088, 64, 0 } } },
        { "a jump after a short block", true, { { 0, 64, 0 }, { 64, 1024, 0 }, { 1088, 64, 0 }, { 1300, 64, 1 } } },
        { "free LFOs", false, { { 0, 256, 0 }, { 10000, 256, 0 }, { 0, 256, 0 } } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        TestPlayHead playHead;
        // The processor keeps only the pointer, so the play head must stay alive for as long as
        // blocks are processed.
        harness.processor.setPlayHead (&playHead);
        // One synced LFO is enough for jumps to count; the other transport test syncs a different
        // one.
        harness.set ("lfo1SyncOrFree", c.synced ? 1.0f : 0.0f);
        // 1024 is the longest block in the table, so no step exceeds the prepared maximum.
        harness.prepare (1024);

        for (const auto& step : c.steps)
        {
            // Moved before the block, because the processor asks for the position while it
            // processes.
            playHead.moveTo (step.time);
            juce::AudioBuffer<float> buffer (2, step.blockLength);
            buffer.clear();
            harness.processBlock (buffer);
            EXPECT_EQ (harness.processor.transportJumpCount.load(), step.expectedCount)
                << c.name << " at " << step.time;
        }
    }
}

TEST (EngineTransport, StoppedTransportAndMissingTimeCountNothing)
{
    ProcessorHarness harness;
    TestPlayHead playHead;
    harness.processor.setPlayHead (&playHead);
    harness.set ("lfo0SyncOrFree", 1.0f);
    harness.prepare (256);

    playHead.info.setIsPlaying (false);
    // Far from 0, so it would count as a jump if the transport were playing.
    playHead.info.setTimeInSamples (100000);
    harness.settle (256, 256);

    // A fresh position holds no time at all; playing without a time gives nothing to compare.
    playHead.info = {};
    playHead.info.setIsPlaying (true);
    harness.settle (256, 256);
    EXPECT_EQ (harness.processor.transportJumpCount.load(), 0);

    // The first tested block since preparation compares with time 0.
    playHead.moveTo (100000);
    // Counting here also shows that the stopped transport's 100000 was not remembered: compared
    // with that, the same time would be no jump.
    harness.settle (256, 256);
    EXPECT_EQ (harness.processor.transportJumpCount.load(), 1);
}

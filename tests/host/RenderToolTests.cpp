// The command-line render host that the README's demo uses.

#include "ChildProcessRun.h"
#include "JuceAssertions.h"
#include "TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace vn::test;

namespace
{
/** Ten times the tool's longest run seen under full load (1.6 s, the sanitizer build with stress-ng
    on every core), rounded up.
*/
constexpr std::chrono::milliseconds renderDeadline { 20000 };

/** The tool's exit code; -1 when it did not start or end. */
int runRenderTool (juce::StringArray arguments, juce::String* output = nullptr)
{
    // The inserts at 0, 1 and 2 put the tool's own path and the plug-in ahead of what the caller
    // passed: { "--out", x } becomes tool, "--plugin", plug-in path, "--out", x.
    arguments.insert (0, ZORCH2_RENDER_TOOL);
    arguments.insert (1, "--plugin");
    arguments.insert (2, ZORCH2_VST3_PATH);

    const auto run = runChildProcess (arguments, renderDeadline);
    passOnJuceAssertions (run.output);
    if (output != nullptr)
        *output = run.output;

    return run.ended ? run.exitCode : -1;
}

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // release() gives up the stream: the reader owns it from then on, and the `true` has it
    // deleted when the data cannot be opened as WAV, in which case the result is null.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (RenderTool, RendersTheTestSignalWithPresetAndParameters)
{
    const ScopedTempFolder folder;
    const auto preset = folder / "Test.vnpreset";
    preset.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<Zorch2 version="1.0.1"><PARAMS><PARAM id="drive" value="60.0"/></PARAMS></Zorch2>)");

    const auto out = folder / "out.wav";
    juce::String log;
    ASSERT_EQ (runRenderTool ({ "--out", out.getFullPathName(), "--preset", preset.getFullPathName(), "--set",
                                "crush=30", "--set", "oversampling=x2", "--rate", "44100" },
                              &log),
               0)
        << log;

    const auto reader = readWav (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // 176400 samples: without "--in" the tool renders four seconds, counted at the rate asked for
    // with "--rate".
    EXPECT_EQ (reader->lengthInSamples, 4 * 44100);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // A level above 0.01 (-40 dB re full scale) in the first channel shows that the render is not
    // silent; it does not measure what the preset or the parameters did to the sound.
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f);
}

TEST (RenderTool, RemovesThePluginsLatencyAndKeepsPeaksBeyondFullScale)
{
    const ScopedTempFolder folder;
    const auto in = folder / "impulse.wav", out = folder / "out.wav";

    {
        juce::AudioBuffer<float> impulse (2, 4800);
        impulse.clear();
        impulse.setSample (0, 100, 2.5f); // a measurement must not clip what lies above full scale
        impulse.setSample (1, 100, 2.5f);

        juce::WavAudioFormat wav;
        // 32 bits makes JUCE write floating-point samples, which hold 2.5 as it is. The writer
        // goes at the end of this block, which completes and closes the file before the tool opens
        // it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (in.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }

    // The dry path alone: delayed by exactly the latency, which the tool takes out again.
    ASSERT_EQ (runRenderTool ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--set", "wetEnabled=Off",
                                "--set", "dry=0", "--set", "oversampling=x8" }),
               0);

    const auto reader = readWav (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        // The index of the largest signed sample, hence the positive impulse. With a latency of 50
        // samples left in, it would be 150 instead of 100.
        const auto peak = std::max_element (samples, samples + audio.getNumSamples()) - samples;
        EXPECT_EQ (peak, 100) << channel;
        // The tolerance is a few float steps at 2.5, so the dry path at 0 has to pass the sample
        // at unity gain.
        EXPECT_NEAR (samples[100], 2.5f, 1.0e-6f);
    }
}

TEST (RenderTool, RefusesWhatItCannotDo)
{
    const ScopedTempFolder folder;
    const auto out = (folder / "out.wav").getFullPathName();

    EXPECT_NE (runRenderTool ({ "--out", out, "--set", "noSuchParameter=1" }), 0);
    EXPECT_NE (runRenderTool ({ "--out", out, "--preset", (folder / "missing.vnpreset").getFullPathName() }), 0);
    EXPECT_NE (runRenderTool ({ "--out", out, "--in", (folder / "missing.wav").getFullPathName() }), 0);
    EXPECT_NE (runRenderTool ({ "--out", out, "--block", "0" }), 0);
    // The four runs share this path in a fresh folder, so one check at the end covers them all: a
    // refused run must leave no output file behind.
    EXPECT_FALSE (juce::File (out).exists());
}

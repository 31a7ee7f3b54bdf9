#include "engine/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
void set (vn::Zorch2::PluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

enum Setup
{
    everyStageSteady,
    everyStageModulated,
    /** Crush and downsampling with LFO A on both, no drive, filter, compressor or oversampling,
        as a typical bit crusher is set up.
    */
    crusherLike
};

void setUp (vn::Zorch2::PluginAudioProcessor& processor, int oversampling, Setup setup)
{
    set (processor, "oversampling", (float) oversampling);
    set (processor, "crush", 40.0f);
    set (processor, "crushDitherAmount", 50.0f);
    set (processor, "crushDitherDualMode", 1.0f);
    set (processor, "downsamp", 30.0f);
    set (processor, "downsampJitter", 50.0f);
    set (processor, "downsampJitterDualMode", 1.0f);
    set (processor, "lfo0FreeRate", 2.0f);
    set (processor, "lfo1FreeRate", 0.3f);

    if (setup == crusherLike)
    {
        set (processor, "drive", 0.0f);
        set (processor, "filterEnabled", 0.0f);
        set (processor, "compEnabled", 0.0f);

        for (const auto* depth : { "crushModDepth", "downsampModDepth" })
            set (processor, depth, 50.0f);

        return;
    }

    set (processor, "drive", 70.0f);
    set (processor, "driveCharacter", 60.0f);
    set (processor, "filterEnabled", 1.0f);
    set (processor, "compEnabled", 1.0f);
    set (processor, "compAmount", 50.0f);
    set (processor, "crushModSource", 1.0f);

    for (const auto* depth : { "driveModDepth", "crushModDepth", "downsampModDepth", "filterFreqModDepth" })
        set (processor, depth, setup == everyStageModulated ? 50.0f : 0.0f);
}

/** One second of stereo through the whole chain in host blocks of a fixed size. Arguments: the
    oversampling choice (0 off, 1 x2, 2 x4, 3 x8), the setup (0 every stage on and steady,
    1 the same with both LFOs modulating drive, crush, downsampling and the filter's cutoff,
    2 crusher-like), the host block size and the sample rate. Time per iteration is the cost of
    one second of audio, so blocks sizes and rates compare directly.
*/
void fullChain (benchmark::State& state)
{
    vn::Zorch2::PluginAudioProcessor processor;
    const auto oversampling = (int) state.range (0);
    const auto setup = (Setup) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto sampleRate = (double) state.range (3);

    setUp (processor, oversampling, setup);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto numSamples = (int) sampleRate;
    juce::AudioBuffer<float> input (2, numSamples), work (2, numSamples);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (channel, i, 0.5f * std::sin (0.01f * (float) i) + 0.1f * (random.nextFloat() - 0.5f));

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf (input, true);
        state.ResumeTiming();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, numSamples - start);
            float* channels[] = { work.getWritePointer (0, start), work.getWritePointer (1, start) };
            juce::AudioBuffer<float> block (channels, 2, length);
            processor.processBlock (block, midi);
        }

        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    // Seconds of audio rendered per second of processing time: the real-time factor.
    state.counters["xRealtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    const char* choices[] = { "off", "x2", "x4", "x8" };
    const char* setups[] = { "steady", "modulated", "crusher-like" };
    state.SetLabel (std::string ("oversampling ") + choices[oversampling] + ", " + setups[setup] + ", "
                    + std::to_string (blockSize) + " samples at " + std::to_string ((int) sampleRate) + " Hz");
}
} // namespace

// Every oversampling choice and setup at 48 kHz in blocks of 512; block sizes from low-latency
// hosts to long offline blocks; the usual sample rates.
BENCHMARK (fullChain)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { everyStageSteady, everyStageModulated }, { 512 }, { 48000 } })
    ->Args ({ 0, crusherLike, 512, 48000 })
    ->ArgsProduct ({ { 0, 2, 3 }, { everyStageSteady, everyStageModulated }, { 16, 64, 2048 }, { 48000 } })
    ->ArgsProduct ({ { 0 }, { crusherLike }, { 16, 64, 2048 }, { 48000 } })
    ->ArgsProduct ({ { 0, 2 }, { everyStageSteady, everyStageModulated }, { 512 }, { 44100, 96000, 192000 } })
    ->ArgNames ({ "oversampling", "setup", "block", "rate" })
    ->Unit (benchmark::kMillisecond);

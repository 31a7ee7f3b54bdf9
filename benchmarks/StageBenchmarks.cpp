/*
 * Google Benchmark cases that time the DSP stages separately, then the processor's construction,
 * preparation, saving and loading. A stage case prepares its object once, outside the timed loop,
 * so whatever state the stage keeps carries over from one iteration to the next. Drive, crush,
 * downsampling, filter and compressor work in place on a buffer that is refilled from a fixed
 * input while the timer is paused; the oversampler and the LFO pair skip that refill. forEachBlock
 * cuts the second into host blocks, and reportRealtime turns the time per iteration into a
 * real-time factor. The registrations at the end choose the arguments that each function reads
 * through state.range.
 */
#include "engine/PluginAudioProcessor.h"
#include "engine/dsp/Compressor.h"
#include "engine/dsp/CrushEngine.h"
#include "engine/dsp/FilterSlot.h"
#include "engine/dsp/LfoSmoothing.h"
#include "engine/dsp/LfoTempoSync.h"
#include "engine/dsp/StereoComplexLFO.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <utility>

// Each stage of the chain on its own, one second of 48 kHz stereo in host blocks of 512
// samples, with the settings of the full-chain benchmark; and the processor's life cycle.

namespace
{
constexpr double sampleRate = 48000.0;
// One second is no whole number of blocks: 93 blocks of 512 make 47616 samples, so the last block
// has 384.
constexpr int blockSize = 512;
constexpr int numSamples = (int) sampleRate;

// Holds only for a loop whose iteration renders exactly one second of audio.
void reportRealtime (benchmark::State& state)
{
    // The library multiplies the 1.0 by the number of iterations and divides by the measured time:
    // at 5 ms per iteration the counter reads 200.
    state.counters["xRealtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
}

/** Program material: a low tone with some noise, a little different on each channel. */
juce::AudioBuffer<float> makeInput (int length)
{
    juce::AudioBuffer<float> input (2, length);
    // The fixed seed gives the same noise on each call, so runs and arguments are compared on the
    // same material.
    juce::Random random (7);

    // The channels are filled one after the other from one generator, so their noise differs as
    // well as their tone. The peak stays within 0.55: 0.5 from the sine and 0.05 from the noise.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            input.setSample (channel, i,
                             0.5f * std::sin ((0.01f + 0.003f * (float) channel) * (float) i)
                                 + 0.1f * (random.nextFloat() - 0.5f));

    return input;
}

/** What an LFO at 2 Hz gives after its depth of 50 %: values 0..0.5, the channels apart. */
juce::AudioBuffer<float> makeModulation()
{
    juce::AudioBuffer<float> modulation (2, numSamples);

    // The channel number is added to the phase in radians, which puts the second channel 1 radian
    // ahead. Two whole periods fit in the second, so the curve joins up when the next iteration
    // starts again at sample 0.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            modulation.setSample (
                channel, i,
                0.25f + 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 2.0 * i / sampleRate + channel));

    return modulation;
}

/** Calls process (start, length) for each host block of one second. */
template <typename Process>
void forEachBlock (Process&& process)
{
    // jmin shortens the last block to what is left, so the callback has to use the length it is
    // given rather than blockSize.
    for (int start = 0; start < numSamples; start += blockSize)
        process (start, juce::jmin (blockSize, numSamples - start));
}

// Takes fractions where the processor's parameters take percentages: a drive of 70 is 0.7 here. It
// sets the fields of all three engine stages, although each benchmark then runs one of them.
// Without modulation the LFO signal is still passed in, with a depth of 0.
void setEngineSettings (vn::Zorch2::CrushEngine& engine, bool modulated)
{
    const auto depth = modulated ? 0.5f : 0.0f;
    engine.drive = 0.7f;
    engine.driveCharacter = 0.6f;
    engine.driveModDepth = depth;
    engine.crush = 0.4f;
    engine.crushModDepth = depth;
    engine.ditherAmount = 0.5f;
    engine.ditherShared = false;
    engine.downsamp = 0.3f;
    engine.downsampModDepth = depth;
    engine.jitter = 0.5f;
    engine.jitterShared = false;
}

//==============================================================================
/** The drive on the (oversampled) block. Arguments: oversampling choice, modulated. */
void drive (benchmark::State& state)
{
    // The choice is a power of two: 0 gives a factor of 1, and 3 gives 8.
    const auto factor = 1 << state.range (0);
    vn::Zorch2::CrushEngine engine;
    engine.prepare (sampleRate, blockSize, 0);
    setEngineSettings (engine, state.range (1) != 0);

    // A second of oversampled audio, as the upsampler would hand it over block by block.
    const auto input = makeInput (numSamples * factor);
    // The modulation stays at the host's rate while the audio has factor times as many samples, so
    // the two need different offsets below.
    const auto modulation = makeModulation();
    auto audio = input;

    for (auto _ : state)
    {
        // The stage overwrites its buffer, so without a fresh copy each iteration would process
        // the output of the one before. The pause keeps the copying out of the result.
        state.PauseTiming();
        audio.makeCopyOf (input, true);
        state.ResumeTiming();

        forEachBlock ([&] (int start, int length) {
            // A view into the long buffer, not a copy. With a factor of 4, the block at host
            // sample 512 covers audio samples 2048 to 4095, while its LFO pointers start at 512.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start * factor, length * factor);
            const float* lfo[] = { modulation.getReadPointer (0, start), modulation.getReadPointer (1, start) };
            // Comes before the stage's own call for each block and takes the length in host
            // samples, not the oversampled one.
            engine.prepareBlock (length);
            engine.processDrive (block, lfo, factor);
        });

        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportRealtime (state);
}

/** Up- and downsampling alone, for the three factors. */
void oversampler (benchmark::State& state)
{
    vn::Zorch2::Oversampler oversampler ((int) state.range (0));
    oversampler.initProcessing (blockSize);
    // Not refilled between iterations: later ones work on what the earlier ones left in it.
    auto audio = makeInput (numSamples);

    for (auto _ : state)
    {
        forEachBlock ([&] (int start, int length) {
            juce::dsp::AudioBlock<float> block (audio.getArrayOfWritePointers(), 2, (size_t) start, (size_t) length);
            auto upsampled = oversampler.processSamplesUp (block);
            benchmark::DoNotOptimize (upsampled.getChannelPointer (0));
            // Gets only the destination, so it relies on the samples that processSamplesUp left
            // inside the oversampler: the two calls must stay paired, in this order and on the
            // same block.
            oversampler.processSamplesDown (block);
        });
    }

    reportRealtime (state);
}

/** Bit crush with per-channel dither. Argument: modulated. */
void crusher (benchmark::State& state)
{
    vn::Zorch2::CrushEngine engine;
    engine.prepare (sampleRate, blockSize, 0);
    setEngineSettings (engine, state.range (0) != 0);

    const auto input = makeInput (numSamples);
    const auto modulation = makeModulation();
    auto audio = input;

    for (auto _ : state)
    {
        state.PauseTiming();
        audio.makeCopyOf (input, true);
        state.ResumeTiming();

        forEachBlock ([&] (int start, int length) {
            // Audio and modulation share one rate here, so the same start serves both.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
            const float* lfo[] = { modulation.getReadPointer (0, start), modulation.getReadPointer (1, start) };
            engine.prepareBlock (length);
            engine.processCrush (block, lfo);
        });

        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportRealtime (state);
}

/** Sample-and-hold with per-channel jitter. Argument: modulated. */
void downsampler (benchmark::State& state)
{
    vn::Zorch2::CrushEngine engine;
    engine.prepare (sampleRate, blockSize, 0);
    setEngineSettings (engine, state.range (0) != 0);

    const auto input = makeInput (numSamples);
    const auto modulation = makeModulation();
    auto audio = input;

    for (auto _ : state)
    {
        state.PauseTiming();
        audio.makeCopyOf (input, true);
        state.ResumeTiming();

        forEachBlock ([&] (int start, int length) {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
            const float* lfo[] = { modulation.getReadPointer (0, start), modulation.getReadPointer (1, start) };
            engine.prepareBlock (length);
            // Timed together with prepareBlock, whose cost is therefore part of this stage's
            // figure, as it is for the drive and the crusher.
            engine.processDownsampler (block, lfo);
        });

        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportRealtime (state);
}

/** One filter slot at 8 kHz, resonance 15 %. Arguments: filter type, cutoff modulated. */
void filterSlot (benchmark::State& state)
{
    vn::Zorch2::FilterSlot slot;
    slot.frequency = 8000.0f;
    slot.resonance = 0.15f;
    slot.type = (int) state.range (0);
    slot.active = true;
    // Called once the slot's fields are set, the other way round from the engine benchmarks, which
    // prepare first.
    slot.prepare (sampleRate, blockSize);

    const auto depth = state.range (1) != 0 ? 0.5f : 0.0f;
    const auto input = makeInput (numSamples);
    const auto modulation = makeModulation();
    auto audio = input;

    for (auto _ : state)
    {
        state.PauseTiming();
        audio.makeCopyOf (input, true);
        state.ResumeTiming();

        forEachBlock ([&] (int start, int length) {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
            // The buffer's constructor takes pointers to non-const samples. The cast writes
            // nothing, and the view made from it is const, so the shared modulation stays intact
            // for the next iteration.
            float* lfoChannels[] = { const_cast<float*> (modulation.getReadPointer (0, start)),
                                     const_cast<float*> (modulation.getReadPointer (1, start)) };
            const juce::AudioBuffer<float> lfo (lfoChannels, 2, length);
            // The same LFO view is passed for both modulation inputs; the second depth is 0, so
            // only the cutoff moves.
            slot.process (block, lfo, lfo, depth, 0.0f);
        });

        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    // Indexed by the filter type, so the order must follow the type numbers, and a further type in
    // the registration needs an entry here.
    const char* types[] = { "low-pass", "band-pass", "high-pass", "comb" };
    state.SetLabel (std::string (types[state.range (0)]) + (depth > 0.0f ? ", modulated" : ", steady"));
    reportRealtime (state);
}

/** LFO A (2 Hz) and LFO B (0.3 Hz, 25 % apart) rendered with their smoothing and depth.
    Argument: the waveform choice of both.
*/
void lfoPair (benchmark::State& state)
{
    vn::Zorch2::StereoComplexLFO lfos[2];
    vn::Zorch2::LfoTempoSync tempos[2];
    vn::Zorch2::LfoSmoothing smoothings[2];
    juce::SmoothedValue<float> depths[2];
    // One block long and overwritten by each block, which is why the callback below ignores its
    // start position.
    juce::AudioBuffer<float> outputs[2] { { 2, blockSize }, { 2, blockSize } };
    const juce::AudioPlayHead::PositionInfo position;

    for (int i = 0; i < 2; ++i)
    {
        lfos[i].prepare ((float) sampleRate);
        vn::Zorch2::setLfoSmoothingCoefficients (smoothings[i], sampleRate);
        vn::Zorch2::resetLfoSmoothing (smoothings[i]);
        // The depth is a percentage here, not a fraction. It equals the target given to
        // applyLfoDepth for each block, so the depth stays put during the measurement.
        vn::Zorch2::prepareLfoDepth (depths[i], 50.0f, sampleRate);
    }

    // Filled by position, so the values must keep the order of the members of BlockSettings. The
    // last two are the rate in Hz and the distance between the channels in percent.
    const vn::Zorch2::StereoComplexLFO::BlockSettings settings[] = {
        { false, 19, (int) state.range (0), 2.0f, 0.0f },
        { false, 19, (int) state.range (0), 0.3f, 25.0f },
    };

    for (auto _ : state)
    {
        forEachBlock ([&] (int, int length) {
            for (int i = 0; i < 2; ++i)
            {
                lfos[i].render (nullptr, position, length, tempos[i], outputs[i], smoothings[i], settings[i]);
                // Works on the buffer that render has just filled, so it has to come second.
                vn::Zorch2::applyLfoDepth (depths[i], 50.0f, outputs[i], length);
            }
        });

        benchmark::DoNotOptimize (outputs[1].getReadPointer (1));
    }

    reportRealtime (state);
}

/** The compressor section at amount 50 %. Argument: the Phat stage on. */
void compressor (benchmark::State& state)
{
    vn::Zorch2::Compressor compressor;
    const auto phat = state.range (0) != 0;
    compressor.prepare (sampleRate, blockSize, 2);
    // The last argument is true for this one call after prepare and false for the calls made per
    // block.
    compressor.updateSettings (true, phat, 0.5f, true);

    const auto input = makeInput (numSamples);
    auto audio = input;

    for (auto _ : state)
    {
        state.PauseTiming();
        audio.makeCopyOf (input, true);
        state.ResumeTiming();

        forEachBlock ([&] (int start, int length) {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
            // Repeated for each block although nothing changes, so the figure includes the cost of
            // handing over the settings.
            compressor.updateSettings (true, phat, 0.5f, false);
            compressor.process (block);
        });

        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportRealtime (state);
}

//==============================================================================
/** Argument: whether another instance is alive, so that the saturator tables exist already. */
void instanceCreation (benchmark::State& state)
{
    // Declared outside the loop so that it outlives all iterations. With argument 0 it stays null,
    // and each timed processor is gone before the next is made.
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> other;
    if (state.range (0) != 0)
        other = std::make_unique<vn::Zorch2::PluginAudioProcessor>();

    for (auto _ : state)
    {
        // Destroyed at the end of the loop body with the timer running, so the time covers
        // destruction as well as creation.
        auto processor = std::make_unique<vn::Zorch2::PluginAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}

/** prepareToPlay, alternating 44.1 and 48 kHz so that every call prepares everything anew.
    Argument: whether a block with every stage at work (the comb filter among them, whose delay
    lines are the largest state to clear) runs between preparations, as in a session.
*/
void preparation (benchmark::State& state)
{
    vn::Zorch2::PluginAudioProcessor processor;
    const auto withAudio = state.range (0) != 0;

    // Takes plain values such as 70 for the drive and converts them to the 0..1 range that
    // setValueNotifyingHost expects. The id must exist, since the pointer is used unchecked.
    const auto set = [&processor] (const char* id, float value) {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    for (const auto& [id, value] : { std::pair { "drive", 70.0f },
                                     { "crush", 40.0f },
                                     { "crushDitherAmount", 50.0f },
                                     { "downsamp", 30.0f },
                                     { "filterType", 3.0f },
                                     { "compEnabled", 1.0f },
                                     { "compAmount", 50.0f },
                                     { "oversampling", 3.0f } })
        set (id, value);

    auto audio = makeInput (blockSize);
    juce::MidiBuffer midi;
    auto rate = sampleRate;
    // Prepares at 48 kHz before the loop, so that the first processBlock finds a prepared
    // processor and the first timed call, at 44.1 kHz, is already a change of rate.
    processor.prepareToPlay (rate, blockSize);

    for (auto _ : state)
    {
        if (withAudio)
        {
            state.PauseTiming();
            // Untimed: the block is there to leave used state behind for the next preparation. It
            // is processed in place and not refilled.
            processor.processBlock (audio, midi);
            state.ResumeTiming();
        }

        // The exact comparison works because rate only ever holds one of these two literals.
        rate = rate == 48000.0 ? 44100.0 : 48000.0;
        processor.prepareToPlay (rate, blockSize);
    }
}

void stateSave (benchmark::State& state)
{
    vn::Zorch2::PluginAudioProcessor processor;
    juce::MemoryBlock data;

    for (auto _ : state)
    {
        // Frees the block, so each save starts from an empty one and pays for its own allocation.
        data.reset();
        processor.getStateInformation (data);
        benchmark::DoNotOptimize (data.getData());
    }
}

void stateRestore (benchmark::State& state)
{
    vn::Zorch2::PluginAudioProcessor processor;
    juce::MemoryBlock data;
    // Saved once from the same processor, so each restore loads the settings it already has.
    processor.getStateInformation (data);

    for (auto _ : state)
        processor.setStateInformation (data.getData(), (int) data.getSize());
}
} // namespace

// Makes eight runs, each of the four oversampling choices steady and modulated. An iteration is
// one second of audio, so 10 ms means 1 % of real time.
BENCHMARK (drive)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames ({ "oversampling", "modulated" })
    ->Unit (benchmark::kMillisecond);
// The range includes both ends: 1, 2 and 3 stages, for x2, x4 and x8.
BENCHMARK (oversampler)->DenseRange (1, 3)->ArgName ("stages")->Unit (benchmark::kMillisecond);
BENCHMARK (crusher)->DenseRange (0, 1)->ArgName ("modulated")->Unit (benchmark::kMillisecond);
BENCHMARK (downsampler)->DenseRange (0, 1)->ArgName ("modulated")->Unit (benchmark::kMillisecond);
BENCHMARK (filterSlot)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames ({ "type", "modulated" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (lfoPair)->Arg (0)->Arg (2)->Arg (3)->ArgName ("waveform")->Unit (benchmark::kMillisecond);
BENCHMARK (compressor)->DenseRange (0, 1)->ArgName ("phat")->Unit (benchmark::kMillisecond);
BENCHMARK (instanceCreation)->DenseRange (0, 1)->ArgName ("othersAlive")->Unit (benchmark::kMillisecond);
BENCHMARK (preparation)->DenseRange (0, 1)->ArgName ("afterAudio")->Unit (benchmark::kMillisecond);
BENCHMARK (stateSave)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRestore)->Unit (benchmark::kMicrosecond);

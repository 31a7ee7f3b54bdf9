#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <array>

namespace vn::test
{

/** One block of stereo silence in and out, ready for IAudioProcessor::process; set its
    inputParameterChanges to send changes with it.
*/
template <int numSamples>
class Vst3SilentBlock
{
public:
    Vst3SilentBlock()
    {
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = in.data();
        outBus.channelBuffers32 = out.data();

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }

    Vst3SilentBlock (const Vst3SilentBlock&) = delete;
    Vst3SilentBlock& operator= (const Vst3SilentBlock&) = delete;

    Steinberg::Vst::ProcessData data;

private:
    std::array<std::array<float, (size_t) numSamples>, 4> channels {};
    std::array<float*, 2> in { channels[0].data(), channels[1].data() },
        out { channels[2].data(), channels[3].data() };
    Steinberg::Vst::AudioBusBuffers inBus, outBus;
};

} // namespace vn::test

#include "engine/dsp/LatencyDelay.h"

#include <algorithm>

namespace vn::Zorch2
{

void LatencyDelay::Ring::allocate (int newCapacity)
{
    ring = std::make_unique<float[]> ((size_t) newCapacity); // value-initialised: zeros
    capacity = newCapacity;
    writeIndex = 0;
}

void LatencyDelay::prepare (int minimumCapacity)
{
    for (auto& channel : channels)
        if (channel.capacity < minimumCapacity)
            channel.allocate (minimumCapacity);

    clear();
}

void LatencyDelay::clear() noexcept
{
    for (auto& channel : channels)
    {
        if (channel.ring != nullptr)
            std::fill (channel.ring.get(), channel.ring.get() + channel.capacity, 0.0f);

        channel.writeIndex = 0;
    }
}

void LatencyDelay::setDelay (int delayInSamples)
{
    for (auto& channel : channels)
    {
        if (delayInSamples < 0)
        {
            channel.delayLength = 0;
            continue;
        }

        if (channel.capacity < delayInSamples + 1)
            channel.allocate (delayInSamples + 1);

        channel.delayLength = std::min (channel.capacity - 1, delayInSamples);
    }
}

void LatencyDelay::process (int channelIndex, float* samples, int numSamples) noexcept
{
    if (channelIndex < 0 || channelIndex >= numChannels)
        return;

    auto& channel = channels[(size_t) channelIndex];
    if (channel.capacity == 0)
        return; // never prepared: nothing to delay with, pass through

    for (int i = 0; i < numSamples; ++i)
    {
        channel.ring[(size_t) channel.writeIndex] = samples[i];

        auto readIndex = channel.writeIndex - channel.delayLength;
        if (readIndex < 0)
            readIndex += channel.capacity;

        samples[i] = channel.ring[(size_t) readIndex];

        if (++channel.writeIndex == channel.capacity)
            channel.writeIndex = 0;
    }
}

} // namespace vn::Zorch2

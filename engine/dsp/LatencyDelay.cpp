/*
 * Delays each of two channels by a whole number of samples through its own ring buffer. Blocks
 * that the direct route in process() declines are copied here in runs that may wrap. Once a ring
 * is allocated its delay stays below its capacity, and the copying loop relies on that to move
 * forward.
 */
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

        // The ring needs one slot more than the delay because the new sample is stored before the
        // old one is read: a delay of 100 takes 101.
        if (channel.capacity < delayInSamples + 1)
            channel.allocate (delayInSamples + 1);

        channel.delayLength = std::min (channel.capacity - 1, delayInSamples);
    }
}

void LatencyDelay::processAcrossEnds (Ring& channel, const float* input, float* output, int numSamples) noexcept
{
    // With no capacity the run length below would be 0 and the loop would never advance.
    if (channel.capacity == 0)
    {
        // Never prepared: nothing to delay with, pass through.
        if (output != input)
            std::copy (input, input + std::max (0, numSamples), output);

        return;
    }

    auto* ring = channel.ring.get();
    const auto capacity = channel.capacity;
    const auto delay = channel.delayLength;

    // Copies between the ring's two ends, wrapping once at most.
    const auto copyIn = [ring, capacity] (int at, const float* source, int count) noexcept {
        const auto first = std::min (count, capacity - at);
        std::copy (source, source + first, ring + at);

        if (first < count)
            std::copy (source + first, source + count, ring);
    };
    const auto copyOut = [ring, capacity] (int at, float* destination, int count) noexcept {
        const auto first = std::min (count, capacity - at);
        std::copy (ring + at, ring + at + first, destination);

        if (first < count)
            std::copy (ring, ring + (count - first), destination + first);
    };

    // A run no longer than capacity - delay overwrites none of the samples it still reads back:
    // store the run, then read it back delay samples earlier.
    const auto runLength = capacity - delay;

    for (int done = 0; done < numSamples;)
    {
        // With capacity 8, delay 5 and write index 6, a run is at most 3 and reads from slot 1.
        // Storing 4 would fill slots 6, 7, 0 and 1, destroying the first sample to be read.
        const auto count = std::min (runLength, numSamples - done);
        auto readIndex = channel.writeIndex - delay;
        if (readIndex < 0)
            readIndex += capacity;

        // Storing first lets a delay shorter than the run read samples of this same run, and takes
        // in-place input before the output overwrites it.
        copyIn (channel.writeIndex, input + done, count);
        copyOut (readIndex, output + done, count);

        channel.writeIndex += count;
        if (channel.writeIndex >= capacity)
            channel.writeIndex -= capacity;

        done += count;
    }
}

} // namespace vn::Zorch2

#pragma once

#include <array>
#include <cstring>
#include <memory>

namespace vn::Zorch2
{

/** A two-channel whole-sample ring delay: keeps one path in time with another. */
class LatencyDelay
{
public:
    static constexpr int numChannels = 2;

    /** Grows each ring to at least minimumCapacity samples, then clears both rings and
        rewinds them. The read distance is kept.
    */
    void prepare (int minimumCapacity);

    /** Zeroes both rings over their whole capacity and rewinds them; capacity and delay are kept. */
    void clear() noexcept;

    /** Sets both channels' read distance. A negative delay means 0; a delay the rings cannot
        hold grows them (which allocates and clears), otherwise their contents stay.
    */
    void setDelay (int delayInSamples);

    /** Passes numSamples samples of one channel through its ring, in place. */
    void process (int channelIndex, float* samples, int numSamples) noexcept
    {
        process (channelIndex, samples, samples, numSamples);
    }

    /** The same from input to output, which are the same samples or do not overlap. */
    void process (int channelIndex, const float* input, float* output, int numSamples) noexcept
    {
        if (channelIndex < 0 || channelIndex >= numChannels)
            return;

        auto& channel = channels[(size_t) channelIndex];
        const auto capacity = channel.capacity;
        const auto delay = channel.delayLength;
        const auto write = channel.writeIndex;
        const auto read = write >= delay ? write - delay : write - delay + capacity;

        // Most blocks reach neither end of the ring: store the block, then read it back delay
        // samples earlier, in two plain copies.
        if (numSamples > 0 && numSamples <= capacity - delay && numSamples < capacity - write
            && numSamples <= capacity - read)
        {
            std::memcpy (channel.ring.get() + write, input, sizeof (float) * (size_t) numSamples);
            std::memcpy (output, channel.ring.get() + read, sizeof (float) * (size_t) numSamples);
            channel.writeIndex = write + numSamples;
            return;
        }

        processAcrossEnds (channel, input, output, numSamples);
    }

    int getDelay() const noexcept { return channels[0].delayLength; }
    int getCapacity() const noexcept { return channels[0].capacity; }
    int getWriteIndex (int channel) const noexcept { return channels[(size_t) channel].writeIndex; }

private:
    struct Ring
    {
        std::unique_ptr<float[]> ring;
        int writeIndex = 0;
        int capacity = 0;
        int delayLength = 0;

        void allocate (int newCapacity);
    };

    static void processAcrossEnds (Ring& channel, const float* input, float* output, int numSamples) noexcept;

    std::array<Ring, numChannels> channels;
};

} // namespace vn::Zorch2

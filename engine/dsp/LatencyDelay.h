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
        float* stored = nullptr;
        const float* delayed = nullptr;

        if (takeRun (channelIndex, numSamples, stored, delayed))
        {
            std::memcpy (stored, input, sizeof (float) * (size_t) numSamples);
            std::memcpy (output, delayed, sizeof (float) * (size_t) numSamples);
            return;
        }

        if (channelIndex >= 0 && channelIndex < numChannels)
            processAcrossEnds (channels[(size_t) channelIndex], input, output, numSamples);
    }

    /** Most blocks reach neither end of the ring. For such a block this gives the run its
        numSamples samples are to be stored in, and the run to read the block back from, delay
        samples earlier, once all of it is stored; the ring moves on by the block. Otherwise it
        returns false and moves nothing, and the block goes through process().
        This lets a caller scale the block on its way in and mix it on its way out.
    */
    bool takeRun (int channelIndex, int numSamples, float*& stored, const float*& delayed) noexcept
    {
        if (channelIndex < 0 || channelIndex >= numChannels)
            return false;

        auto& channel = channels[(size_t) channelIndex];
        const auto read = channel.readIndex();

        if (! channel.holdsRun (read, numSamples))
            return false;

        stored = channel.ring.get() + channel.writeIndex;
        delayed = channel.ring.get() + read;
        channel.writeIndex += numSamples;
        return true;
    }

    /** takeRun for both channels at once, or for neither (nothing moves then). */
    bool takeRuns (int numSamples,
                   std::array<float*, numChannels>& stored,
                   std::array<const float*, numChannels>& delayed) noexcept
    {
        std::array<int, numChannels> reads {};

        for (size_t i = 0; i < (size_t) numChannels; ++i)
        {
            reads[i] = channels[i].readIndex();

            if (! channels[i].holdsRun (reads[i], numSamples))
                return false;
        }

        for (size_t i = 0; i < (size_t) numChannels; ++i)
        {
            auto& channel = channels[i];
            stored[i] = channel.ring.get() + channel.writeIndex;
            delayed[i] = channel.ring.get() + reads[i];
            channel.writeIndex += numSamples;
        }

        return true;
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

        int readIndex() const noexcept
        {
            return writeIndex >= delayLength ? writeIndex - delayLength : writeIndex - delayLength + capacity;
        }

        /** True when a block of numSamples, stored from the write index and read back from
            read once stored, reaches neither end of the ring nor overwrites what it reads.
        */
        bool holdsRun (int read, int numSamples) const noexcept
        {
            return numSamples > 0 && numSamples <= capacity - delayLength && numSamples < capacity - writeIndex
                   && numSamples <= capacity - read;
        }
    };

    static void processAcrossEnds (Ring& channel, const float* input, float* output, int numSamples) noexcept;

    std::array<Ring, numChannels> channels;
};

} // namespace vn::Zorch2

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vn::Zorch2
{

/** A circular delay line whose delay changes without clicks: a change starts a second read
    head at the new distance and crossfades to it over a fixed number of samples. A change
    requested while a crossfade runs waits for it to end (a later request replaces a waiting
    one). The memory is allocated at construction and by setCapacity, never while processing.

    Per step a channel is read once (readInterpolated) and then written once (write), so the
    heads stay in lockstep with the writer; a delay of D samples then reads the sample written
    D steps earlier.
*/
class CrossfadingDelayLine
{
public:
    CrossfadingDelayLine (int numChannels, int capacity, int fadeLength);

    /** Asks for a delay of newDelay samples, limited to 0..capacity. Nothing happens when it
        equals the delay in effect or being faded in. NaN is ignored.
    */
    void setDelay (int channel, float newDelay) noexcept;

    /** Advances the read heads by one sample and returns the sample targetDelay + fraction +
        extraDelay samples back, interpolated linearly towards the older neighbour, crossfaded
        from the previous head while a crossfade runs. extraDelay + fraction must lie in
        (-1, capacity - 1).
    */
    float readInterpolated (int channel, float extraDelay) noexcept;

    /** Advances the write position and stores the sample there. */
    void write (int channel, float sample) noexcept;

    /** Zeroes the memory; positions, delays and crossfades stay as they are. */
    void clear() noexcept;

    /** Resizes the memory to newCapacity samples (at least 1) and zeroes it, as clear() does.
        Each read head keeps its distance behind the writer; one further back than the new
        memory reaches waits at its far end, where it reads only zeroes until newCapacity - 1
        samples have been written. Delays and crossfades stay. Allocates when the capacity
        changes; nothing happens when it stays.
    */
    void setCapacity (int newCapacity);

    int getNumChannels() const noexcept { return (int) channels.size(); }
    int getCapacity() const noexcept { return capacity; }
    int getFadeLength() const noexcept { return fadeLength; }

    float getCommittedDelay (int channel) const noexcept { return channels[(size_t) channel].committedDelay; }
    float getTargetDelay (int channel) const noexcept { return channels[(size_t) channel].targetDelay; }
    float getPendingDelay (int channel) const noexcept { return channels[(size_t) channel].pendingDelay; }
    bool hasPendingDelay (int channel) const noexcept { return channels[(size_t) channel].hasPendingDelay; }
    bool isSettled (int channel) const noexcept { return channels[(size_t) channel].isSettled; }
    int getFadeCounter (int channel) const noexcept { return channels[(size_t) channel].fadeCounter; }
    int getWriteIndex (int channel) const noexcept { return channels[(size_t) channel].writeIndex; }
    int getReadIndex (int channel) const noexcept { return channels[(size_t) channel].readIndex; }
    int getNextReadIndex (int channel) const noexcept { return channels[(size_t) channel].nextReadIndex; }

private:
    struct ChannelState
    {
        float committedDelay = 0.0f; // in effect before the running crossfade
        float targetDelay = 0.0f; // being faded in, or in effect when settled
        float pendingDelay = 0.0f; // requested while a crossfade ran
        bool hasPendingDelay = false;
        bool isSettled = false;
        int writeIndex = 0; // slot of the most recently written sample
        int readIndex = 0;
        int nextReadIndex = 0;
        int fadeCounter = 0;
        float fraction = 0.0f; // the target delay minus its nearest integer
    };

    void startDelay (ChannelState& state, float newDelay, int headAdvance) noexcept;
    float readAt (const float* memory, int head, float position) const noexcept;
    int wrap (int index) const noexcept
    {
        return index >= capacity ? index - capacity : (index < 0 ? index + capacity : index);
    }

    int capacity;
    std::vector<ChannelState> channels;
    juce::AudioBuffer<float> buffer;
    int fadeLength;
};

} // namespace vn::Zorch2

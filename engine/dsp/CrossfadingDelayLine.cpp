/*
 * Keeps a circular memory in which every channel has a writer and two read heads. A delay change
 * places the second head, readInterpolated blends from the first head to it, and the end of the
 * blend hands over and starts a waiting request. Each step must read before it writes, because
 * startDelay places the heads on that assumption. Indices stay in 0..capacity - 1, so wrap needs
 * to correct by one capacity at most.
 */
#include "engine/dsp/CrossfadingDelayLine.h"

#include "core/ApproxEqual.h"

#include <algorithm>
#include <cmath>

namespace vn::Zorch2
{

// buffer takes its size from channels and capacity, so both must stay declared before it in the
// class.
CrossfadingDelayLine::CrossfadingDelayLine (int numChannels, int capacityInSamples, int fadeLengthInSamples)
    : capacity (std::max (capacityInSamples, 1)),
      channels ((size_t) std::max (numChannels, 1)),
      buffer ((int) channels.size(), capacity),
      fadeLength (std::max (fadeLengthInSamples, 1))
{
    // A new AudioBuffer holds undefined values, which the heads would otherwise play until the
    // writer had gone round once.
    buffer.clear();
}

void CrossfadingDelayLine::setDelay (int channel, float newDelay) noexcept
{
    // NaN would pass through std::clamp unchanged and reach lrint, which has no defined result for
    // it.
    if (std::isnan (newDelay))
        return;

    startDelay (channels[(size_t) channel], std::clamp (newDelay, 0.0f, (float) capacity), 0);
}

void CrossfadingDelayLine::startDelay (ChannelState& state, float newDelay, int headAdvance) noexcept
{
    if (approxEqual (newDelay, state.targetDelay))
        return;

    state.isSettled = false;

    // A non-zero counter means the blend is under way, and moving the second head now would click.
    // Before a fade's first read the counter is still 0, so a new request simply replaces the
    // target.
    if (state.fadeCounter != 0)
    {
        state.pendingDelay = newDelay;
        state.hasPendingDelay = true;
        return;
    }

    const auto whole = (int) std::lrint (newDelay); // ties to even
    state.targetDelay = newDelay;
    state.fraction = newDelay - (float) whole;
    // The next read advances the head before using it. With writeIndex 10 and a delay of 3.4,
    // whole is 3, fraction 0.4 and the head 7; the next step reads slot 8 and then writes slot 11.
    state.nextReadIndex = wrap (state.writeIndex - whole + headAdvance);
}

float CrossfadingDelayLine::readAt (const float* memory, int head, float position) const noexcept
{
    if (position == 0.0f)
        return memory[head];

    // floor also covers negative positions: a delay of 2.6 gives a head 3 back and a fraction of
    // -0.4, so newer is the slot after the head and the result lies 0.6 of the way back to it.
    const float whole = std::floor (position);
    const int newer = wrap (head - (int) whole);
    const int older = newer == 0 ? capacity - 1 : newer - 1;
    return memory[newer] + (position - whole) * (memory[older] - memory[newer]);
}

float CrossfadingDelayLine::readInterpolated (int channel, float extraDelay) noexcept
{
    auto& state = channels[(size_t) channel];
    const float* memory = buffer.getReadPointer (channel);
    const float position = state.fraction + extraDelay;

    state.readIndex = wrap (state.readIndex + 1);

    if (state.isSettled)
        return readAt (memory, state.readIndex, position);

    state.nextReadIndex = wrap (state.nextReadIndex + 1);

    // With a fadeLength of 4 the weights are 0, 0.25, 0.5 and 0.75; the read after that uses the
    // new head alone.
    const float t = (float) state.fadeCounter / (float) fadeLength;
    const float result =
        (1.0f - t) * readAt (memory, state.readIndex, position) + t * readAt (memory, state.nextReadIndex, position);

    if (++state.fadeCounter >= fadeLength)
    {
        state.readIndex = state.nextReadIndex;
        state.committedDelay = state.targetDelay;
        state.isSettled = true;
        state.fadeCounter = 0;

        if (state.hasPendingDelay)
        {
            // This step's read has already moved the heads, and its write is still to come:
            // the new head starts one slot later so that it, too, lands on the requested
            // distance at the next read.
            state.hasPendingDelay = false;
            startDelay (state, std::clamp (state.pendingDelay, 0.0f, (float) capacity), 1);
        }
    }

    return result;
}

void CrossfadingDelayLine::write (int channel, float sample) noexcept
{
    auto& state = channels[(size_t) channel];
    state.writeIndex = wrap (state.writeIndex + 1);
    buffer.setSample (channel, state.writeIndex, sample);
}

void CrossfadingDelayLine::clear() noexcept { buffer.clear(); }

void CrossfadingDelayLine::setCapacity (int newCapacity)
{
    newCapacity = std::max (newCapacity, 1);

    if (newCapacity == capacity)
    {
        clear();
        return;
    }

    const auto oldCapacity = capacity;
    capacity = newCapacity;
    buffer.setSize ((int) channels.size(), capacity, false, true, false);
    buffer.clear();

    // With the memory cleared only the distances between the writer and the heads matter. A head
    // on the writer's slot reads the oldest sample and keeps doing so.
    const auto distanceBehind = [oldCapacity, newCapacity] (int writer, int head) {
        if (head == writer)
            return 0;

        // Writer 2 and head 5 in 8 slots are 5 apart. A new memory of 4 limits that to 3, which
        // puts the head on slot 1 once the writer is on 0.
        const auto distance = writer > head ? writer - head : writer - head + oldCapacity;
        return std::min (distance, newCapacity - 1);
    };

    for (auto& state : channels)
    {
        const auto readDistance = distanceBehind (state.writeIndex, state.readIndex);
        const auto nextReadDistance = distanceBehind (state.writeIndex, state.nextReadIndex);

        state.writeIndex = 0;
        state.readIndex = wrap (-readDistance);
        state.nextReadIndex = wrap (-nextReadDistance);
    }
}

} // namespace vn::Zorch2

#pragma once

#include <algorithm>
#include <array>
#include <cstring>

namespace vn::Zorch2
{

/** A whole-sample delay of a few samples for one channel, kept as the last samples it was
    given instead of a ring: a block costs one move, and a loop that runs other stages can
    carry it sample by sample.
*/
template <int delayLength>
class ShortDelay
{
public:
    static_assert (delayLength >= 1);

    /** Zeroes the samples held. */
    void reset() noexcept { held.fill (0.0f); }

    float processSample (float input) noexcept
    {
        const auto output = held[0];

        for (size_t i = 0; i + 1 < held.size(); ++i)
            held[i] = held[i + 1];

        held.back() = input;
        return output;
    }

    /** From input to output, which are the same samples or do not overlap. */
    void process (const float* input, float* output, int numSamples) noexcept
    {
        if (numSamples < delayLength)
        {
            for (int i = 0; i < numSamples; ++i)
                output[i] = processSample (input[i]);

            return;
        }

        // Keep the newest samples before an in-place move overwrites them.
        std::array<float, (size_t) delayLength> newest;
        for (size_t i = 0; i < newest.size(); ++i)
            newest[i] = input[(size_t) (numSamples - delayLength) + i];

        std::memmove (output + delayLength, input, sizeof (float) * (size_t) (numSamples - delayLength));
        beginRun (output);
        held = newest;
    }

    /** For a loop that carries the delay itself: output[0, delayLength) gets the samples held,
        the loop writes input i to output[i + delayLength], and endRun keeps the newest. The
        output has room for numSamples + delayLength samples; any numSamples from 0 works.
    */
    void beginRun (float* output) const noexcept
    {
        // Loops of the fixed length become a few moves; std::copy here became a memmove call.
        for (size_t i = 0; i < held.size(); ++i)
            output[i] = held[i];
    }

    void endRun (const float* output, int numSamples) noexcept
    {
        for (size_t i = 0; i < held.size(); ++i)
            held[i] = output[(size_t) numSamples + i];
    }

private:
    std::array<float, (size_t) delayLength> held {}; // oldest first
};

} // namespace vn::Zorch2

#include "engine/dsp/ShortDelay.h"

#include <gtest/gtest.h>

#include <vector>

using vn::Zorch2::ShortDelay;

// Blocks shorter than, equal to and longer than the delay, in place and into another buffer:
// the output is the input exactly two samples late, starting from silence and after a reset.
TEST (ShortDelay, DelaysByExactlyItsLengthWhateverTheBlocks)
{
    struct Case
    {
        std::vector<int> blockLengths; // repeated to the end of the signal
        bool inPlace;
    };

    const Case cases[] = {
        { { 1 }, true },          { { 2 }, true }, { { 3 }, false }, { { 16 }, true }, { { 1, 5, 2, 1, 7 }, false },
        { { 2, 1, 1, 3 }, true },
    };

    std::vector<float> input (200);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) i + 1.0f;

    for (const auto& c : cases)
    {
        ShortDelay<2> delay;

        for (int pass = 0; pass < 2; ++pass) // the second after a reset
        {
            delay.reset();
            auto output = input;
            std::vector<float> source = input;

            for (size_t start = 0, block = 0; start < input.size(); ++block)
            {
                const auto length =
                    std::min ((size_t) c.blockLengths[block % c.blockLengths.size()], input.size() - start);

                if (c.inPlace)
                    delay.process (output.data() + start, output.data() + start, (int) length);
                else
                    delay.process (source.data() + start, output.data() + start, (int) length);

                start += length;
            }

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (output[i], i < 2 ? 0.0f : input[i - 2])
                    << "block lengths from " << c.blockLengths[0] << (c.inPlace ? " in place" : "") << " at " << i;
        }
    }
}

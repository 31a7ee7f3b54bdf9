#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>

namespace vn::hostBoundary
{
/** A host's block longer than the prepared size, processed in pieces of that size.

    The wrappers' buffers hold no more than the prepared size, and growing them would allocate on
    the audio thread. Each piece goes with the MIDI events that fall into it, in time from the
    piece's start; the events the pieces leave are gathered into the block's buffer again, in time
    from the block's start. The buffers for the pieces' events are sized by prepare(), so that
    nothing allocates while the events stay within it.
*/
class BlockInPieces
{
public:
    /** The block size to prepare for, from a host's maximum block length (0 or less: none that
        can be read). A host that names none gets a default, and a length past the longest is
        capped: a host whose blocks are not bounded names the size they usually have, and longer
        ones come in pieces all the same.
    */
    static std::int64_t sizeToPrepare (std::int64_t hostsMaximum) noexcept
    {
        constexpr std::int64_t defaultLength = 4096, longestLength = 16384;
        return hostsMaximum <= 0 ? defaultLength : std::min (hostsMaximum, longestLength);
    }

    void prepare (int numMidiBytes)
    {
        piece.ensureSize ((size_t) numMidiBytes);
        pieceOutput.ensureSize ((size_t) numMidiBytes);
    }

    /** Calls process (startSample, numSamples, midiOfThePiece) for the block (numSamples long,
        with `midi`), at once or piece by piece of at most maxPiece samples.
    */
    template <typename Process>
    void process (int numSamples, int maxPiece, juce::MidiBuffer& midi, Process&& processPiece)
    {
        if (numSamples <= maxPiece)
        {
            processPiece (0, numSamples, midi);
            return;
        }

        pieceOutput.clear();

        for (auto start = 0; start < numSamples; start += maxPiece)
        {
            const auto length = juce::jmin (maxPiece, numSamples - start);
            const auto isLast = start + length >= numSamples;

            piece.clear();
            piece.addEvents (midi, start, isLast ? -1 : length, -start);
            processPiece (start, length, piece);
            pieceOutput.addEvents (piece, 0, -1, start);
        }

        midi.swapWith (pieceOutput);
    }

private:
    juce::MidiBuffer piece, pieceOutput;
};
} // namespace vn::hostBoundary

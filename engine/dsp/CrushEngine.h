#pragma once

#include "engine/dsp/BitCrusher.h"
#include "engine/dsp/Downsampler.h"
#include "engine/dsp/DriveStage.h"
#include "engine/dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>
#include <memory>

namespace vn::Zorch2
{

/** The lo-fi core of the effect: drive (at the host rate or oversampled), bit crush with
    dither and sample-rate reduction, with their per-block settings and work buffers.

    The processor writes the settings once per block, then runs the stages in order.
*/
class CrushEngine
{
public:
    CrushEngine();

    static constexpr int maxChannels = 2;
    static constexpr int numOversamplers = 3;

    /** Sizes everything for the host rate and maximum block, restarts the jitter sources and
        puts the oversampler of the given "oversampling" choice in use, initialised and cleared.
    */
    void prepare (double rate, int maximumBlockLength, int oversamplingChoice);

    /** Clears the running state of the drive, the downsampler and all three oversamplers. */
    void reset() noexcept;

    /** Sizes the work buffers for a block. Allocates only for a block longer than every block
        since preparation, which also re-initialises the oversamplers for that length.
    */
    void prepareBlock (int numSamples)
    {
        // Blocks mostly come at one length that needs nothing new: that costs no call.
        if (numSamples < 0 || numSamples != workBufferLength || numSamples > oversamplerCapacity)
            resizeForBlock (numSamples);
    }

    /** The oversampler for an "oversampling" choice index (1: x2, 2: x4, 3: x8), or null. */
    Oversampler* getOversamplerForChoice (int choiceIndex) const noexcept
    {
        return choiceIndex >= 1 && choiceIndex <= numOversamplers ? oversamplers[(size_t) (choiceIndex - 1)].get()
                                                                  : nullptr;
    }

    /** Makes the oversampler of a choice the one in use; a newly chosen one starts from silence. */
    void selectOversampler (int choiceIndex)
    {
        if (getOversamplerForChoice (choiceIndex) != currentOversampler)
            switchOversampler (choiceIndex);
    }

    /** The in-use oversampler's latency in host samples, 0 without oversampling. */
    float getOversamplerLatency() const noexcept;

    /** Counts the changes that may move the oversampler's latency: a new choice, or the
        oversamplers initialised again. The same count means the same latency.
    */
    int getOversamplerChangeCount() const noexcept { return oversamplerChangeCount; }

    /** Drives the block in place. The block holds factor * n samples per channel, the
        modulation n host-rate samples (LFO values 0..1).
    */
    void processDrive (juce::AudioBuffer<float>& block, const float* const* modulation, int factor);

    /** Bit reduction with optional triangular dither, on the host-rate block. */
    void processCrush (juce::AudioBuffer<float>& block, const float* const* modulation);

    /** Sample-and-hold with jitter, on the host-rate block. */
    void processDownsampler (juce::AudioBuffer<float>& block, const float* const* modulation)
    {
        // The downsampler works out its steps itself: the block costs one call.
        downsampler.processBlock (block.getArrayOfWritePointers(), block.getNumChannels(),
                                  juce::jmin (block.getNumSamples(), workBufferLength), modulation,
                                  { downsamp, downsampModDepth, jitter, jitterShared });
    }

    /** The hold step for a (modulated) downsample amount: 1 at 0, a 100 Hz hold at 1. */
    float downsampleStep (float modulatedAmount) const noexcept { return downsampler.stepForAmount (modulatedAmount); }

    //==============================================================================
    int maximumBlockSize = 0;
    float sampleRate = 0.0f;
    int numChannels = 0;

    juce::AudioBuffer<float> driveModBuffer;

    // Block settings, written by the processor before every block.
    float drive = 0.0f;
    float driveCharacter = 0.5f;
    float driveModDepth = 0.0f;
    float ditherAmount = 0.0f;
    bool ditherShared = false;
    float crush = 0.0f;
    float crushModDepth = 0.0f;
    float downsamp = 0.0f;
    float downsampModDepth = 0.0f;
    float jitter = 0.0f;
    bool jitterShared = true;

    std::array<DriveStage, maxChannels> driveStages;

    // Crusher state: the grid of the block-constant path is recomputed only when it moves.
    static constexpr int crushChannels = maxChannels;
    std::array<float, crushChannels> crushBits { -1.0f, -1.0f };
    std::array<float, crushChannels> crushSteps { 1.0f, 1.0f };
    /** The block-constant amounts the bits were last worked out for (NaN: none yet). */
    std::array<float, crushChannels> crushAmounts { std::numeric_limits<float>::quiet_NaN(),
                                                    std::numeric_limits<float>::quiet_NaN() };
    float ditherScale = 0.0f;
    bitCrusher::DitherNoise random;

    Downsampler downsampler;

    std::array<std::unique_ptr<Oversampler>, numOversamplers> oversamplers;
    Oversampler* currentOversampler = nullptr;

private:
    int getNumEngineChannels (const juce::AudioBuffer<float>& block) const noexcept;
    void initialiseOversamplers (int numSamples);
    void resizeForBlock (int numSamples);
    void switchOversampler (int choiceIndex);

    /** The longest block the oversamplers are initialised for: they never need it again for
        a block that is not longer than every block before it.
    */
    int oversamplerCapacity = 0;
    /** The length of the last prepared block, which the work buffers are sized for (-1: not yet). */
    int workBufferLength = -1;
    int oversamplerChangeCount = 0;
};

} // namespace vn::Zorch2

#include "engine/dsp/Compressor.h"

#include "core/ApproxEqual.h"
#include "engine/dsp/SettledGain.h"

#include <algorithm>
#include <cmath>

namespace vn::Zorch2
{

namespace
{
    constexpr float shortRampSeconds = 0.01f;
    constexpr float longRampSeconds = 0.05f;

    constexpr float lowShelfFrequency = 150.0f;
    constexpr float highShelfFrequency = 6000.0f;
    constexpr float shelfQ = 0.707f;
    constexpr double maxShelfCornerRatio = 0.45; // of the sample rate
    constexpr float lowShelfMaxDb = 0.7f;
    constexpr float highShelfMaxDb = 0.4f;
    constexpr float maxPhatBlend = 0.3f;
    constexpr float maxCleanBlend = 0.05f;
    constexpr float phatMakeupOffsetDb = 0.5f;
    constexpr float transientRatio = 4.0f;
    constexpr float transientRiseDb = 5.0f;
    constexpr float transientRearmDb = 2.5f;
    constexpr float alignmentDelay = 1.5f; // plus the saturator's half sample

    /** floor (seconds * rate), with the seconds in single precision. */
    int rampLength (double rate, float seconds) { return (int) std::floor ((double) seconds * rate); }

    void jumpTo (juce::SmoothedValue<float>& ramp, float value, int length)
    {
        ramp.reset (length);
        ramp.setCurrentAndTargetValue (value);
    }

    float inputGainFor (float amount) { return 1.0f + 8.0f * amount * amount; }

    /** The gains, the makeup and the clean share on both channels in one loop, the product
        rounded as the separate steps round it. The buffers do not overlap, which spares a short
        run the vector loop's overlap checks.
    */
    void addGainMakeupAndClean (float* __restrict left,
                                float* __restrict right,
                                const float* __restrict cleanLeft,
                                const float* __restrict cleanRight,
                                const float* __restrict gains,
                                float makeup,
                                float share,
                                int length) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            left[i] = left[i] * gains[i] * makeup + cleanLeft[i] * share;
            right[i] = right[i] * gains[i] * makeup + cleanRight[i] * share;
        }
    }

    /** The settled Phat stage on one sample: the driven sample aligned with the clean one,
        blended with it, then both shelves.
    */
    float phatSample (ThiranDelay& delay,
                      SecondOrderSection& low,
                      SecondOrderSection& high,
                      const SecondOrderSection& lowCoefficients,
                      const SecondOrderSection& highCoefficients,
                      float driven,
                      float clean,
                      float wet) noexcept
    {
        const auto blended = wet * delay.processSample (driven) + (1.0f - wet) * clean;
        return high.processSample (low.processSample (blended, lowCoefficients), highCoefficients);
    }
} // namespace

Compressor::Compressor() = default;

void Compressor::prepare (double rate, int maximumBlockSize, int)
{
    // The section's per-channel state is stereo whatever the host layout, so size for two
    // channels: a stereo block then never allocates.
    sampleRate = rate > 0.0 ? rate : 1.0;
    maximumBlockSize = std::max (0, maximumBlockSize);

    workBuffer.setSize (numChannels, maximumBlockSize, false, false, true);
    compressorBuffer.setSize (numChannels, maximumBlockSize, false, false, true);

    const auto shortRamp = rampLength (sampleRate, shortRampSeconds);
    const auto longRamp = rampLength (sampleRate, longRampSeconds);

    jumpTo (smoothedAmount, lastAmount, shortRamp);
    updateTimes (lastAmount);
    jumpTo (smoothedThreshold, threshold, shortRamp);
    setAmount (lastAmount, true);
    smoothedRatio.reset (shortRamp);
    jumpTo (smoothedPhatAmount, lastAmount, shortRamp);
    jumpTo (inputGain, inputGainFor (lastAmount), longRamp);
    jumpTo (cleanBlend, maxCleanBlend * lastAmount, longRamp);
    makeupGain.reset (longRamp);

    const auto rateAsFloat = (float) sampleRate;
    envelopeCoefficient = std::exp (-1.0f / (0.004f * rateAsFloat));
    ratioAttackCoefficient = std::exp (-1.0f / (0.003f * rateAsFloat));
    ratioReleaseCoefficient = std::exp (-1.0f / (0.5f * rateAsFloat));

    transientArmed = true;
    holdCounter = 0;
    holdLength = std::max (1, juce::roundToInt (0.02 * sampleRate));

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) numChannels };
    compressorFader.prepare (spec);
    phatFader.prepare (spec);

    updatePhatShelves (lastAmount);
    for (auto& filter : lowShelf)
        filter.reset();
    for (auto& filter : highShelf)
        filter.reset();

    for (auto& saturator : saturators)
        saturator.prepare (maximumBlockSize);

    for (auto& delay : alignmentDelays)
    {
        delay.setDelay (alignmentDelay);
        delay.reset();
    }

    reset();
}

void Compressor::applySettings (bool enabled, bool phat, float amount, bool forceAmount)
{
    compressorFader.setTarget (! enabled);
    phatFader.setTarget (! phat);

    // The makeup depends on whether the Phat fade has finished: refresh it when that changed.
    if (phatFader.isSettledBypassed() != makeupWithPhatBypassed)
        setAmount (lastAmount, true);

    setAmount (amount, forceAmount);
}

void Compressor::reset()
{
    envelope = 0.0f;
    smoothedOvershoot = 0.0f;
    effectiveRatio = smoothedRatio.getTargetValue();
    transientArmed = true;
    holdCounter = 0;

    for (auto& filter : lowShelf)
        filter.reset();
    for (auto& filter : highShelf)
        filter.reset();

    for (auto& saturator : saturators)
        saturator.reset();

    for (auto& delay : alignmentDelays)
        delay.reset();

    for (auto& delay : cleanDelays)
        delay.reset();
}

void Compressor::setAmount (float amount, bool force)
{
    if (! force && (amount == lastAmount || approxEqual (lastAmount, amount)))
        return;

    lastAmount = amount;
    const auto b = juce::jlimit (0.0f, 1.0f, amount);

    const auto thresholdDb = -7.0f - 22.0f * std::pow (b, 1.3f);

    // The top 14 % of the range adds up to 3.5 more ratio.
    const auto top = juce::jlimit (0.0f, 1.0f, (amount - 0.86f) / 0.14f);
    const auto ratio = 1.8f + 9.2f * std::pow (b, 1.4f) + 3.5f * top * top;

    makeupWithPhatBypassed = phatFader.isSettledBypassed();
    const auto offsetDb = makeupWithPhatBypassed ? 0.0f : phatMakeupOffsetDb;
    const auto usedRatio = std::max (ratio, 1.0f);
    const auto makeupDb = juce::jlimit (
        0.0f, 9.5f, 0.8f * amount * amount - 0.42f * thresholdDb * (usedRatio - 1.0f) / usedRatio + offsetDb);

    threshold = thresholdDb;
    setTargetIfChanged (smoothedThreshold, thresholdDb);
    setTargetIfChanged (smoothedRatio, ratio);
    setTargetIfChanged (makeupGain, juce::Decibels::decibelsToGain (makeupDb));
}

void Compressor::computeTimes (float amount) noexcept
{
    timesAmount = amount;
    timesRate = sampleRate;

    const auto s = juce::jlimit (0.0f, 1.0f, amount);
    const auto smooth = s * s * (3.0f - 2.0f * s);

    attackTime = (22.0f - 19.0f * smooth) * 0.001f;
    releaseTime = (230.0f - 165.0f * smooth) * 0.001f;

    const auto rate = (float) sampleRate;
    attackCoefficient = std::exp (-1.0f / (attackTime * rate));
    releaseCoefficient = std::exp (-1.0f / (releaseTime * rate));
}

void Compressor::computePhatShelves (float amount) noexcept
{
    shelvesAmount = amount;
    shelvesRate = sampleRate;

    const auto lowGain = std::max (juce::Decibels::decibelsToGain (lowShelfMaxDb * amount), 1.0e-15f);
    const auto highGain = std::max (juce::Decibels::decibelsToGain (highShelfMaxDb * amount), 1.0e-15f);

    // At very low rates a corner at or past Nyquist would give an unstable set; keep it below.
    const auto highestCorner = (float) (maxShelfCornerRatio * sampleRate);

    const auto low = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
        sampleRate, std::min (lowShelfFrequency, highestCorner), shelfQ, lowGain);
    const auto high = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, std::min (highShelfFrequency, highestCorner), shelfQ, highGain);

    for (auto& filter : lowShelf)
        filter.setCoefficients (low);
    for (auto& filter : highShelf)
        filter.setCoefficients (high);
}

void Compressor::processStages (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto channels = std::min (buffer.getNumChannels(), numChannels);

    if (numSamples <= 0 || channels <= 0)
        return;

    // The channels with state; extra channels are left alone.
    auto* const* io = buffer.getArrayOfWritePointers();

    const auto amount = lastAmount;
    const auto phatRuns = ! phatFader.isSettledBypassed();

    // The targets the amount sets, before any stage reads them (no ramp moves another).
    if (phatRuns)
    {
        setTargetIfChanged (inputGain, inputGainFor (amount));
        setTargetIfChanged (smoothedPhatAmount, amount);
    }

    setTargetIfChanged (smoothedAmount, amount);
    setTargetIfChanged (cleanBlend, maxCleanBlend * amount);

    if (phatRuns && isSettledWithPhat())
    {
        // Settled, the times and shelves are worked out here for the settled path; a mono block
        // takes the general path, which asks for the same.
        updateTimes (amount);
        updatePhatShelves (smoothedPhatAmount.getCurrentValue());

        // Makeup at exactly 1 or 0, or no clean share, keeps the separate steps, so signed zeros
        // and denormals cannot change.
        const auto makeup = makeupGain.getTargetValue();
        const auto share = cleanBlend.getCurrentValue();
        settledGainsInOnePass = ! (makeup == 1.0f || makeup == 0.0f || share == 0.0f);

        if (channels == numChannels)
        {
            processSettledStereo (io[0], io[1], numSamples);
            return;
        }
    }

    workBuffer.setSize (channels, numSamples, false, false, true);
    processPhat (io, channels, numSamples, amount);

    // Outside a fade the compressed signal is the output itself: compress in place.
    const auto fading = compressorFader.isFading();
    float* compressed[numChannels] {};
    const float* clean[numChannels] {};

    if (fading)
        compressorBuffer.setSize (channels, numSamples, false, false, true);

    for (int channel = 0; channel < channels; ++channel)
    {
        clean[channel] = workBuffer.getReadPointer (channel);

        if (fading)
        {
            compressed[channel] = compressorBuffer.getWritePointer (channel);
            std::copy (io[channel], io[channel] + numSamples, compressed[channel]);
        }
        else
        {
            compressed[channel] = io[channel];
        }
    }

    processCompressor (compressed, amount, numSamples, channels);

    if (! makeupGain.isSmoothing() && ! cleanBlend.isSmoothing())
    {
        addMakeupAndClean (compressed, clean, channels, numSamples);
    }
    else
    {
        applyGain (makeupGain, compressed, channels, numSamples);
        addClean (compressed, clean, channels, numSamples);
    }

    if (fading)
    {
        juce::AudioBuffer<float> block (io, channels, numSamples);
        compressorFader.mix (workBuffer, compressorBuffer, block);
    }
}

void Compressor::addMakeupAndClean (float* const* compressed,
                                    const float* const* clean,
                                    int channels,
                                    int numSamples) noexcept
{
    // Both settled: the makeup gain (nothing at 1, silence at 0) and the clean share (nothing
    // at 0) in one pass per channel, the same operations as one pass each.
    const auto makeup = makeupGain.getTargetValue();
    const auto share = cleanBlend.getCurrentValue();

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = compressed[channel];
        const auto* cleanSamples = clean[channel];

        if (makeup == 1.0f || makeup == 0.0f || share == 0.0f)
        {
            applySettledGain (samples, makeup, numSamples);

            if (share != 0.0f)
                for (int i = 0; i < numSamples; ++i)
                    samples[i] += cleanSamples[i] * share;
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = samples[i] * makeup + cleanSamples[i] * share;
        }
    }
}

void Compressor::addClean (float* const* compressed, const float* const* clean, int channels, int numSamples) noexcept
{
    if (cleanBlend.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto share = cleanBlend.getNextValue();

            for (int channel = 0; channel < channels; ++channel)
                compressed[channel][i] += share * clean[channel][i];
        }
    }
    else if (const auto share = cleanBlend.getCurrentValue(); share != 0.0f)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                compressed[channel][i] += clean[channel][i] * share;
    }
}

void Compressor::processPhat (float* const* block, int channels, int numSamples, float amount)
{
    // workBuffer receives the clean signal, delayed like the driven one.
    if (phatFader.isSettledBypassed())
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            cleanDelays[(size_t) channel].process (block[channel], block[channel], numSamples);
            std::copy (block[channel], block[channel] + numSamples, workBuffer.getWritePointer (channel));
        }

        smoothedPhatAmount.setCurrentAndTargetValue (amount);
        return;
    }

    const float* clean[numChannels] {};

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* delayed = workBuffer.getWritePointer (channel);
        cleanDelays[(size_t) channel].process (block[channel], delayed, numSamples);
        clean[channel] = delayed;
    }

    applyGain (inputGain, block, channels, numSamples);

    if (channels == numChannels)
    {
        TanhSaturator::processStereo (saturators[0], saturators[1], block[0], block[1], numSamples);
    }
    else
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = block[channel];
            auto& saturator = saturators[(size_t) channel];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = (float) saturator.processSample ((double) samples[i]);
        }
    }

    if (channels == numChannels && ! smoothedPhatAmount.isSmoothing())
    {
        processSettledPhatStereo (block, clean, numSamples);
    }
    else
    {
        for (int channel = 0; channel < channels; ++channel)
            alignmentDelays[(size_t) channel].process (block[channel], numSamples);

        float share;

        if (smoothedPhatAmount.isSmoothing())
        {
            share = 0.0f;

            for (int i = 0; i < numSamples; ++i)
            {
                share = smoothedPhatAmount.getNextValue();
                const auto wet = maxPhatBlend * share;

                for (int channel = 0; channel < channels; ++channel)
                    block[channel][i] = wet * block[channel][i] + (1.0f - wet) * clean[channel][i];
            }
        }
        else
        {
            share = smoothedPhatAmount.getCurrentValue();
            const auto wet = maxPhatBlend * share;

            for (int channel = 0; channel < channels; ++channel)
            {
                auto* samples = block[channel];
                const auto* cleanSamples = clean[channel];

                for (int i = 0; i < numSamples; ++i)
                    samples[i] = wet * samples[i] + (1.0f - wet) * cleanSamples[i];
            }
        }

        updatePhatShelves (share);

        for (int channel = 0; channel < channels; ++channel)
        {
            lowShelf[(size_t) channel].process (block[channel], numSamples);
            highShelf[(size_t) channel].process (block[channel], numSamples);
        }
    }

    // Settled on, the processed signal is already in place.
    if (phatFader.isFading())
    {
        juce::AudioBuffer<float> view (block, channels, numSamples);
        phatFader.mix (workBuffer, view, view);
    }
}

void Compressor::processSettledPhatStereo (float* const* block, const float* const* clean, int numSamples) noexcept
{
    // The blend settled: alignment delay, blend and shelves of both channels in one pass.
    const auto share = smoothedPhatAmount.getCurrentValue();
    updatePhatShelves (share);
    runSettledPhatStereo (block, clean, numSamples, maxPhatBlend * share);
    snapShelves();
}

void Compressor::runSettledPhatStereo (float* const* block,
                                       const float* const* clean,
                                       int numSamples,
                                       float wet) noexcept
{
    runSettledPhatStereo (block[0], block[1], clean[0], clean[1], numSamples, wet);
}

void Compressor::runSettledPhatStereo (float* __restrict left,
                                       float* __restrict right,
                                       const float* __restrict cleanLeft,
                                       const float* __restrict cleanRight,
                                       int numSamples,
                                       float wet) noexcept
{
    // The samples do not overlap the filters, so their states can stay in registers for the
    // whole loop without copies of the filters going in and out.
    // computePhatShelves gives both channels' shelves the same coefficients: one set serves both.
    const auto& low = lowShelf[0];
    const auto& high = highShelf[0];

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = phatSample (alignmentDelays[0], lowShelf[0], highShelf[0], low, high, left[i], cleanLeft[i], wet);
        right[i] = phatSample (alignmentDelays[1], lowShelf[1], highShelf[1], low, high, right[i], cleanRight[i], wet);
    }
}

void Compressor::snapShelves() noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        lowShelf[channel].snapState();
        highShelf[channel].snapState();
    }
}

void Compressor::processCompressor (float* const* samples, float amount, int numSamples, int channels)
{
    if (smoothedAmount.isSmoothing() || smoothedThreshold.isSmoothing() || smoothedRatio.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            updateTimes (smoothedAmount.getNextValue());
            const auto thresholdDb = smoothedThreshold.getNextValue();
            const auto ratio = smoothedRatio.getNextValue();

            // The same gain computer, one sample at a time.
            processGainRun (samples, i, 1, channels, thresholdDb, ratio);
        }
    }
    else
    {
        updateTimes (amount);
        const auto thresholdDb = smoothedThreshold.getCurrentValue();
        const auto ratio = smoothedRatio.getCurrentValue();

        for (int start = 0; start < numSamples; start += gainRunLength)
            processGainRun (samples, start, std::min (gainRunLength, numSamples - start), channels, thresholdDb, ratio);
    }
}

void Compressor::processGainRun (float* const* channelSamples,
                                 int start,
                                 int length,
                                 int channels,
                                 float thresholdDb,
                                 float ratio) noexcept
{
    float gains[gainRunLength];
    float* samples[numChannels] {};

    for (int channel = 0; channel < channels; ++channel)
        samples[channel] = channelSamples[channel] + start;

    computeGains (samples, length, channels, thresholdDb, ratio, gains);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            samples[channel][i] *= gains[i];
}

// Out of line: inlined into the settled path, its serial loop was given fewer registers and
// cost more per sample.
__attribute__ ((noinline)) void Compressor::computeGains (const float* const* samples,
                                                          int length,
                                                          int channels,
                                                          float thresholdDb,
                                                          float ratio,
                                                          float* gains) noexcept
{
    // The gain computer, over a run of samples with its steps each in a loop of its own: the
    // detector, the logarithms, the ballistics, the powers. So the library calls need not wait
    // on the serial parts, nor on each other.
    float levels[gainRunLength];
    auto smoothedEnvelope = envelope;

    for (int i = 0; i < length; ++i)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto sample = samples[channel][i];
            peak = std::max (peak, sample * sample);
        }

        smoothedEnvelope = peak + envelopeCoefficient * (smoothedEnvelope - peak);
        levels[i] = smoothedEnvelope;
    }

    envelope = smoothedEnvelope;

    for (int i = 0; i < length; ++i)
        levels[i] = std::max (3.0103f * std::log2 (std::max (levels[i], 1.0e-16f)) - thresholdDb, 0.0f);

    auto overshoot = smoothedOvershoot;
    auto ratioInUse = effectiveRatio;
    auto armed = transientArmed;
    auto hold = holdCounter;

    for (int i = 0; i < length; ++i)
    {
        const auto level = levels[i];

        if (hold >= 1)
            --hold;

        const auto rise = level - overshoot;

        if (! armed && rise < transientRearmDb)
        {
            armed = true;
        }
        else if (armed && hold == 0 && rise > transientRiseDb)
        {
            ratioInUse = transientRatio;
            armed = false;
            hold = holdLength;
        }

        float ratioCoefficient;

        if (level > overshoot)
        {
            overshoot = level + attackCoefficient * (overshoot - level);
            ratioCoefficient = ratioAttackCoefficient;
        }
        else
        {
            overshoot = level + releaseCoefficient * (overshoot - level);
            ratioCoefficient = ratioReleaseCoefficient;
        }

        ratioInUse = ratio + ratioCoefficient * (ratioInUse - ratio);

        const auto usedRatio = std::max (ratioInUse, 1.0f);
        gains[i] = -overshoot * (usedRatio - 1.0f) / usedRatio;
    }

    smoothedOvershoot = overshoot;
    effectiveRatio = ratioInUse;
    transientArmed = armed;
    holdCounter = hold;

    for (int i = 0; i < length; ++i)
        gains[i] = juce::Decibels::decibelsToGain (gains[i]);
}

bool Compressor::isSettledWithPhat() const noexcept
{
    return ! compressorFader.isBypassed() && ! compressorFader.isFading() && ! phatFader.isBypassed()
           && ! phatFader.isFading() && ! inputGain.isSmoothing() && ! smoothedPhatAmount.isSmoothing()
           && ! smoothedAmount.isSmoothing() && ! smoothedThreshold.isSmoothing() && ! smoothedRatio.isSmoothing()
           && ! makeupGain.isSmoothing() && ! cleanBlend.isSmoothing();
}

void Compressor::processSettledStereo (float* left, float* right, int numSamples) noexcept
{
    // Both stages on, neither fading, every ramp at rest: the stages of the general path run by
    // run, without its buffer copies and layered calls. Per sample the same operations in the
    // same order, so the same output. The shelves snap their state at the end of the block only,
    // as their own block loop does. The times and shelves are already worked out for the amount.
    const auto drive = inputGain.getTargetValue();
    const auto wet = maxPhatBlend * smoothedPhatAmount.getCurrentValue();
    const auto thresholdDb = smoothedThreshold.getCurrentValue();
    const auto ratio = smoothedRatio.getCurrentValue();
    const auto makeup = makeupGain.getTargetValue();
    const auto share = cleanBlend.getCurrentValue();

    for (int start = 0; start < numSamples; start += gainRunLength)
    {
        const auto length = std::min (gainRunLength, numSamples - start);
        float* const run[numChannels] { left + start, right + start };
        float cleanLeft[gainRunLength + latencyInSamples], cleanRight[gainRunLength + latencyInSamples];
        float gains[gainRunLength];
        const float* const clean[numChannels] { cleanLeft, cleanRight };

        driveStereo (run[0], run[1], cleanLeft, cleanRight, drive, length);

        runSettledPhatStereo (run, clean, length, wet);

        computeGains (run, length, numChannels, thresholdDb, ratio, gains);

        if (settledGainsInOnePass)
            addGainMakeupAndClean (run[0], run[1], cleanLeft, cleanRight, gains, makeup, share, length);
        else
            applyGainsThenMakeupAndClean (run, clean, gains, length);
    }

    snapShelves();
}

void Compressor::driveStereo (float* __restrict left,
                              float* __restrict right,
                              float* __restrict cleanLeft,
                              float* __restrict cleanRight,
                              float drive,
                              int length) noexcept
{
    // The clean delay, the input gain and the saturator in one pass. A drive of 1 multiplies
    // exactly, as skipping the gain would.
    cleanDelays[0].beginRun (cleanLeft);
    cleanDelays[1].beginRun (cleanRight);

    for (int i = 0; i < length; ++i)
    {
        cleanLeft[i + latencyInSamples] = left[i];
        cleanRight[i + latencyInSamples] = right[i];
        left[i] = (float) saturators[0].step ((double) (left[i] * drive));
        right[i] = (float) saturators[1].step ((double) (right[i] * drive));
    }

    cleanDelays[0].endRun (cleanLeft, length);
    cleanDelays[1].endRun (cleanRight, length);
}

void Compressor::applyGainsThenMakeupAndClean (float* const* samples,
                                               const float* const* clean,
                                               const float* gains,
                                               int length) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            samples[channel][i] *= gains[i];

    addMakeupAndClean (samples, clean, numChannels, length);
}

} // namespace vn::Zorch2

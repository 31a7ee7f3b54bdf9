/*
 * Raises audio to a multiple of its rate and brings it back, doubling or halving once per stage
 * with half-band filters made of two all-pass branches. The constructor designs the filters, works
 * out their latency and selects compile-time kernels where the section counts match.
 * initProcessing then sizes the buffers; until it has run, both processing calls do nothing.
 * processSamplesUp fills the upsampled buffer and hands out a view of it, and processSamplesDown
 * filters that same buffer into the caller's block. Stereo blocks use the kernels if there are
 * any, others go stage by stage, and both paths share one layout of filter states.
 */
#include "engine/dsp/Oversampler.h"

#include "engine/dsp/FloatLanes.h"

#include <cmath>

namespace vn::Zorch2
{

namespace
{
    using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;
    using Stage = Oversampler::Stage;
    using Branches = Oversampler::Branches;
    using Stages = std::array<Stage, Oversampler::maxStages>;

    //==============================================================================
    // The settings JUCE's constructor gives each stage at the lower quality.
    float transitionWidthUp (int stage) { return 0.12f * (stage == 0 ? 0.5f : 1.0f); }
    // Stage 0 gets 0.075 and later stages 0.15: the first stage works closest to the audio band
    // and needs the steeper filter.
    float transitionWidthDown (int stage) { return 0.15f * (stage == 0 ? 0.5f : 1.0f); }
    float stopbandUp (int stage) { return -70.0f + 8.0f * (float) stage; }
    float stopbandDown (int stage) { return -60.0f + 8.0f * (float) stage; }

    // Reduces a designed structure to one coefficient per section. Each section is an all-pass in
    // steps of two samples, (a + z^-2) / (1 + a z^-2), so at the lower rate it becomes a
    // first-order all-pass with the single coefficient a, found at index 0.
    Branches branchesOf (const Structure& structure)
    {
        Branches branches;
        jassert (structure.directPath.size() <= Oversampler::maxSections);
        jassert (structure.delayedPath.size() - 1 <= Oversampler::maxSections);

        for (auto i = 0; i < structure.directPath.size(); ++i)
            branches.direct[(size_t) branches.numDirect++] = structure.directPath.getObjectPointer (i)->coefficients[0];

        // The delayed branch starts with its pure delay, which the polyphase form gets for free.
        for (auto i = 1; i < structure.delayedPath.size(); ++i)
            branches.delayed[(size_t) branches.numDelayed++] =
                structure.delayedPath.getObjectPointer (i)->coefficients[0];

        for (int n = 0; n < Oversampler::maxSections; ++n)
        {
            // Each coefficient is repeated for both channels, so one row feeds the four lanes of
            // the stereo path. A section that one branch lacks gets 0 there.
            const auto direct = n < branches.numDirect ? branches.direct[(size_t) n] : 0.0f;
            const auto delayed = n < branches.numDelayed ? branches.delayed[(size_t) n] : 0.0f;
            const float lanes[] = { direct, direct, delayed, delayed };
            std::copy (std::begin (lanes), std::end (lanes), branches.laneCoefficients[n]);
        }

        return branches;
    }

    /** The whole polyphase structure as one high-order filter, for its latency. */
    juce::dsp::IIR::Coefficients<float> combinedCoefficients (const Structure& structure)
    {
        using Polynomial = juce::dsp::Polynomial<float>;
        constexpr auto one = 1.0f;

        Polynomial numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });

        const auto multiplyIn =
            [] (const juce::dsp::IIR::Coefficients<float>* path, Polynomial& numerator, Polynomial& denominator) {
            // JUCE stores the coefficients divided by a0 and leaves a0 out: b0, b1, a1 for first
            // order and b0, b1, b2, a1, a2 for second order. That is why the constant one is put
            // back in each denominator.
            const auto* c = path->getRawCoefficients();

            if (path->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[3], c[4] }));
            }
        };

        for (auto* section : structure.directPath)
            multiplyIn (section, numerator1, denominator1);

        for (auto* section : structure.delayedPath)
            multiplyIn (section, numerator2, denominator2);

        // The branches run in parallel, so N1/D1 + N2/D2 = (N1 D2 + N2 D1) / (D1 D2). The factor
        // of one half is left out, which does not alter the phase.
        auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
        auto denominator = denominator1.getProductWith (denominator2);

        juce::dsp::IIR::Coefficients<float> result;
        result.coefficients.clear();
        const auto inversion = one / denominator[0];

        for (int i = 0; i <= numerator.getOrder(); ++i)
            result.coefficients.add (numerator[i] * inversion);

        for (int i = 1; i <= denominator.getOrder(); ++i)
            result.coefficients.add (denominator[i] * inversion);

        return result;
    }

    // Measures the phase delay at a frequency close to zero, where a phase of -0.0025133 radians,
    // for example, means 4 samples. The result counts samples at the stage's higher rate.
    float latencyOf (const Structure& structure)
    {
        constexpr auto frequency = 0.0001;
        const auto phase = combinedCoefficients (structure).getPhaseForFrequency (frequency, 1.0);
        return static_cast<float> (-phase / (frequency * juce::MathConstants<double>::twoPi));
    }

    //==============================================================================
    // The general path: one stage, one channel at a time, as JUCE's stages run.
    void upStage (Branches& b, int channel, const float* input, float* output, int numInput) noexcept
    {
        // The direct branch makes the even outputs and the delayed branch the odd ones, both from
        // the same input sample; the interleaving supplies the one-sample delay between the
        // branches.
        for (int i = 0; i < numInput; ++i)
        {
            auto x = input[i];

            for (int n = 0; n < b.numDirect; ++n)
            {
                const auto alpha = b.direct[(size_t) n];
                // One coefficient and one state make the all-pass. With alpha 0.5 and a zero
                // state, the inputs 1, 0 give 0.5 and then 0.75, the state going to 0.75 and then
                // -0.375. out must be formed before the state is overwritten.
                const auto out = alpha * x + b.state[n][channel];
                b.state[n][channel] = x - alpha * out;
                x = out;
            }

            output[i << 1] = x;
            x = input[i];

            for (int n = 0; n < b.numDelayed; ++n)
            {
                const auto alpha = b.delayed[(size_t) n];
                const auto out = alpha * x + b.state[n][2 + channel];
                b.state[n][2 + channel] = x - alpha * out;
                x = out;
            }

            output[(i << 1) + 1] = x;
        }
    }

    void downStage (Branches& b, float& delay, int channel, const float* input, float* output, int numOutput) noexcept
    {
        for (int i = 0; i < numOutput; ++i)
        {
            // Even inputs go to the direct branch and odd ones to the delayed branch, so the
            // sections run at the lower rate.
            auto x = input[i << 1];

            for (int n = 0; n < b.numDirect; ++n)
            {
                const auto alpha = b.direct[(size_t) n];
                const auto out = alpha * x + b.state[n][channel];
                b.state[n][channel] = x - alpha * out;
                x = out;
            }

            const auto directOut = x;
            x = input[(i << 1) + 1];

            for (int n = 0; n < b.numDelayed; ++n)
            {
                const auto alpha = b.delayed[(size_t) n];
                const auto out = alpha * x + b.state[n][2 + channel];
                b.state[n][2 + channel] = x - alpha * out;
                x = out;
            }

            // The delayed branch's result is used one output later, so delay must be read before
            // it is replaced. Being a reference, it carries over to the next block. Halving the
            // sum keeps a constant signal at its level.
            output[i] = (delay + directOut) * 0.5f;
            delay = x;
        }
    }

    //==============================================================================
    // The stereo path. Four lanes: channel 0 direct, channel 1 direct, channel 0 delayed,
    // channel 1 delayed. Each lane does exactly what the general path does for it.
    using Lanes = FloatLanes;

    /** The end-of-block snap of filter states, four at a time: kept where the magnitude is
        above the threshold, else +0 (NaN and -0 included).
    */
    Lanes snappedToZero (Lanes x) noexcept
    {
        // The test asks whether the threshold lies below the magnitude; a NaN fails it and is
        // replaced. Clearing tiny values stops silence from leaving slow denormal numbers in the
        // recursion.
        return Lanes::select (Lanes::whereBelow (Lanes::all (1.0e-8f), Lanes::absolute (x)), x, Lanes::all (0.0f));
    }

    /** The all-pass sections of one direction of one stage, their count known when compiling.
        With partial, the delayed branch has one section fewer than the direct one.
    */
    template <int count, bool partial>
    struct Sections
    {
        static_assert (count >= 1 && count <= Oversampler::maxSections);

        // Both counts must match exactly: Sections<2, true> takes two direct sections and one
        // delayed.
        static bool fits (const Branches& b) noexcept
        {
            return b.numDirect == count && b.numDelayed == (partial ? count - 1 : count);
        }

        void load (const Branches& b) noexcept
        {
            for (int n = 0; n < count; ++n)
            {
                alpha[n] = Lanes::loadAligned (b.laneCoefficients[n]);
                state[n] = Lanes::loadAligned (b.state[n]);
            }
        }

        /** Stores the state snapped to zero, as every block ends. */
        void save (Branches& b) const noexcept
        {
            // With partial, the last row's delayed lanes are written too; the general path stops
            // at numDelayed and does not read them.
            for (int n = 0; n < count; ++n)
                snappedToZero (state[n]).storeAligned (b.state[n]);
        }

        Lanes process (Lanes x) noexcept
        {
            for (int n = 0; n < count; ++n)
            {
                // A coefficient of 0 does not make a section neutral: out would be the old state
                // and the state the new input, a delay of one sample. Hence the selection below
                // for the missing delayed section.
                const auto out = alpha[n] * x + state[n];
                state[n] = x - alpha[n] * out;
                // The delayed lanes of a section they do not have keep their input.
                x = partial && n == count - 1 ? Lanes::lowOfFirstHighOfSecond (out, x) : out;
            }

            return x;
        }

        static constexpr auto size = static_cast<size_t> (count);
        Lanes alpha[size];
        Lanes state[size];
    };

    /** Upsampling through the stages in order, each output pair feeding the next stage. */
    template <typename... Shapes>
    struct UpChain
    {
        // The empty chain ends the recursion of load and save. It has no run, because the last
        // real stage writes the samples itself.
        void load (const Stages&, size_t) noexcept {}
        void save (Stages&, size_t) const noexcept {}
    };

    template <typename First, typename... Rest>
    struct UpChain<First, Rest...>
    {
        static constexpr int outputsPerInput = 2 << sizeof...(Rest);

        void load (const Stages& stages, size_t index) noexcept
        {
            sections.load (stages[index].up);
            next.load (stages, index + 1);
        }

        void save (Stages& stages, size_t index) const noexcept
        {
            sections.save (stages[index].up);
            next.save (stages, index + 1);
        }

        /** x holds one sample of each channel in both branches' lanes. */
        void run (Lanes x, float* out0, float* out1) noexcept
        {
            const auto pair = sections.process (x);

            if constexpr (sizeof...(Rest) == 0)
            {
                pair.storeDeinterleavedPairs (out0, out1);
            }
            else
            {
                // The earlier output must pass through the next stage first, as its filter states
                // advance in time order. In a chain of three stages the first stage's two outputs
                // fill samples 0 to 3 and 4 to 7.
                constexpr int half = outputsPerInput / 2;
                next.run (Lanes::lowHalves (pair, pair), out0, out1);
                next.run (Lanes::highHalf (pair), out0 + half, out1 + half);
            }
        }

        First sections;
        UpChain<Rest...> next;
    };

    /** Downsampling: each stage takes two outputs of the stage above it. */
    template <typename... Shapes>
    struct DownChain
    {
        void load (const Stages&, size_t) noexcept {}
        void save (Stages&, size_t) const noexcept {}
    };

    template <typename First, typename... Rest>
    struct DownChain<First, Rest...>
    {
        static constexpr int inputsPerOutput = 2 << sizeof...(Rest);

        void load (const Stages& stages, size_t index) noexcept
        {
            const auto& stage = stages[index];
            sections.load (stage.down);
            // The waiting results sit in the high lanes, where process leaves the delayed branch's
            // output.
            delayed = Lanes::of (0.0f, 0.0f, stage.downDelay[0], stage.downDelay[1]);
            next.load (stages, index + 1);
        }

        void save (Stages& stages, size_t index) const noexcept
        {
            auto& stage = stages[index];
            sections.save (stage.down);

            alignas (16) float values[4];
            // The low lanes are dropped: the direct results have already gone into an output.
            delayed.storeAligned (values);
            stage.downDelay[0] = values[2];
            stage.downDelay[1] = values[3];
            next.save (stages, index + 1);
        }

        /** One output sample of this stage, in lanes 0 and 1. */
        Lanes run (const float* in0, const float* in1) noexcept
        {
            Lanes x;

            if constexpr (sizeof...(Rest) == 0)
            {
                x = Lanes::interleavedPairs (in0, in1);
            }
            else
            {
                constexpr int half = inputsPerOutput / 2;
                // Two separate statements fix the order: the stage above must filter its earlier
                // samples first. Of each result just lanes 0 and 1 are meaningful, and lowHalves
                // joins those.
                const auto first = next.run (in0, in1);
                const auto second = next.run (in0 + half, in1 + half);
                x = Lanes::lowHalves (first, second);
            }

            const auto branches = sections.process (x);
            // Moves the previous delayed results down beside the current direct ones; the sums in
            // the high lanes are left unused.
            const auto out = (Lanes::highHalf (delayed) + branches) * Lanes::all (0.5f);
            delayed = branches;
            return out;
        }

        First sections;
        Lanes delayed;
        DownChain<Rest...> next;
    };

    template <typename... Shapes>
    void runUp (Stages& stages, const float* const* input, float* const* output, int numSamples) noexcept
    {
        constexpr int factor = 1 << sizeof...(Shapes);
        UpChain<Shapes...> chain;
        // The filter states live in the local chain during the block, so the save at the end is
        // needed for the next block to continue from them. Shapes must be listed from stage 0
        // upwards.
        chain.load (stages, 0);

        const auto* in0 = input[0];
        const auto* in1 = input[1];

        for (int i = 0; i < numSamples; ++i)
            chain.run (Lanes::of (in0[i], in1[i], in0[i], in1[i]), output[0] + i * factor, output[1] + i * factor);

        chain.save (stages, 0);
    }

    template <typename... Shapes>
    void runDown (Stages& stages,
                  Oversampler::FractionalDelay& delay,
                  const float* const* input,
                  float* const* output,
                  int numSamples) noexcept
    {
        constexpr int factor = 1 << sizeof...(Shapes);
        DownChain<Shapes...> chain;
        chain.load (stages, 0);

        if (delay.active)
        {
            // A first-order all-pass delays by a fraction of a sample at the base rate: y =
            // previous x + alpha * (x - previous y). Lanes 0 and 1 carry the two channels; the
            // other two are not read.
            const auto alpha = Lanes::all (delay.alpha);
            auto previousInput = Lanes::of (delay.previousInput[0], delay.previousInput[1], 0.0f, 0.0f);
            auto previousOutput = Lanes::of (delay.previousOutput[0], delay.previousOutput[1], 0.0f, 0.0f);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = chain.run (input[0] + i * factor, input[1] + i * factor);
                previousOutput = previousInput + alpha * (x - previousOutput);
                previousInput = x;
                output[0][i] = previousOutput.first();
                output[1][i] = previousOutput.second();
            }

            delay.previousInput = { previousInput.first(), previousInput.second() };
            delay.previousOutput = { previousOutput.first(), previousOutput.second() };
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto y = chain.run (input[0] + i * factor, input[1] + i * factor);
                output[0][i] = y.first();
                output[1][i] = y.second();
            }
        }

        chain.save (stages, 0);
    }

    template <typename... Shapes>
    bool fitsUp (const Stages& stages) noexcept
    {
        size_t index = 0;
        // The && fold runs from left to right, so index pairs each shape with its stage; the first
        // mismatch ends it.
        return (Shapes::fits (stages[index++].up) && ...);
    }

    template <typename... Shapes>
    bool fitsDown (const Stages& stages) noexcept
    {
        size_t index = 0;
        return (Shapes::fits (stages[index++].down) && ...);
    }

    // The section counts of JUCE's lower-quality design, stage by stage. Any other design
    // takes the general path.
    using Up0 = Sections<3, true>;
    using Up1 = Sections<2, false>;
    using Up2 = Sections<2, true>;
    using Down0 = Sections<2, false>;
    using Down1 = Sections<2, true>;
    using Down2 = Sections<1, false>;
} // namespace

//==============================================================================
Oversampler::Oversampler (int stageCount)
    : juce::dsp::Oversampling<float> ((size_t) numChannels,
                                      (size_t) juce::jlimit (1, maxStages, stageCount),
                                      filterHalfBandPolyphaseIIR,
                                      false,
                                      true),
      numStages (juce::jlimit (1, maxStages, stageCount))
{
    auto order = 1;

    for (int s = 0; s < numStages; ++s)
    {
        const auto up = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            transitionWidthUp (s), stopbandUp (s));
        const auto down = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            transitionWidthDown (s), stopbandDown (s));

        auto& stage = stages[(size_t) s];
        stage.up = branchesOf (up);
        stage.down = branchesOf (down);

        auto stageLatency = latencyOf (up);
        stageLatency += latencyOf (down);

        order *= 2;
        // Converts to samples at the base rate: 4 samples of latency at stage 1, which runs at
        // four times that rate, count as 1.
        filterLatency += stageLatency / static_cast<float> (order);
    }

    // The delay that brings the latency up to whole samples, short ones avoided.
    fractionalDelay = 1.0f - (filterLatency - std::floor (filterLatency));

    // A filter latency of 3.2 leaves 0.8, used as it is for a total of 4. A latency of 3.7 leaves
    // 0.3, which is raised to 1.3 for a total of 5. A whole latency gives exactly 1 here and needs
    // no delay.
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // JUCE's Thiran line for that delay: it moves all of a delay from 0.618 to 1.618 samples
    // into the all-pass, whose coefficient follows from the fraction.
    delay.active = fractionalDelay > 0.0f;
    auto whole = (int) std::floor (fractionalDelay);
    auto fraction = fractionalDelay - (float) whole;

    // A delay of 1.3 splits into 1 and 0.3 and is put together again as 0 and 1.3. The delay stays
    // below 1.618, so the whole part ends at 0 and no line of past samples is needed.
    if (fraction < 0.618f && whole >= 1)
    {
        fraction++;
        whole--;
    }

    jassert (! delay.active || (whole == 0 && fraction > 0.0f));
    // A delay of 1.3 gives -0.3 / 2.3, about -0.13, and 0.8 gives 0.2 / 1.8, about 0.11. An
    // inactive delay gets 1, which is not used.
    delay.alpha = (1.0f - fraction) / (1.0f + fraction);

    // Up and down kernels are assigned as a pair, when both directions match; a mismatch in one
    // leaves both to the general path.
    if (numStages == 1 && fitsUp<Up0> (stages) && fitsDown<Down0> (stages))
    {
        upKernel = &runUp<Up0>;
        downKernel = &runDown<Down0>;
    }
    else if (numStages == 2 && fitsUp<Up0, Up1> (stages) && fitsDown<Down0, Down1> (stages))
    {
        upKernel = &runUp<Up0, Up1>;
        downKernel = &runDown<Down0, Down1>;
    }
    else if (numStages == 3 && fitsUp<Up0, Up1, Up2> (stages) && fitsDown<Down0, Down1, Down2> (stages))
    {
        upKernel = &runUp<Up0, Up1, Up2>;
        downKernel = &runDown<Down0, Down1, Down2>;
    }
}

void Oversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    juce::dsp::Oversampling<float>::initProcessing (maximumNumberOfSamplesBeforeOversampling);

    capacity = (int) maximumNumberOfSamplesBeforeOversampling;
    // A capacity of 512 with three stages needs 4096 samples here and, below, 1024 and 2048 for
    // the steps between. The last stage writes to upsampled, so it has no buffer of its own.
    upsampled.setSize (numChannels, capacity << numStages, false, false, true);

    for (int s = 0; s + 1 < numStages; ++s)
        stageBuffers[(size_t) s].setSize (numChannels, capacity << (s + 1), false, false, true);

    ready = true;
    reset();
}

void Oversampler::reset() noexcept
{
    juce::dsp::Oversampling<float>::reset();

    for (auto& stage : stages)
    {
        for (auto* branches : { &stage.up, &stage.down })
            for (auto& section : branches->state)
                std::fill (std::begin (section), std::end (section), 0.0f);

        stage.downDelay.fill (0.0f);
    }

    delay.previousInput.fill (0.0f);
    delay.previousOutput.fill (0.0f);
}

// Gives the general path the same end-of-block treatment that the kernels apply in save. Each
// direction is handled after its own call, so the other one's states are left as they are.
void Oversampler::snapStatesToZero (bool upDirection) noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        auto& branches = upDirection ? stages[(size_t) s].up : stages[(size_t) s].down;

        for (auto& section : branches.state)
            snappedToZero (FloatLanes::loadAligned (section)).storeAligned (section);
    }
}

juce::dsp::AudioBlock<float>
    Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (! ready)
        return {};

    jassert ((int) inputBlock.getNumSamples() <= capacity);
    // In a release build, a block longer than the prepared capacity is cut to it.
    const auto numSamples = juce::jmin ((int) inputBlock.getNumSamples(), capacity);
    const auto channels = juce::jmin ((int) inputBlock.getNumChannels(), numChannels);

    // The kernels read two channel pointers, so a mono block takes the general path.
    if (channels == numChannels && upKernel != nullptr)
    {
        const float* input[] = { inputBlock.getChannelPointer (0), inputBlock.getChannelPointer (1) };
        upKernel (stages, input, upsampled.getArrayOfWritePointers(), numSamples); // saves its states snapped
    }
    else
    {
        processUpInStages (inputBlock, channels, numSamples);
        snapStatesToZero (true);
    }

    // A view, not a copy: changes made to it are what processSamplesDown later reads. It covers
    // the samples of this block, not the full capacity.
    return juce::dsp::AudioBlock<float> (upsampled).getSubBlock (0, (size_t) (numSamples << numStages));
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (! ready)
        return;

    jassert ((int) outputBlock.getNumSamples() <= capacity);
    const auto numSamples = juce::jmin ((int) outputBlock.getNumSamples(), capacity);
    const auto channels = juce::jmin ((int) outputBlock.getNumChannels(), numChannels);

    if (channels == numChannels && downKernel != nullptr)
    {
        float* output[] = { outputBlock.getChannelPointer (0), outputBlock.getChannelPointer (1) };
        downKernel (stages, delay, upsampled.getArrayOfReadPointers(), output, numSamples); // saves its states snapped
        return;
    }

    processDownInStages (outputBlock, channels, numSamples);
    snapStatesToZero (false);

    if (delay.active)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = outputBlock.getChannelPointer ((size_t) channel);
            auto previousInput = delay.previousInput[(size_t) channel];
            auto previousOutput = delay.previousOutput[(size_t) channel];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                // With alpha -0.13 an impulse of 1 gives -0.13 and then 1 - 0.017 = 0.983, so most
                // of it comes one sample late. The previous input is read here, so it is replaced
                // afterwards.
                previousOutput = previousInput + delay.alpha * (x - previousOutput);
                previousInput = x;
                samples[i] = previousOutput;
            }

            delay.previousInput[(size_t) channel] = previousInput;
            delay.previousOutput[(size_t) channel] = previousOutput;
        }
    }
}

void Oversampler::processUpInStages (const juce::dsp::AudioBlock<const float>& input,
                                     int channels,
                                     int numSamples) noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        // A single stage writes straight to upsampled; with more, the steps between go through
        // their own buffers.
        auto& destination = s + 1 == numStages ? upsampled : stageBuffers[(size_t) s];
        const auto numInput = numSamples << s;

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* source = s == 0 ? input.getChannelPointer ((size_t) channel)
                                        : stageBuffers[(size_t) s - 1].getReadPointer (channel);
            upStage (stages[(size_t) s].up, channel, source, destination.getWritePointer (channel), numInput);
        }
    }
}

void Oversampler::processDownInStages (juce::dsp::AudioBlock<float>& output, int channels, int numSamples) noexcept
{
    // Each stage writes its result over the input of the stage below it.
    for (int s = numStages - 1; s >= 0; --s)
    {
        // The buffers that held the upward steps are reused here, since their contents are not
        // needed once upsampled is filled.
        auto& source = s + 1 == numStages ? upsampled : stageBuffers[(size_t) s];
        auto& stage = stages[(size_t) s];
        // For a block of 512, stage 2 turns 4096 samples into 2048, stage 1 makes 1024 and stage 0
        // makes 512.
        const auto numOutput = numSamples << s;

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* destination = s == 0 ? output.getChannelPointer ((size_t) channel)
                                       : stageBuffers[(size_t) s - 1].getWritePointer (channel);
            downStage (stage.down, stage.downDelay[(size_t) channel], channel, source.getReadPointer (channel),
                       destination, numOutput);
        }
    }
}

} // namespace vn::Zorch2

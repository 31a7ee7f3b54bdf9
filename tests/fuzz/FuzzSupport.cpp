#include "FuzzSupport.h"

#include "TestEnvironment.h"

#include "core/ExternalText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vn::fuzz
{

namespace
{
    constexpr int maximumBlock = 256;
    constexpr double sampleRate = 48000.0;

    // JUCE's debug assertions log to stderr, which the bounded runs close (-close_fd_mask);
    // a failed check is still reported on a copy taken before that.
    int reportFd = 2;
} // namespace

void initialise()
{
    static bool done = false;
    if (done)
        return;

    done = true;
    reportFd = ::dup (2);
    test::isolateUserFolders();

    // Never destroyed (the processor kept for the run outlives every static), but reachable,
    // so that the leak checker has nothing to say.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

Zorch2::PluginAudioProcessor& sharedProcessor()
{
    static auto* processor = [] {
        auto* created = new Zorch2::PluginAudioProcessor();
        created->loadDefaultPreset();
        created->setPlayConfigDetails (2, 2, sampleRate, maximumBlock);
        created->prepareToPlay (sampleRate, maximumBlock);
        return created;
    }();

    return *processor;
}

void pumpMessages()
{
    for (int i = 0; i < 8; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void renderAndCheck (juce::AudioProcessor& processor)
{
    static juce::AudioBuffer<float> buffer (2, maximumBlock);
    static juce::Random random (1);
    juce::MidiBuffer midi;

    for (const auto length : { 1, 64, maximumBlock })
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, length);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                block.setSample (channel, i, 2.0f * random.nextFloat() - 1.0f);

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                if (const auto sample = block.getSample (channel, i); ! (std::abs (sample) <= 4.0f))
                    fail ("output sample " + juce::String (sample) + " at " + juce::String (i));
    }
}

juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    // As files are read: a byte-order mark picks UTF-16, else UTF-8.
    return pluginCore::textFromBytes (data, size);
}

void fail (const juce::String& message)
{
    const auto text = "fuzz check failed: " + message + "\n";
    (void) ::write (reportFd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    std::abort();
}

} // namespace vn::fuzz

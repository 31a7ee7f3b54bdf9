#pragma once

#include "engine/PluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points, which every target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace vn::fuzz
{

/** Once per fuzz program: isolated home folders, JUCE's message manager on this thread. */
void initialise();

/** One processor for the whole run, created (and its default preset loaded) on first use
    and prepared for stereo blocks of up to 256 samples at 48 kHz.
*/
Zorch2::PluginAudioProcessor& sharedProcessor();

/** Runs the pending messages (timers, async updates) without waiting for new ones. */
void pumpMessages();

/** Renders a few short blocks of loud noise through the processor and stops the program
    when any output sample is not finite or lies outside [-4, 4].
*/
void renderAndCheck (juce::AudioProcessor& processor);

/** The fuzz input as text, the way a file is read. */
juce::String textOf (const std::uint8_t* data, std::size_t size);

/** Stops the program with a message: libFuzzer then keeps the input as a crash. */
[[noreturn]] void fail (const juce::String& message);

} // namespace vn::fuzz

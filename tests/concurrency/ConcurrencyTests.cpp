#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vn::test;

// Built and run under ThreadSanitizer (the "tsan" preset): the audio thread automates
// parameters and renders while the message thread saves, restores, loads and switches A/B.
TEST (Concurrency, AudioThreadAutomatesWhileTheMessageThreadRestoresAndSwitches)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    constexpr int blockSize = 128;
    processor->prepareToPlay (48000.0, blockSize);

    juce::Array<juce::MemoryBlock> states;
    for (const auto drive : { 10.0f, 60.0f })
    {
        auto other = makeProcessor();
        setPlain (*other, "drive", drive);
        setPlain (*other, "filterFreq", drive * 100.0f);
        states.add (saveState (*other));
    }

    const auto preset = processor->presetsManager.userFolder.getChildFile ("Concurrency.vnpreset");
    writePreset (*processor, preset);

    RecordingPresetsListener listener (processor->presetsManager);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto& drive = parameter (*processor, "drive");
        auto& crush = parameter (*processor, "crush");

        for (int i = 0; ! stop.load() && i < 5000000; ++i)
        {
            drive.setValueNotifyingHost ((float) (i % 100) * 0.01f);
            crush.setValueNotifyingHost ((float) (i % 37) / 37.0f);
            buffer.clear();
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        const auto saved = saveState (*processor);
        restoreState (*processor, states[round % states.size()]);
        processor->switchToSlot (round % 2 == 0 ? false : true);
        processor->copyToInactiveSlot();
        processor->presetsManager.loadPresetFile (preset, nullptr);
        restoreState (*processor, saved);
        (void) processor->presetsManager.currentPresetPath.get();
        deliverWaitingMessages();
    }

    stop = true;
    audio.join();
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_GT (blocks.load(), 0);
    for (const auto& event : listener.events)
        EXPECT_TRUE (event.onMessageThread);

    preset.deleteFile();
}

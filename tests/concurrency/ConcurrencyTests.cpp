#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// A host makes and destroys a plug-in's instances on threads of its own, each holding JUCE with a
// ScopedJuceInitialiser_GUI, while others live: no holder may be lost, or JUCE shuts down under
// the instances still there (ThreadSanitizer names the count's race; a lost update shows here too).
TEST (Concurrency, JuceStaysUpWhileHoldersComeAndGoOnSeveralThreads)
{
    // This program's own holder keeps JUCE up throughout.
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    ASSERT_NE (messageManager, nullptr);

    std::vector<std::thread> hosts;

    for (int thread = 0; thread < 8; ++thread)
        hosts.emplace_back ([] {
            for (int i = 0; i < 100000; ++i)
                const juce::ScopedJuceInitialiser_GUI instance;
        });

    for (auto& host : hosts)
        host.join();

    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), messageManager)
        << "JUCE was shut down (and started again) while it was held";
}

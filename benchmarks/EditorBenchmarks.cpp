// The editor on a real display: how long it takes to open, and what it costs while it sits
// open doing nothing. Needs an X display with a window manager; without one the benchmarks
// report an error. On a machine without a screen:
//
//   tests/gui/virtual-display run build/release/benchmarks/zorch2_benchmarks --benchmark_filter='[Ee]ditor'

#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <time.h>

namespace juce
{
// JUCE's own step of the message loop (MessageManager::runDispatchLoopUntil needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
bool hasDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

bool runUntil (const std::function<bool()>& condition, double timeoutMilliseconds = 10000.0)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

double cpuSeconds (clockid_t clock)
{
    timespec time {};
    clock_gettime (clock, &time);
    return (double) time.tv_sec + (double) time.tv_nsec * 1.0e-9;
}

/** A host window showing a component, which notes the first paint of its content. */
struct HostWindow : juce::DocumentWindow
{
    struct Frame : juce::Component
    {
        explicit Frame (juce::Component& content)
        {
            addAndMakeVisible (content);
            setSize (content.getWidth(), content.getHeight());
        }

        void paintOverChildren (juce::Graphics&) override { painted = true; }

        bool painted = false;
    };

    explicit HostWindow (juce::Component& content)
        : juce::DocumentWindow ("Zorch2", juce::Colours::black, 0, false),
          frame (content)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&frame, true);
        setTopLeftPosition (40, 40);
        addToDesktop();
        setVisible (true);
    }

    ~HostWindow() override { clearContentComponent(); }

    void closeButtonPressed() override {}

    Frame frame;
};

/** From the host's call of createEditor until the editor's window has been painted once. */
void editorOpenUntilFirstPaint (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs an X display (run it through tests/gui/virtual-display run)");
        return;
    }

    vn::Zorch2::PluginAudioProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto window = std::make_unique<HostWindow> (*editor);

        if (! runUntil ([&] { return window->frame.painted; }))
        {
            state.SkipWithError ("the editor was not painted within 10 s");
            break;
        }

        state.PauseTiming();
        window.reset();
        editor.reset();
        dispatchPendingMessages();
        state.ResumeTiming();
    }
}

/** Runs the message loop for a while, waiting for messages without spinning: a message
    posted at the end wakes it. Returns the number of messages and events it handled.
*/
int runMessageLoopFor (double seconds)
{
    std::atomic<bool> done { false };

    std::thread waker ([&done, seconds] {
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        juce::MessageManager::callAsync ([&done] { done = true; });
    });

    int handled = 0;

    while (! done.load())
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        ++handled;
    }

    waker.join();
    return handled;
}

/** Plays silence through the processor at the pace of a 48 kHz host with 512-sample blocks,
    both LFOs running and modulating every target, so that an open editor has moving LFOs to
    show (its modulated knobs repaint only where their dots move).
*/
struct ModulatingAudio
{
    explicit ModulatingAudio (vn::Zorch2::PluginAudioProcessor& p)
        : processor (p)
    {
        const auto set = [&p] (const char* id, float plainValue) {
            auto* parameter = p.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        };

        set ("lfo0FreeRate", 0.7f);
        set ("lfo1FreeRate", 2.0f);
        set ("lfo0Depth", 100.0f);
        set ("lfo1Depth", 100.0f);
        set ("drive", 70.0f);
        set ("crush", 70.0f);
        set ("downsamp", 70.0f);

        for (auto* target : { "drive", "crush", "downsamp", "filterFreq", "filterRes" })
            set ((juce::String (target) + "ModDepth").toRawUTF8(), 100.0f);

        // Both LFOs in use: LFO A on three targets, LFO B on two.
        set ("downsampModSource", 1.0f);
        set ("filterResModSource", 1.0f);

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> (blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();

            while (! stop.load())
            {
                buffer.clear();
                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~ModulatingAudio()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    vn::Zorch2::PluginAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The process's CPU time while an open editor sits idle with the message loop running, as a
    percentage of one core. Arguments: "editor" 0 an empty window of the editor's size (the
    baseline), 1 the editor; "lfos" 1 while audio runs with both LFOs modulating every target
    (the baseline then includes the audio's own cost). Goal: the editor adds under 1 % of a core
    to its baseline, LFOs moving or not.
*/
void idleOpenEditorCpu (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs an X display (run it through tests/gui/virtual-display run)");
        return;
    }

    constexpr auto idleSeconds = 4.0;

    vn::Zorch2::PluginAudioProcessor processor;
    std::unique_ptr<ModulatingAudio> audio;

    if (state.range (0) != 0)
        audio = std::make_unique<ModulatingAudio> (processor);

    std::unique_ptr<juce::Component> content;

    if (state.range (1) != 0)
        content.reset (processor.createEditorIfNeeded());
    else
    {
        content = std::make_unique<juce::Component>();
        content->setSize (1050, 413);
    }

    auto window = std::make_unique<HostWindow> (*content);

    if (! runUntil ([&] { return window->frame.painted; }))
    {
        state.SkipWithError ("the window was not painted within 10 s");
        return;
    }

    // What opening started has its time before the measurement: fades, first timers, and
    // JUCE's repaint timer, which keeps running for three seconds after the last paint.
    runMessageLoopFor (4.0);
    auto cpuPercent = 0.0, messageThreadPercent = 0.0, messagesPerSecond = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto messageThreadBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();

        const auto handled = runMessageLoopFor (idleSeconds);

        const auto cpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        const auto messageThread = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - messageThreadBefore;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 0.001;
        cpuPercent = 100.0 * cpu / wall;
        messageThreadPercent = 100.0 * messageThread / wall;
        messagesPerSecond = handled / wall;
    }

    state.counters["cpu_percent_of_a_core"] = cpuPercent;
    // The message thread alone (painting, timers, window events): steadier under load than the
    // whole process, whose figure also carries JUCE's timer thread and the audio.
    state.counters["message_thread_cpu_percent"] = messageThreadPercent;
    state.counters["messages_per_second"] = messagesPerSecond;

    window.reset();
    content.reset();
    audio.reset();
    dispatchPendingMessages();
}
} // namespace

BENCHMARK (editorOpenUntilFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (idleOpenEditorCpu)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "lfos", "editor" })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

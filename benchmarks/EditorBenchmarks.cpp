// The editor on a real display: how long it takes to open, and what it costs while it sits
// open doing nothing. Needs an X display with a window manager; without one the benchmarks
// report an error. On a machine without a screen:
//
//   tests/gui/virtual-display run build/release/benchmarks/zorch2_benchmarks --benchmark_filter='[Ee]ditor'

#include "EditorOpenChild.h"

#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include <time.h>

namespace juce
{
// JUCE's own step of the message loop (MessageManager::runDispatchLoopUntil needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** The size of the empty window the editor's figures are compared with: the editor's default. */
constexpr auto emptyWindowWidth = 1050, emptyWindowHeight = 413;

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
        content->setSize (emptyWindowWidth, emptyWindowHeight);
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

constexpr auto childFlag = "--editor-open-child=";
constexpr auto emptyWindowFlag = "--empty-window";

struct OpenTimes
{
    double wallMs = 0.0, cpuMs = 0.0, messageThreadCpuMs = 0.0;
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    auto load = 0.0;
    file >> load;
    return load;
}

/** Runs one child process, which opens the editor (or the empty window) the given number of
    times; false when it failed. */
bool runChild (int opens, bool emptyWindow, std::vector<OpenTimes>& times, juce::String& error)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray command { self.getFullPathName(), childFlag + juce::String (opens) };

    if (emptyWindow)
        command.add (emptyWindowFlag);

    juce::ChildProcess child;

    if (! child.start (command, juce::ChildProcess::wantStdOut))
    {
        error = "could not start " + self.getFullPathName();
        return false;
    }

    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    times.clear();

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto fields = juce::StringArray::fromTokens (line, false);

        if (fields.size() == 4 && fields[0] == "open")
            times.push_back ({ fields[1].getDoubleValue(), fields[2].getDoubleValue(), fields[3].getDoubleValue() });
    }

    if (child.getExitCode() != 0 || (int) times.size() != opens)
    {
        error = "the child process failed: " + output.trim();
        return false;
    }

    return true;
}

/** The editor's first open in a fresh process, the one every user meets, and the later opens
    of the same process: from the host's call of createEditor until the editor's window has been
    painted once. Each sample is a process of its own that opens the editor six times; the
    benchmark's time is the first open's wall time, and its counters give the first open's CPU
    (the whole process's and the message thread's) and the medians of both opens. The processor
    is made and prepared before, as a host does. Goal: the first open under 60 ms, the later ones
    under 20 ms, on a quiet machine. Argument "editor": 0 an empty window of the editor's default
    size (the baseline: what JUCE, the X server and the window manager take for any first
    window), 1 the editor. CPU time and the instruction count move far less with the machine's
    load than wall time; instructions of the first open alone, under callgrind:

        tests/gui/virtual-display run valgrind --tool=callgrind \
            --toggle-collect='*openEditorUntilPainted*' build/release/benchmarks/zorch2_benchmarks \
            --editor-open-child=1
*/
void editorOpenInFreshProcess (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs an X display (run it through tests/gui/virtual-display run)");
        return;
    }

    constexpr auto opens = 6;
    const auto emptyWindow = state.range (0) == 0;
    std::vector<OpenTimes> times;
    juce::String error;

    // One process first, not counted: the settings it writes and the files it reads are then
    // there for every sample, as on a machine where the plug-in has run before.
    if (! runChild (opens, emptyWindow, times, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const auto loadBefore = loadAverage();
    std::vector<double> firstWall, firstCpu, firstThread, laterWall, laterCpu;

    for (auto _ : state)
    {
        if (! runChild (opens, emptyWindow, times, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        state.SetIterationTime (times.front().wallMs * 0.001);
        firstWall.push_back (times.front().wallMs);
        firstCpu.push_back (times.front().cpuMs);
        firstThread.push_back (times.front().messageThreadCpuMs);

        for (auto later = std::next (times.begin()); later != times.end(); ++later)
        {
            laterWall.push_back (later->wallMs);
            laterCpu.push_back (later->cpuMs);
        }
    }

    state.counters["first_wall_median_ms"] = median (firstWall);
    state.counters["first_cpu_median_ms"] = median (firstCpu);
    state.counters["first_message_thread_cpu_median_ms"] = median (firstThread);
    state.counters["later_wall_median_ms"] = median (laterWall);
    state.counters["later_cpu_median_ms"] = median (laterCpu);
    state.counters["load_average"] = 0.5 * (loadBefore + loadAverage());
}
} // namespace

namespace vn::Zorch2::benchmarks
{
EditorOpenChildRequest editorOpenChildRequest (int argc, char** argv)
{
    const auto length = std::strlen (childFlag);
    EditorOpenChildRequest request;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], childFlag, length) == 0)
            request.opens = std::max (1, std::atoi (argv[i] + length));
        else if (std::strcmp (argv[i], emptyWindowFlag) == 0)
            request.emptyWindow = true;
    }

    return request;
}

/** An editor (or the empty window's content) open in its host window. */
struct OpenEditor
{
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<HostWindow> window;
};

// Not inlined: callgrind's --toggle-collect finds the open by this name.
[[gnu::noinline]] std::optional<OpenEditor> openEditorUntilPainted (PluginAudioProcessor& processor, bool emptyWindow)
{
    OpenEditor open;

    if (emptyWindow)
    {
        open.editor = std::make_unique<juce::Component>();
        open.editor->setSize (emptyWindowWidth, emptyWindowHeight);
    }
    else
    {
        open.editor.reset (processor.createEditorIfNeeded());
    }

    open.window = std::make_unique<HostWindow> (*open.editor);

    if (! runUntil ([&] { return open.window->frame.painted; }))
        return {};

    return open;
}

int runEditorOpenChild (const EditorOpenChildRequest& request)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (! hasDisplay())
        return 1;

    // What the host has done before it asks for the editor: the plug-in made and prepared.
    PluginAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    for (int i = 0; i < request.opens; ++i)
    {
        const auto cpuBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto threadBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();

        auto open = openEditorUntilPainted (processor, request.emptyWindow);

        if (! open.has_value())
            return 1;

        const auto wall = juce::Time::getMillisecondCounterHiRes() - wallBefore;
        const auto cpu = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) * 1000.0;
        const auto thread = (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadBefore) * 1000.0;
        std::printf ("open %.3f %.3f %.3f\n", wall, cpu, thread);
        std::fflush (stdout);

        open->window.reset();
        open->editor.reset();
        dispatchPendingMessages();
    }

    processor.releaseResources();
    return 0;
}
} // namespace vn::Zorch2::benchmarks

BENCHMARK (editorOpenUntilFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (idleOpenEditorCpu)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "lfos", "editor" })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
BENCHMARK (editorOpenInFreshProcess)
    ->Arg (0)
    ->Arg (1)
    ->ArgName ("editor")
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (10);

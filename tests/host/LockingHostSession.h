#pragma once

#include "HangWatchdog.h"
#include "HostRunLoop.h"
#include "LockingHost.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"
#include "XInputDriver.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vn::test
{

/** The built VST3 in the locking host (see LockingHost), playing, with its editor open in a host
    window on the display: once with a frame that offers no run loop, where the plug-in runs its
    editor on a thread of its own, once with the host's run loop, which the host's UI thread (the
    thread that makes the session) serves between its own work. The host's threads race: the
    audio thread switches the oversampling (a latency change each time), the UI thread loads
    states and saves, the parameter thread writes parameters, and real X clicks on the editor's
    next-preset arrow and randomise button make the plug-in edit from its message thread. A call
    that has not returned after 25 s ends the process, naming it.

    The host talks to the VST3 interfaces directly (JUCE's hosting keeps its component handler to
    itself), through the SDK JUCE bundles. Presets for the editor's arrow go into the user's bank:
    give the process a home folder of its own.
*/
class LockingHostSession
{
public:
    using Clock = std::chrono::steady_clock;

    /** Deadline for a click's edits to reach the host, and for the editor's window to show. */
    static constexpr std::chrono::seconds clickDeadline { 60 };

    LockingHostSession (const juce::File& vst3, bool withRunLoop);
    ~LockingHostSession();

    /** What failed while setting up; empty once the plug-in plays with its editor showing. */
    std::string problem;

    /** An editor button that makes the plug-in edit its parameters, and what its clicks did. */
    struct ClickTarget
    {
        const char* name;
        juce::Point<int> position;
        std::atomic<int> LockingHost::*heard;
        int answered = 0, lost = 0;
        Clock::duration slowest {};
    };

    enum Button
    {
        nextPreset,
        randomise
    };

    struct RaceOutcome
    {
        int loads = 0, skippedBlocks = 0;
        std::array<ClickTarget, 2> clicks;
    };

    /** The host's threads race for the given time (see the class), the UI thread loading a state
        after each turn and clicking whenever the last click's edits have reached the host; then
        on, up to the limit, until each button's edits and a latency change have reached the host.
    */
    RaceOutcome race (Clock::duration length, Clock::duration limit);

    /** One turn of the UI thread between its own work: serving the run loop (when the plug-in
        has it) or idle.
    */
    void serve();

    /** Serves (see serve()) until none of the plug-in's callbacks is in the host; false when one
        still is after the deadline.
    */
    bool serveUntilNoCallbackIsInTheHost (Clock::duration deadline);

    /** Serves (see serve()) until the plug-in has let go of the host's component handler, as it
        must once ended (a callback handed to the UI thread may still wait for it, as in a host that
        goes on); false when it still holds it after the deadline.
    */
    bool serveUntilThePlugInLetsGoOfTheHost (Clock::duration deadline);

    /** Whether a call into the plug-in is made under the host's lock, as the host makes it, or
        without, while a thread that holds the lock is elsewhere.
    */
    enum class Lock
    {
        take,
        leave
    };

    /** What a state load reaches: the component alone (setState), as any thread may load it, or
        the controller as well (setComponentState), as the UI thread does.
    */
    enum class Halves
    {
        component,
        componentAndController
    };

    /** A state load: setState, then setComponentState. The states differ in the oversampling and
        the drive.
    */
    void loadState (size_t which, Lock lock = Lock::take, Halves halves = Halves::componentAndController);
    /** A save (getState). */
    void saveState (Lock lock = Lock::take);
    /** A parameter write (setParamNormalized), to a parameter that neither the audio thread nor
        the editor's edits touch.
    */
    void writeParameter (size_t which, double value, Lock lock = Lock::take);

    /** A real click on one of the editor's buttons. */
    void click (Button button);

    /** A real drag of the editor's resize corner by `distance`, as a user resizes it. */
    void dragResizeCorner (juce::Point<int> distance);

    /** Where the view lies in the host's window, at the size the plug-in last asked for. */
    juce::Rectangle<int> getViewArea() const { return view->getViewArea(); }
    /** The size the view says it has (getSize). */
    juce::Rectangle<int> askViewSize();

    /** Serves (see serve()) as a UI thread whose own work comes before a call handed to it: while
        one waits, the UI thread first saves the state (getState) under the host's lock, then runs
        it. Until the condition holds; false when it did not by the deadline.
    */
    bool serveAfterACallOfItsOwnUntil (const std::function<bool()>& condition, Clock::duration deadline);

    /** Saves the UI thread made while a call waited for it. */
    int savesBeforeAHandedCall = 0;

    /** Closes the editor (removed), under the host's lock unless the caller holds it. */
    void closeEditor (Lock lock = Lock::take);
    /** Opens the editor again (attached) in a new host window, under the host's lock unless the
        caller holds it; the plug-in's message thread is then the host's UI thread when it has
        the run loop.
    */
    void openEditor (Lock lock = Lock::take);
    /** Ends the plug-in as the host closes a session, under the host's lock unless the caller
        holds it: the editor closed, the component deactivated, the instance terminated and
        released, and the module left (ModuleExit).
    */
    void end (Lock lock = Lock::take);

    /** How many attached views were removed, and how many times the plug-in unregistered a handler
        from the host's run loop meanwhile.
    */
    int getViewsRemoved() const { return viewsRemoved; }
    int getRunLoopUnregistrations() const { return runLoop.getUnregistrations(); }

    LockingHost host;
    const bool withRunLoop;

private:
    // Before the watchdog, which watches its handlers' calls.
    HostRunLoop runLoop;
    // First of the rest, so last to go: it names a call that hangs while they are ended.
    HangWatchdog watchdog;

    /** The state the component writes, kept to be read again any number of times. */
    struct SavedState
    {
        Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned (new Steinberg::MemoryStream());

        Steinberg::IBStream* rewound();
    };

    void setUp (const juce::File& vst3);
    void writePresets();
    std::vector<Steinberg::Vst::ParamID> findWritableParameters();
    SavedState stateWith (int oversamplingChoice, double drive);
    void showEditor();
    void play (const std::atomic<bool>& keepPlaying, std::atomic<int>& skippedBlocks);
    void writeParameters (const std::atomic<bool>& keepWriting);

    static constexpr Steinberg::int32 blockLength = 256;
    static constexpr double sampleRate = 48000.0;

    // Kept by the session, not by references: the plug-in may keep one past its own end.
    Steinberg::Vst::HostApplication hostApplication;
    std::unique_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Instance> instance;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::Vst::ParamID oversamplingId = Steinberg::Vst::kNoParamId;
    std::vector<Steinberg::Vst::ParamID> writable;
    std::vector<juce::File> presetFiles;
    std::vector<SavedState> states;
    bool playing = false;
    std::unique_ptr<Vst3EditorView> view;
    int viewsRemoved = 0;
    std::array<juce::Point<int>, 2> buttons;
    gui::XInputDriver mouse;
};

} // namespace vn::test

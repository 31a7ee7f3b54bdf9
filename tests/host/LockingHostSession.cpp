#include "LockingHostSession.h"


#include "EditorHeaderPlaces.h"
#include "PluginWindowCover.h"
#include "PollUntil.h"
#include "ProcessorTestSupport.h"
#include "UserBankPresets.h"
#include "Vst3OneParameterChange.h"
#include "Vst3SilentBlock.h"
#include "XDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <tuple>

using namespace Steinberg;

namespace vn::test
{
namespace
{
    // A fast user's clicks: each at least this long after the one before.
    constexpr auto clickInterval = std::chrono::milliseconds (100);

    // The UI thread's turn between two state loads: serving the run loop, or idle.
    constexpr auto uiTurn = std::chrono::milliseconds (5);

    // The calls the plug-in makes into the host from its message thread.
    constexpr LockingHostCall pluginsCallbacks[] = { restartComponent, beginEdit, performEdit, endEdit };
} // namespace

IBStream* LockingHostSession::SavedState::rewound()
{
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

LockingHostSession::LockingHostSession (const juce::File& vst3, bool withRunLoopToUse)
    : withRunLoop (withRunLoopToUse),
      watchdog (
          [this] {
    auto calls = host.getCallsUnderWay();
    calls.push_back (&runLoop.getHandlersUnderWay());
    return calls;
          }(),
          [this] { return "until then:\n" + host.describeDurations(); })
{
    host.uiThread.makeThisTheUiThread();
    runLoop.handOffCallsTo (host.uiThread);
    setUp (vst3);
}

LockingHostSession::~LockingHostSession()
{
    end();

    // The host's object goes once the plug-in has let go of it; going while the plug-in may still
    // call it would hide the fault. Ten times the longest the plug-in took to let go under full
    // load (0.24 s, the sanitizer build with stress-ng on every core), rounded up.
    constexpr auto letGoDeadline = std::chrono::seconds (3);

    if (! serveUntilThePlugInLetsGoOfTheHost (letGoDeadline))
    {
        std::fprintf (stderr, "the plug-in still holds the host's component handler %d s after its end\n",
                      (int) letGoDeadline.count());
        std::fflush (stderr);
        std::_Exit (1);
    }

    for (const auto& file : presetFiles)
        file.deleteFile();
}

void LockingHostSession::closeEditor (Lock lock)
{
    // Without its view the plug-in runs its messages on a thread of its own again.
    host.pluginsCallingThread = std::thread::id();
    std::optional<HostLock::Scoped> held;

    if (lock == Lock::take)
        held.emplace (host.lock, removed);

    if (view != nullptr && view->problem.isEmpty())
        ++viewsRemoved;

    host.timed (removed, [&] {
        view.reset();
        return true;
    });
}

void LockingHostSession::openEditor (Lock lock)
{
    {
        std::optional<HostLock::Scoped> held;

        if (lock == Lock::take)
            held.emplace (host.lock, attached);

        view = host.timed (attached, [&] {
            return std::make_unique<Vst3EditorView> (*controller, withRunLoop ? &runLoop : nullptr, &host.uiThread,
                                                     &host.durations[resizeView]);
        });
    }

    if (view->problem.isEmpty() && withRunLoop)
        host.pluginsCallingThread = std::this_thread::get_id();
}

void LockingHostSession::end (Lock lock)
{
    if (module == nullptr)
        return;

    std::optional<HostLock::Scoped> held;

    if (lock == Lock::take)
        held.emplace (host.lock, terminate);

    if (view != nullptr)
        closeEditor (Lock::leave);

    // A restart may still be on its way from the message thread: the host's callbacks leave the
    // component alone from here on.
    if (playing)
    {
        host.timed (setProcessing, [&] { return processor->setProcessing (false); });
        host.timed (setActive, [&] { return component->setActive (false); });
        playing = false;
    }

    host.component = nullptr;
    host.processor = nullptr;

    if (controller != nullptr)
        host.timed (setComponentHandler, [&] { return controller->setComponentHandler (nullptr); });

    processor = nullptr;
    component = nullptr;
    controller = nullptr;

    host.timed (terminate, [&] {
        instance.reset();
        return true;
    });

    host.timed (moduleExit, [&] {
        module.reset();
        return true;
    });
}

void LockingHostSession::setUp (const juce::File& vst3)
{
    writePresets();

    module = std::make_unique<Vst3Module> (vst3);
    instance = std::make_unique<Vst3Instance> (*module, &hostApplication);

    if (instance->problem.isNotEmpty())
    {
        problem = instance->problem.toStdString() + " (the VST3 at " + vst3.getFullPathName().toStdString() + ")";
        return;
    }

    component = instance->component;
    controller = instance->controller;
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);
    oversamplingId = findParameterTitled (*controller, "Oversampling");
    host.driveId = findParameterTitled (*controller, "Drive");

    if (! processor || oversamplingId == Vst::kNoParamId || host.driveId == Vst::kNoParamId)
    {
        problem = "the plug-in has no audio processor, or no oversampling or drive parameter";
        return;
    }

    host.component = component;
    host.processor = processor;
    writable = findWritableParameters();

    if (host.timed (setComponentHandler, [&] { return controller->setComponentHandler (&host); }) != kResultOk)
    {
        problem = "the controller refused the component handler";
        return;
    }

    for (const auto& [choice, drive] : { std::pair { 0, 0.3 }, { 3, 0.6 }, { 1, 0.8 }, { 2, 0.05 } })
        states.push_back (stateWith (choice, drive));

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, sampleRate };

    if (processor->setupProcessing (setup) != kResultOk
        || host.timed (setActive, [&] { return component->setActive (true); }) != kResultOk)
    {
        problem = "the plug-in did not set up for playing";
        return;
    }

    host.timed (setProcessing, [&] { return processor->setProcessing (true); });
    playing = true;
    showEditor();
}

void LockingHostSession::showEditor()
{
    openEditor();

    if (view->problem.isNotEmpty())
    {
        problem = view->problem.toStdString();
        return;
    }

    if (! mouse.isAvailable())
    {
        problem = "no X display with the XTest extension";
        return;
    }

    // Real clicks reach the plug-in once its own window covers the buttons, wherever the window
    // manager put the host's window.
    const gui::XDisplay display;
    const auto shown = gui::waitUntilThePlugInsWindowCovers (
        display, view->getHostWindow(),
        [&] (juce::Point<int> topLeft) {
        return std::vector { topLeft + gui::nextPresetArrowCentre (view->getViewArea()),
                             topLeft + gui::randomiseButtonCentre (view->getViewArea()) };
        },
        clickDeadline, [this] { serve(); });

    if (! shown)
        problem = "the plug-in's window did not show over the header's buttons";
    else
        std::tie (buttons[nextPreset], buttons[randomise]) = std::tie ((*shown)[0], (*shown)[1]);
}

/** Presets in the user's bank, for the editor's arrow to step through: each sets every parameter
    (the bypass and the oversampling aside) to a value of its own.
*/
void LockingHostSession::writePresets()
{
    const std::vector<std::pair<float, float>> drivesAndOthers { { 0.15f, 0.2f }, { 0.45f, 0.5f }, { 0.95f, 0.8f } };

    for (const auto& file : writeUserBankPresets ("Locking host", drivesAndOthers))
        presetFiles.push_back (file);

    for (const auto& driveAndOthers : drivesAndOthers)
        host.presetDrives.push_back (driveAndOthers.first);
}

/** What the host's parameter thread writes: every parameter but the bypass, the oversampling (the
    audio thread's) and the drive (the sign of the editor's edits).
*/
std::vector<Vst::ParamID> LockingHostSession::findWritableParameters()
{
    std::vector<Vst::ParamID> ids;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk
            && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly)) == 0
            && info.id != oversamplingId && info.id != host.driveId)
            ids.push_back (info.id);
    }

    return ids;
}

/** A state with the oversampling and the drive at values of its own, none a preset's drive
    (before playing, the controller's values reach the processor directly).
*/
LockingHostSession::SavedState LockingHostSession::stateWith (int oversamplingChoice, double drive)
{
    controller->setParamNormalized (oversamplingId, oversamplingChoice / 7.0);
    controller->setParamNormalized (host.driveId, drive);
    SavedState state;

    if (component->getState (state.stream) != kResultOk)
        problem = "the component saved no state";

    return state;
}

void LockingHostSession::serve()
{
    host.uiThread.serve();

    if (withRunLoop && view != nullptr)
        runLoop.runFor (uiTurn);
    else
        std::this_thread::sleep_for (uiTurn);

    host.uiThread.serve();

    if (view != nullptr)
        view->drainHostWindow();
}

bool LockingHostSession::serveUntilNoCallbackIsInTheHost (Clock::duration deadline)
{
    return pollUntil (
        [this] {
        return std::all_of (std::begin (pluginsCallbacks), std::end (pluginsCallbacks), [this] (LockingHostCall call) {
            return host.durations[call].getAgeOfCallUnderWay() == Clock::duration();
        });
        },
        deadline, [this] { serve(); });
}

bool LockingHostSession::serveUntilThePlugInLetsGoOfTheHost (Clock::duration deadline)
{
    return pollUntil ([this] { return host.references.areLetGo(); }, deadline, [this] { serve(); });
}

void LockingHostSession::loadState (size_t which, Lock lock, Halves halves)
{
    auto& state = states[which % states.size()];
    std::optional<HostLock::Scoped> held;

    if (lock == Lock::take)
        held.emplace (host.lock, setState);

    host.timed (setState, [&] { return component->setState (state.rewound()); });

    if (halves == Halves::componentAndController)
        host.timed (setComponentState, [&] { return controller->setComponentState (state.rewound()); });
}

void LockingHostSession::saveState (Lock lock)
{
    SavedState saved;
    std::optional<HostLock::Scoped> held;

    if (lock == Lock::take)
        held.emplace (host.lock, getState);

    host.timed (getState, [&] { return component->getState (saved.stream); });
}

void LockingHostSession::writeParameter (size_t which, double value, Lock lock)
{
    const auto id = writable[which % writable.size()];
    std::optional<HostLock::Scoped> held;

    if (lock == Lock::take)
        held.emplace (host.lock, setParamNormalized);

    host.timed (setParamNormalized, [&] { return controller->setParamNormalized (id, value); });
}

void LockingHostSession::click (Button button) { mouse.clickWithoutDispatching (buttons[button]); }

void LockingHostSession::dragResizeCorner (juce::Point<int> distance)
{
    const gui::XDisplay display;
    const auto topLeft = display.getScreenPosition (view->getHostWindow()).value_or (juce::Point<int>());
    const auto corner = topLeft + view->getViewArea().getBottomRight() - juce::Point<int> (3, 3);
    mouse.drag (corner, corner + distance);
}

juce::Rectangle<int> LockingHostSession::askViewSize()
{
    return host.timed (getSize, [&] { return view->askViewSize(); });
}

bool LockingHostSession::serveAfterACallOfItsOwnUntil (const std::function<bool()>& condition, Clock::duration deadline)
{
    return pollUntil (condition, deadline, [this] {
        if (host.uiThread.waiting() > 0)
        {
            ++savesBeforeAHandedCall;
            saveState();
        }

        host.uiThread.serve();

        if (withRunLoop && view != nullptr)
            runLoop.runFor (uiTurn);
        else
            std::this_thread::sleep_for (uiTurn);

        if (view != nullptr)
            view->drainHostWindow();
    });
}

/** Blocks of silence at an audio device's pace; every tenth moves the oversampling on to the next
    choice, carried by the next block the host's lock lets through. A block that comes back late
    leaves the periods it missed out, as a device does.
*/
void LockingHostSession::play (const std::atomic<bool>& keepPlaying, std::atomic<int>& skippedBlocks)
{
    Vst3SilentBlock<blockLength> silence;
    auto& data = silence.data;

    const auto period =
        std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockLength / sampleRate));
    auto nextBlock = Clock::now();
    auto sentChoice = -1;

    for (int block = 0; keepPlaying; ++block)
    {
        const auto choice = (block / 10) % 4;

        if (host.lock.tryTake())
        {
            OneParameterChange change { oversamplingId, choice / 7.0 };
            data.inputParameterChanges = choice != sentChoice ? &change : nullptr;
            host.timed (process, [&] { return processor->process (data); });
            sentChoice = choice;
            host.lock.give();
        }
        else
        {
            ++skippedBlocks;
        }

        nextBlock += period;

        if (const auto now = Clock::now(); nextBlock < now)
            nextBlock += period * ((now - nextBlock) / period + 1);

        std::this_thread::sleep_until (nextBlock);
    }
}

/** The host's parameter thread: a write of a random value to a random parameter every five
    milliseconds, under the host's lock.
*/
void LockingHostSession::writeParameters (const std::atomic<bool>& keepWriting)
{
    std::minstd_rand random (7);
    std::uniform_real_distribution<double> value (0.0, 1.0);

    while (keepWriting && ! writable.empty())
    {
        writeParameter (random(), value (random));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

LockingHostSession::RaceOutcome LockingHostSession::race (Clock::duration length, Clock::duration limit)
{
    RaceOutcome outcome { 0,
                          0,
                          { { { "next preset", buttons[nextPreset], &LockingHost::presetDrivesHeard },
                              { "randomise", buttons[randomise], &LockingHost::driveGesturesEnded } } } };

    struct Pending
    {
        size_t target;
        Clock::time_point madeAt;
        int heardBefore;
    };

    std::optional<Pending> pending;
    Clock::time_point lastClick;
    size_t clicks = 0;

    // Clicks the next button once the edits of the last click have reached the host and a fast
    // user's pause has passed, or notes that click as lost when its edits have not come within
    // the deadline.
    const auto stepClicks = [&] {
        if (pending.has_value())
        {
            auto& target = outcome.clicks[pending->target];

            if ((host.*target.heard).load() > pending->heardBefore)
            {
                ++target.answered;
                target.slowest = std::max (target.slowest, Clock::now() - pending->madeAt);
            }
            else if (Clock::now() - pending->madeAt > clickDeadline)
                ++target.lost;
            else
                return;

            pending.reset();
        }

        if (Clock::now() - lastClick < clickInterval)
            return;

        const auto next = (clicks++) % outcome.clicks.size();
        lastClick = Clock::now();
        pending = Pending { next, lastClick, (host.*outcome.clicks[next].heard).load() };
        click ((Button) next);
    };

    std::atomic<bool> keepGoing { true };
    std::atomic<int> skippedBlocks { 0 };
    std::thread audioThread ([&] { play (keepGoing, skippedBlocks); });
    std::thread parameterThread ([&] { writeParameters (keepGoing); });

    // The host's UI thread: a state load under the host's lock after each turn, now and then a
    // save, and a click whenever the last one has been heard. A state load withdraws the plug-in's
    // edits not sent yet, whose values it replaces: no load while a click's edits are on their
    // way, so that each click shows whether they come.
    const auto start = Clock::now();
    const auto allSeen = [&] {
        return host.latencyRestarts.load() > 0
               && std::all_of (outcome.clicks.begin(), outcome.clicks.end(),
                               [] (const auto& target) { return target.answered > 0; });
    };

    while (Clock::now() - start < length || (! allSeen() && Clock::now() - start < limit))
    {
        serve();

        if (! pending.has_value())
        {
            loadState ((size_t) outcome.loads);

            if (outcome.loads++ % 10 == 0)
                saveState();
        }

        stepClicks();
    }

    keepGoing = false;
    parameterThread.join();
    audioThread.join();
    outcome.skippedBlocks = skippedBlocks;
    return outcome;
}

} // namespace vn::test

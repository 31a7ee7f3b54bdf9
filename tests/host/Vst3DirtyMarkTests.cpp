// A host marks the instance dirty when the editor says its state changed (a click on an LFO tab),
// and loads a state while that call is under way. A load withdraws a values restart the plug-in
// has not made yet, so that the host does not read and write back every value between the
// component's setState and the controller's setComponentState, over what it loads: the restart
// waiting beside the dirty mark must not reach the host there.
//
// The order is forced, not hoped for: the host's run loop runs the plug-in's messages (the frame
// offers it), and the test chooses what it serves. A load's values restart waits in the message
// queue while the click is served alone (the plug-in calls the host for neither meanwhile); then the
// queue is served, and the restart's delivery calls setDirty first, in which the host loads the
// state. A host that loads nothing there hears the waiting restart right after the dirty mark: what
// shows that one waited, as a load that posted none, or one delivered before the click, would leave
// the other case nothing to withdraw.
//
// Each call into the plug-in, the run loop's handlers among them, is watched: one that hangs is
// named (HangWatchdog).

#include "HangWatchdog.h"
#include "HostRunLoop.h"
#include "MessageLoopTurn.h"
#include "PluginWindowCover.h"
#include "PollUntil.h"
#include "Vst3EditorView.h"
#include "Vst3Module.h"

#include "EditorHeaderPlaces.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace vn::test;

namespace
{

/** The host's side of the controller: what the plug-in tells it, in order, among the host's own
    steps. setDirty runs what the test gives it.
*/
class DirtyMarkHandler final : public Vst::IComponentHandler,
                               public Vst::IComponentHandler2
{
public:
    void note (std::string step)
    {
        const std::scoped_lock lock (mutex);
        steps.push_back (std::move (step));
    }

    std::vector<std::string> getSteps() const
    {
        const std::scoped_lock lock (mutex);
        return steps;
    }

    bool heard (const std::string& step) const
    {
        const auto all = getSteps();
        return std::find (all.begin(), all.end(), step) != all.end();
    }

    /** The steps after `from` and before `to` (each the first of its name). */
    std::vector<std::string> stepsBetween (const std::string& from, const std::string& to) const
    {
        const auto all = getSteps();
        const auto begin = std::find (all.begin(), all.end(), from);
        const auto end = std::find (begin, all.end(), to);
        return begin == all.end() ? std::vector<std::string>() : std::vector<std::string> (std::next (begin), end);
    }

    std::function<void()> whileMarkingDirty;

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        note ((flags & Vst::kParamValuesChanged) != 0 ? valuesRestart : "restartComponent (other flags)");
        return kResultOk;
    }

    tresult PLUGIN_API setDirty (TBool) override
    {
        note ("setDirty");

        if (whileMarkingDirty != nullptr)
            whileMarkingDirty();

        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultOk; }
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        QUERY_INTERFACE (wanted, object, FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (wanted, object, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (wanted, object, Vst::IComponentHandler2::iid, Vst::IComponentHandler2)
        *object = nullptr;
        return kNoInterface;
    }

    // Owned by the test; the plug-in's references do not keep it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    static inline const std::string valuesRestart = "restartComponent (kParamValuesChanged)";

private:
    mutable std::mutex mutex;
    std::vector<std::string> steps;
};

/** JUCE's message queue, among the descriptors the plug-in registers with the run loop: one end
    of a socket pair, whose peer has no name (the X connection's has one; an eventfd is no socket).
*/
bool isMessageQueue (int fd)
{
    sockaddr_un peer {};
    socklen_t length = sizeof (peer);
    return getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) == 0 && peer.sun_family == AF_UNIX
           && length <= offsetof (sockaddr_un, sun_path);
}

IPtr<MemoryStream> saveState (Vst::IComponent& component, CallsUnderWay& calls)
{
    auto stream = owned (new MemoryStream());
    calls.during ("getState", [&] { return component.getState (stream); });
    return stream;
}

IBStream* rewound (const IPtr<MemoryStream>& stream)
{
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

bool stateShowsLfoTab (Vst::IComponent& component, int tab, CallsUnderWay& calls)
{
    const auto state = saveState (component, calls);
    const std::string bytes (state->getData(), (size_t) state->getSize());
    return bytes.find ("SELECTED_LFO_TAB=\"" + std::to_string (tab) + "\"") != std::string::npos;
}

} // namespace

/** What the host does inside setDirty, and what must follow it before the controller's half of the
    load: without a load there, the values restart waiting beside the dirty mark comes right after
    it, which shows that one waited in the queue; with a load there, the load withdraws it.
*/
struct WithinSetDirtyCase
{
    const char* name;
    bool hostLoadsAState;
};

const WithinSetDirtyCase withinSetDirtyCases[] = {
    { "the host does nothing else", false },
    { "the host loads a state", true },
};

TEST (Vst3DirtyMark, AStateLoadWhileTheHostMarksTheStateChangedWithdrawsTheWaitingValuesRestart)
{
    using namespace std::chrono_literals;

    Vst::HostApplication hostApplication;
    CallsUnderWay calls;
    HostRunLoop runLoop;
    const HangWatchdog watchdog { { &calls, &runLoop.getHandlersUnderWay() } };
    Vst3Module module { juce::File (ZORCH2_VST3_PATH), &calls };
    gui::XInputDriver mouse;
    ASSERT_TRUE (mouse.isAvailable()) << "no X display with the XTest extension";

    for (const auto& c : withinSetDirtyCases)
    {
        SCOPED_TRACE (c.name);
        Vst3Instance instance (module, &hostApplication);
        ASSERT_TRUE (instance.problem.isEmpty()) << instance.problem;
        auto& component = *instance.component;
        auto& controller = *instance.controller;

        // Two states that differ in the drive.
        const auto driveId = findParameterTitled (controller, "Drive", &calls);
        ASSERT_NE (driveId, Vst::kNoParamId);
        const auto initial = saveState (component, calls);
        const auto initialDrive = controller.getParamNormalized (driveId);
        calls.during ("setParamNormalized",
                      [&] { return controller.setParamNormalized (driveId, initialDrive < 0.5 ? 0.9 : 0.1); });
        const auto moved = saveState (component, calls);
        calls.during ("setParamNormalized", [&] { return controller.setParamNormalized (driveId, initialDrive); });

        DirtyMarkHandler handler;
        ASSERT_EQ (calls.during ("setComponentHandler", [&] { return controller.setComponentHandler (&handler); }),
                   kResultOk);

        // With the run loop the frame offers, this (the host's UI) thread runs the plug-in's messages.
        auto view = std::make_unique<Vst3EditorView> (controller, &runLoop, nullptr, nullptr, &calls);
        ASSERT_TRUE (view->problem.isEmpty()) << view->problem;

        // A turn of the host's UI thread: its run loop, serving the descriptors chosen (all, given
        // none), and the host's window.
        const auto serving = [&] (std::function<bool (int)> chooses) {
            return [&, chooses] {
                runLoop.runFor (10ms, chooses);
                view->drainHostWindow();
            };
        };

        // Real clicks reach the plug-in once its own window covers the tab, wherever the window
        // manager put the host's window.
        const auto shown = gui::waitUntilThePlugInsWindowCovers (
            mouse.getDisplay(), view->getHostWindow(),
            [&] (juce::Point<int> topLeft) { return std::vector { topLeft + gui::lfoTabCentre (view->getViewArea(), 1) }; },
            messageLoopDeadline, serving (nullptr));
        ASSERT_TRUE (shown) << "the plug-in's window did not show over the LFO tabs";
        const auto tabB = shown->front();
        ASSERT_TRUE (stateShowsLfoTab (component, 0, calls)) << "the editor does not open on LFO A's tab";

        // A load: its values restart waits in the message queue, which the run loop leaves alone now.
        handler.note ("the first load");
        ASSERT_EQ (calls.during ("setState", [&] { return component.setState (rewound (moved)); }), kResultOk);
        // The SDK's own part answers kNotImplemented.
        calls.during ("setComponentState", [&] { return controller.setComponentState (rewound (moved)); });

        // A click on LFO B's tab, served without the queue: the editor marks the state changed.
        mouse.clickWithoutDispatching (tabB);
        ASSERT_TRUE (pollUntil ([&] { return stateShowsLfoTab (component, 1, calls); }, messageLoopDeadline, serving ([] (int fd) {
            return ! isMessageQueue (fd);
        }))) << "the click on LFO B's tab did not reach the editor";
        ASSERT_EQ (handler.stepsBetween ("the first load", ""), std::vector<std::string>())
            << "the plug-in called the host before the queue was served";

        // The queue now: the restart's delivery marks the instance dirty, and the host may load the
        // first state meanwhile (the controller's half once setDirty is back).
        handler.whileMarkingDirty = [&] {
            if (! c.hostLoadsAState)
                return;

            handler.note ("setState");
            calls.during ("setState, within setDirty", [&] { return component.setState (rewound (initial)); });
            handler.note ("setState returned");
        };

        ASSERT_TRUE (pollUntil ([&] { return handler.heard ("setDirty"); }, messageLoopDeadline, serving (isMessageQueue)))
            << "the plug-in never marked the instance dirty";

        if (! c.hostLoadsAState)
        {
            EXPECT_TRUE (pollUntil ([&] { return handler.heard (DirtyMarkHandler::valuesRestart); }, messageLoopDeadline, serving (nullptr)))
                << "no values restart waited beside the dirty mark: the load posted none";
        }
        else
        {
            handler.whileMarkingDirty = nullptr;
            handler.note ("setComponentState");
            calls.during ("setComponentState", [&] { return controller.setComponentState (rewound (initial)); });

            // The load's own restart, asked for by setComponentState, reaches the host.
            EXPECT_TRUE (pollUntil ([&] {
                const auto after = handler.stepsBetween ("setComponentState", "");
                return std::find (after.begin(), after.end(), DirtyMarkHandler::valuesRestart) != after.end();
                }, messageLoopDeadline, serving (nullptr)))
                << "the load's values restart never came";

            const auto between = handler.stepsBetween ("setState returned", "setComponentState");
            EXPECT_EQ (std::count (between.begin(), between.end(), DirtyMarkHandler::valuesRestart), 0)
                << "a values restart from before the load reached the host between its setState and "
                   "setComponentState";
        }

        std::cout << c.name << ": the host heard " << juce::StringArray ([&] {
            juce::StringArray names;

            for (const auto& step : handler.getSteps())
                names.add (step);

            return names;
        }()).joinIntoString (", ") << "\n";

        view.reset();
        calls.during ("setComponentHandler (nullptr)", [&] { return controller.setComponentHandler (nullptr); });
    }
}

#pragma once

#include "CallDurations.h"
#include "HostParentWindow.h"
#include "UiThreadHandoff.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace vn::test
{

/** The controller's editor as a Linux host shows it: the view the controller makes, given a
    frame (IPlugFrame) and attached to a host window of its own, sized to the view. The frame
    hands the plug-in the host's run loop, or has none; the plug-in then runs its editor on a
    thread of its own. Made and destroyed on the host's UI thread.
*/
class Vst3EditorView
{
public:
    /** With a run loop of nullptr the frame offers none. Given a UI thread, the frame hands it a
        resizeView that comes on another thread (see UiThreadHandoff). Given durations, it times
        each resizeView there, hand-off included. Given calls under way, each of its calls into
        the plug-in is one there while it lasts, for a watchdog.
    */
    Vst3EditorView (Steinberg::Vst::IEditController& controller,
                    Steinberg::Linux::IRunLoop* runLoop,
                    UiThreadHandoff* uiThread = nullptr,
                    CallDurations* resizes = nullptr,
                    CallsUnderWay* calls = nullptr);
    ~Vst3EditorView();

    /** What failed while opening the editor; empty once it is attached. */
    juce::String problem;

    /** The host's window the view is attached to. */
    unsigned long getHostWindow() const { return window != nullptr ? window->get() : 0; }

    /** Where the view lies in the host's window, at the size the plug-in last asked for. */
    juce::Rectangle<int> getViewArea() const { return { frame->width.load(), frame->height.load() }; }

    /** The size the view says it has (getSize), empty when it says none. */
    juce::Rectangle<int> askViewSize() const;

    /** Takes what the X server sent the host's window, so that its connection never fills up. */
    void drainHostWindow();

    /** How a host closes the view: removed() and then setFrame (nullptr), as this project's hosts
        do; setFrame (nullptr) and then removed(), as the SDK's reference host (editorhost) does; or
        removed() alone, never taking the frame back.
    */
    enum class CloseOrder
    {
        removedFirst,
        frameTakenBackFirst,
        frameNeverTakenBack
    };

    /** Closes the editor in `order` and keeps the view for a later opening, as some hosts do. */
    void removeKeepingTheView (CloseOrder order = CloseOrder::removedFirst);

    /** Opens the kept view again (its frame given back first, where it was taken); true when it
        attached.
    */
    bool attachAgain();

    /** The host's scale factor for the view (IPlugViewContentScaleSupport); true when it took it. */
    bool setContentScaleFactor (float factor);

private:
    /** Resizes the view as the plug-in asks, as a host does. Counted: the plug-in may hold it
        while a resizeView is on its way after the view has gone, which then leaves the view alone.
    */
    struct Frame final : Steinberg::IPlugFrame
    {
        Frame (Steinberg::Linux::IRunLoop* runLoopToOffer, UiThreadHandoff* uiThreadToUse, CallDurations* resizesToTime)
            : runLoop (runLoopToOffer),
              uiThread (uiThreadToUse),
              resizes (resizesToTime)
        {}

        Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override;

        Steinberg::Linux::IRunLoop* const runLoop;
        UiThreadHandoff* const uiThread;
        CallDurations* const resizes;
        std::atomic<int> width { 0 }, height { 0 };
        std::atomic<bool> viewGone { false };
        // The host's own reference, given up when the view goes.
        std::atomic<Steinberg::uint32> references { 1 };
    };

    CallsUnderWay* const calls;
    Frame* frame;
    std::unique_ptr<gui::HostParentWindow> window;
    Steinberg::IPlugView* view = nullptr;
    bool isAttached = false, hasFrame = true;

    JUCE_DECLARE_NON_COPYABLE (Vst3EditorView)
};

} // namespace vn::test

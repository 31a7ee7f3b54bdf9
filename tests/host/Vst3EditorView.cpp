/*
 * Plays the host's part in opening, resizing, closing and reopening a plug-in's editor in an X
 * window. The constructor runs the opening handshake in a fixed order and stops at the first step
 * that fails, leaving the reason in problem. Resize requests come the other way, through Frame,
 * which records the new size for getViewArea and passes it on to the view, on the UI thread where
 * a hand-off was given. The flags isAttached and hasFrame carry the state between closing,
 * reopening and destruction, so that each undoes just what still stands. Frame is reference
 * counted because the plug-in may hold it longer than this object lives.
 */
#include "Vst3EditorView.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

using namespace Steinberg;

namespace vn::test
{

Vst3EditorView::Vst3EditorView (Vst::IEditController& controller,
                                Linux::IRunLoop* runLoop,
                                UiThreadHandoff* uiThread,
                                CallDurations* resizes,
                                CallsUnderWay* callsToNote)
    : calls (callsToNote),
      frame (new Frame (runLoop, uiThread, resizes))
{
    view = CallsUnderWay::during (calls, "createView", [&] { return controller.createView (Vst::ViewType::kEditor); });

    if (view == nullptr)
    {
        problem = "the controller makes no editor view";
        return;
    }

    if (CallsUnderWay::during (calls, "isPlatformTypeSupported",
                               [&] { return view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID); })
        != kResultTrue)
    {
        problem = "the view cannot be embedded in an X window";
        return;
    }

    // The frame goes in before attached(), so that the plug-in can already ask it for a run loop,
    // or for a resize, while it attaches.
    CallsUnderWay::during (calls, "setFrame", [&] { return view->setFrame (frame); });
    ViewRect size;

    if (CallsUnderWay::during (calls, "getSize", [&] { return view->getSize (&size); }) != kResultTrue
        || size.getWidth() <= 0 || size.getHeight() <= 0)
    {
        problem = "the view has no size";
        return;
    }

    // Stored before attached(): a resizeView made during that call then overwrites these values,
    // not the other way round.
    frame->width = size.getWidth();
    frame->height = size.getHeight();
    window = std::make_unique<gui::HostParentWindow> (size.getWidth(), size.getHeight());

    if (! window->exists())
    {
        problem = "no X display: run under ctest, or tests/gui/virtual-display run";
        return;
    }

    isAttached =
        CallsUnderWay::during (calls, "attached",
                               [&] { return view->attached ((void*) window->get(), kPlatformTypeX11EmbedWindowID); })
        == kResultTrue;

    if (! isAttached)
        problem = "the view did not attach to the host's window";
}

// Also runs after a constructor that stopped early: without a view, just the host's own reference
// to the frame is left to give up.
Vst3EditorView::~Vst3EditorView()
{
    if (view != nullptr)
    {
        if (isAttached)
            CallsUnderWay::during (calls, "removed", [&] { return view->removed(); });

        if (hasFrame)
            CallsUnderWay::during (calls, "setFrame (nullptr)", [&] { return view->setFrame (nullptr); });
        // Set before the view is released, so that a resizeView still on its way finds the flag
        // and does not touch the view.
        frame->viewGone = true;
        CallsUnderWay::during (calls, "the view's release", [&] { return view->release(); });
    }

    frame->release();
}

// With isAttached and hasFrame both false afterwards, the destructor makes neither removed() nor
// setFrame (nullptr) a second time, and attachAgain() sets the frame anew, whatever the order was.
void Vst3EditorView::removeKeepingTheView (CloseOrder order)
{
    if (view == nullptr || ! isAttached)
        return;

    if (order == CloseOrder::frameTakenBackFirst)
        view->setFrame (nullptr);

    view->removed();

    if (order == CloseOrder::removedFirst)
        view->setFrame (nullptr);

    // Never given back, in the last order, not even as the view goes.
    hasFrame = false;
    isAttached = false;
}

bool Vst3EditorView::attachAgain()
{
    if (view == nullptr || window == nullptr || isAttached)
        return false;

    if (! hasFrame)
        CallsUnderWay::during (calls, "setFrame", [&] { return view->setFrame (frame); });

    // True even if attached() then fails: the view has the frame, so another try skips setFrame
    // and the destructor takes the frame back.
    hasFrame = true;
    isAttached =
        CallsUnderWay::during (calls, "attached",
                               [&] { return view->attached ((void*) window->get(), kPlatformTypeX11EmbedWindowID); })
        == kResultTrue;
    return isAttached;
}

bool Vst3EditorView::setContentScaleFactor (float factor)
{
    FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
    return scaling
        && CallsUnderWay::during (calls, "setContentScaleFactor", [&] { return scaling->setContentScaleFactor (factor); })
               == kResultTrue;
}

uint32 PLUGIN_API Vst3EditorView::Frame::release()
{
    // The count is kept from the decrement itself, since the member is gone after the delete and
    // another thread may change it before.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

juce::Rectangle<int> Vst3EditorView::askViewSize() const
{
    ViewRect size;

    if (view == nullptr
        || CallsUnderWay::during (calls, "getSize", [&] { return view->getSize (&size); }) != kResultTrue)
        return {};

    return { size.getWidth(), size.getHeight() };
}

void Vst3EditorView::drainHostWindow()
{
    if (window != nullptr)
        window->drain();
}

tresult PLUGIN_API Vst3EditorView::Frame::resizeView (IPlugView* viewToResize, ViewRect* newSize)
{
    if (viewToResize == nullptr || newSize == nullptr)
        return kInvalidArgument;

    // viewGone is read inside the call, not before the hand-off, because the view may go while the
    // request waits for the UI thread. The size is stored ahead of onSize, so getViewArea gives
    // the new one during that call.
    const auto resize = [&]() -> tresult {
        if (viewGone)
            return kResultFalse;

        width = newSize->getWidth();
        height = newSize->getHeight();
        return viewToResize->onSize (newSize);
    };

    const auto onUiThread = [&] { return uiThread != nullptr ? uiThread->run (resize, "resizeView") : resize(); };
    return resizes != nullptr ? resizes->time (onUiThread) : onUiThread();
}

tresult PLUGIN_API Vst3EditorView::Frame::queryInterface (const TUID wanted, void** object)
{
    if (FUnknownPrivate::iidEqual (wanted, IPlugFrame::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

    // Without a run loop this falls through to kNoInterface, which is how the plug-in learns that
    // the host offers none.
    if (runLoop != nullptr && FUnknownPrivate::iidEqual (wanted, Linux::IRunLoop::iid))
    {
        *object = runLoop;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

} // namespace vn::test

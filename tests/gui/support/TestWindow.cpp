#include "TestWindow.h"

#include "WaitFor.h"
#include "XDisplay.h"

namespace vn::test::gui
{

TestWindow::Frame::Frame (juce::Component& contentToHold)
    : held (contentToHold)
{
    setOpaque (false);
    addAndMakeVisible (held);
    setSize (juce::jmax (1, held.getWidth()), juce::jmax (1, held.getHeight()));
    held.setTopLeftPosition (0, 0);
    held.addComponentListener (this);
}

TestWindow::Frame::~Frame()
{
    held.removeComponentListener (this);
    removeChildComponent (&held);
}

void TestWindow::Frame::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        setSize (juce::jmax (1, held.getWidth()), juce::jmax (1, held.getHeight()));
}

TestWindow::TestWindow (juce::Component& contentToShow, const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::darkgrey, 0, false),
      content (contentToShow),
      frame (contentToShow)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&frame, true);
    setTopLeftPosition (100, 100);
    addToDesktop();
    setVisible (true);
}

TestWindow::~TestWindow() { clearContentComponent(); }

bool TestWindow::waitUntilShowing (int timeoutMilliseconds)
{
    const XDisplay display;
    auto lastNudge = 0.0;

    return waitUntil (
        [&] {
        auto* peer = getPeer();

        if (peer == nullptr || ! isShowing() || frame.paintCount == 0
            || ! display.isViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()))
            return false;

        // The active window, as the one a user works in is, with JUCE told so: JUCE closes a
        // popup menu at once while it thinks that another application is in front.
        if (peer->isFocused() && juce::Process::isForegroundProcess())
            return true;

        // Ask again now and then, as a user clicks a window that did not come to the front.
        // A window that has the focus without JUCE having seen its focus event (the window
        // manager may give it before JUCE listens) loses it and gets it back.
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now > lastNudge + 500.0)
        {
            lastNudge = now;

            if (peer->isFocused())
                display.clearInputFocus();
            else
                toFront (true);
        }

        return false;
        },
        timeoutMilliseconds);
}

juce::Point<int> TestWindow::toScreen (juce::Component& component, juce::Point<int> position) const
{
    auto* peer = getPeer();
    jassert (peer != nullptr && peer->getComponent().isParentOf (&component));

    const XDisplay display;
    const auto window = display.getScreenPosition ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    return window.value_or (peer->getBounds().getPosition())
           + peer->getComponent().getLocalPoint (&component, position);
}

} // namespace vn::test::gui

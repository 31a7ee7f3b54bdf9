#include "TestWindow.h"

#include "WaitFor.h"
#include "XDisplay.h"

namespace vn::test::gui
{

TestWindow::Frame::Frame (juce::Component& contentToHold)
    : held (&contentToHold)
{
    setOpaque (false);
    addAndMakeVisible (contentToHold);
    setSize (juce::jmax (1, contentToHold.getWidth()), juce::jmax (1, contentToHold.getHeight()));
    contentToHold.setTopLeftPosition (0, 0);
    contentToHold.addComponentListener (this);
}

// A test may close the content (an editor) before its window, as a host does.
TestWindow::Frame::~Frame()
{
    if (auto* c = held.getComponent())
    {
        c->removeComponentListener (this);
        removeChildComponent (c);
    }
}

void TestWindow::Frame::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized)
        setSize (juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()));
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

    return waitUntil (
        [&] {
        auto* peer = getPeer();

        if (peer == nullptr || ! isShowing() || frame.paintCount == 0
            || ! display.isViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()))
            return false;

        // The active window, as the one a user works in is: JUCE closes a popup menu at once
        // when none of its windows has the focus.
        // JUCE counts the application as active only once a window of it heard the X server
        // give it the focus; until then its menus close as soon as they open. A window that
        // got the focus before JUCE listened never hears it: take the focus away and back.
        if (peer->isFocused() && ! juce::Process::isForegroundProcess())
            display.clearInputFocus();

        if (! peer->isFocused() || ! juce::Process::isForegroundProcess())
            toFront (true);

        return peer->isFocused() && juce::Process::isForegroundProcess();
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

#include "TestWindow.h"

#include "WaitFor.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include "editor_framework/PluginEditor.h"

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

TestWindow::TestWindow (juce::Component& contentToShow, const juce::String& title, juce::Point<int> topLeft)
    : juce::DocumentWindow (title, juce::Colours::darkgrey, 0, false),
      content (contentToShow),
      frame (contentToShow)
{
    // A test starts with the real pointer in a corner no test window reaches, wherever the
    // last test left it: windows appearing under it would send JUCE enter and leave events
    // that race the events a test sends through its windows. Tests that need the real
    // pointer move it themselves.
    static const auto parked = [] {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            XInputDriver().moveTo (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
        return true;
    }();
    juce::ignoreUnused (parked);

    setUsingNativeTitleBar (true);
    setContentNonOwned (&frame, true);
    setTopLeftPosition (topLeft);
    addToDesktop();
    setVisible (true);
}

TestWindow::~TestWindow() { clearContentComponent(); }

bool TestWindow::waitUntilShowing (std::chrono::milliseconds deadline)
{
    const XDisplay display;
    return pollUntil ([&] { return showsNow (display); }, deadline, serveMessageLoop);
}

bool TestWindow::showsNow (const XDisplay& display)
{
    auto* peer = getPeer();

    const auto window =
        (unsigned long) (juce::pointer_sized_uint) (peer != nullptr ? peer->getNativeHandle() : nullptr);

    if (peer == nullptr || ! isShowing() || frame.paintCount == 0 || ! display.isViewable (window))
        return false;

    // The window manager frames and moves a new window after mapping it, and the one the
    // tests run does not always tell the window where it went. Until JUCE knows, it maps
    // the pointer to the wrong place, and a menu opened then takes a click on one of its
    // items for a click outside it.
    if (display.getScreenPosition (window) != std::optional (peer->getBounds().getPosition()))
    {
        display.announcePosition (window);
        return false;
    }

    // A plug-in editor closes its menus when its window moves, which it notices by polling:
    // a menu is only safe to open once the editor has seen where its window ended up.
    if (auto* editor = dynamic_cast<pluginCore::PluginEditor*> (&content);
        editor != nullptr && editor->moveDetector != nullptr
        && editor->moveDetector->getReportedPosition() != peer->localToGlobal (juce::Point<float>()))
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

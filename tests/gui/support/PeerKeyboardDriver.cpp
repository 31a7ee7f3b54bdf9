#include "PeerKeyboardDriver.h"

#include "WaitFor.h"

namespace vn::test::gui
{

PeerKeyboardDriver::PeerKeyboardDriver (juce::Component& componentInWindow)
    : component (componentInWindow)
{}

bool PeerKeyboardDriver::focus (juce::Component& target, int timeoutMilliseconds)
{
    // JUCE hands the focus to a component only while its window has the X input focus, which
    // the window manager gives a new window at its own pace: ask until it holds.
    return pollUntil (
        [&] {
        if (! target.hasKeyboardFocus (false))
            target.grabKeyboardFocus();

        return target.hasKeyboardFocus (false);
        },
        std::chrono::milliseconds (timeoutMilliseconds), serveMessageLoop);
}

void PeerKeyboardDriver::press (const juce::KeyPress& key)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr); // the component is not in a window on the display

    const auto previous = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers =
        previous.withoutFlags (juce::ModifierKeys::allKeyboardModifiers).withFlags (key.getModifiers().getRawFlags());

    peer->handleKeyUpOrDown (true);
    peer->handleKeyPress (key);
    peer->handleKeyUpOrDown (false);

    juce::ModifierKeys::currentModifiers = previous;
    dispatchPendingMessages();
}

void PeerKeyboardDriver::type (const juce::String& text)
{
    for (auto character : text)
        press (juce::KeyPress ((int) character, {}, character));
}

} // namespace vn::test::gui

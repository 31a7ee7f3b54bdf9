#include "PopupMenuDriver.h"

#include "XDisplay.h"
#include "XInputDriver.h"

#include "PeerMouseDriver.h"
#include "WaitFor.h"

namespace vn::test::gui
{

namespace
{
    /** Where a component's centre is on the screen as the X server has it: a menu shown inside
        an editor lives in the editor's window, which the window manager frames and moves. */
    juce::Point<int> screenCentreOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return component.getScreenBounds().getCentre();

        const XDisplay display;
        const auto origin =
            display.getScreenPosition ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
        return origin.value_or (peer->getBounds().getPosition())
               + peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre());
    }

    bool hasRole (juce::Component& component, juce::AccessibilityRole role)
    {
        auto* handler = component.getAccessibilityHandler();
        return handler != nullptr && handler->getRole() == role;
    }

    juce::Component* findItem (juce::Component& menu, const juce::String& text)
    {
        for (auto* child : menu.getChildren())
            if (child->isShowing() && hasRole (*child, juce::AccessibilityRole::menuItem)
                && child->getAccessibilityHandler()->getTitle() == text)
                return child;

        return nullptr;
    }
} // namespace

namespace
{
    /** A menu shown inside a window (a plug-in's menus take their editor as parent): the
        frontmost one among the component's children. */
    juce::Component* findShowingMenuInside (juce::Component& parent)
    {
        const auto& children = parent.getChildren();
        for (int i = children.size(); --i >= 0;)
        {
            auto* child = children.getUnchecked (i);
            if (! child->isShowing())
                continue;
            if (hasRole (*child, juce::AccessibilityRole::popupMenu))
                return child;
            if (auto* inside = findShowingMenuInside (*child))
                return inside;
        }
        return nullptr;
    }
} // namespace

juce::Component* findShowingPopupMenu()
{
    auto& desktop = juce::Desktop::getInstance();

    // The newest window first: a submenu opens over its parent.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* component = desktop.getComponent (i))
            if (component->isShowing() && hasRole (*component, juce::AccessibilityRole::popupMenu))
                return component;

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* component = desktop.getComponent (i); component != nullptr && component->isShowing())
            if (auto* menu = findShowingMenuInside (*component))
                return menu;

    return nullptr;
}

juce::StringArray getPopupMenuItemTexts (juce::Component& menu)
{
    juce::StringArray texts;

    for (auto* child : menu.getChildren())
        if (hasRole (*child, juce::AccessibilityRole::menuItem))
            texts.add (child->getAccessibilityHandler()->getTitle());

    return texts;
}

bool chooseFromPopupMenu (const juce::String& itemText, std::chrono::milliseconds deadline)
{
    juce::Component* menu = nullptr;
    juce::Component* item = nullptr;

    if (! pollUntil (
            [&] {
        menu = findShowingPopupMenu();
        item = menu == nullptr ? nullptr : findItem (*menu, itemText);
        return item != nullptr && menu->getPeer() != nullptr;
            },
            deadline, serveMessageLoop))
        return false;

    const juce::Component::SafePointer<juce::Component> menuWindow (menu);
    const juce::Component::SafePointer<juce::Component> itemComponent (item);
    const auto closed = [&] { return menuWindow == nullptr || ! menuWindow->isShowing(); };

    // A menu polls the pointer and its buttons from the X server, and ignores a release that
    // comes too soon after it opened: real input, repeated until it takes the choice and closes.
    XInputDriver pointer;
    pollUntil ([&] { return closed() || itemComponent == nullptr; }, deadline,
               [&] {
        const auto target = screenCentreOf (*itemComponent);
        // The menu must have seen the pointer over the item (it polls) before the press, and
        // the press before the release.
        pointer.moveTo (target);
        pollUntil (closed, std::chrono::milliseconds (300), serveMessageLoop);
        pointer.press();
        pollUntil (closed, std::chrono::milliseconds (100), serveMessageLoop);
        pointer.release();
        pollUntil (closed, std::chrono::milliseconds (300), serveMessageLoop);
    });

    return closed();
}

} // namespace vn::test::gui

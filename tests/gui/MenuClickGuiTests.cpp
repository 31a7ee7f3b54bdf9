// A menu opened by a button's press, as the standalone program's Options menu is, takes a real
// X click on an item however the click reaches the message loop: as it comes, all at once
// after the program was busy, or with the button held a while, which leaves the keyboard focus
// with the window. It stays open while the window manager only confirms where its window is,
// and closes when the window is moved.

#include "TestWindow.h"
#include "WaitFor.h"
#include "XDisplay.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
struct MenuButtonPanel : juce::Component
{
    MenuButtonPanel()
    {
        button.setTriggeredOnMouseDown (true);
        button.onClick = [this] {
            juce::PopupMenu menu;
            menu.addItem (1, "First item");
            menu.addItem (2, "Second item");
            menu.addItem (3, "Third item");
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                [this] (int result) { chosen = result; });
        };
        addAndMakeVisible (button);
        setSize (300, 200);
    }

    void resized() override { button.setBounds (10, 10, 100, 24); }

    juce::TextButton button { "Options" };
    int chosen = -1;
};

/** The menu's own window (JUCE names it "menu"), once it shows. */
juce::Component* findMenuWindow()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto& component = juce::ComponentPeer::getPeer (i)->getComponent();
            component.getName() == "menu" && component.isShowing())
            return &component;

    return nullptr;
}

/** Where the X server has a point of a desktop window's component. */
juce::Point<int> onScreen (juce::Component& window, juce::Point<int> local)
{
    const XDisplay display;
    const auto origin =
        display.getScreenPosition ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    return origin.value_or (window.getScreenPosition()) + local;
}
} // namespace

TEST (MenuClickOnDisplay, AnItemTakesTheClickHoweverItArrives)
{
    XInputDriver input;
    ASSERT_TRUE (input.isAvailable());

    enum class Delivery
    {
        asItComes,
        afterABusySpell,
        heldAWhile
    };

    const struct
    {
        const char* name;
        Delivery delivery;
    } cases[] = {
        { "as it comes", Delivery::asItComes },
        { "after a busy spell", Delivery::afterABusySpell },
        { "held a while", Delivery::heldAWhile },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        MenuButtonPanel panel;
        TestWindow window (panel);
        ASSERT_TRUE (window.waitUntilShowing());

        input.click (window.toScreen (panel, panel.button.getBounds().getCentre()));
        ASSERT_TRUE (pollUntil ([] { return findMenuWindow() != nullptr; }, messageLoopDeadline, serveMessageLoop));
        auto* menu = findMenuWindow();
        // A user sees the menu before clicking in it: past JUCE's guard against the release of
        // the press that opened it (250 ms).
        const auto shown = juce::Time::getMillisecondCounter();
        pollUntil ([shown] { return juce::Time::getMillisecondCounter() > shown + 300; }, std::chrono::seconds (1),
                   serveMessageLoop);

        const auto item = onScreen (*menu, menu->getChildren()[1]->getBounds().getCentre());

        switch (c.delivery)
        {
            case Delivery::asItComes:
                input.click (item);
                break;
            case Delivery::afterABusySpell:
                input.clickWithoutDispatching (item);
                break;
            case Delivery::heldAWhile:
            {
                input.moveTo (item);
                input.press();
                // The press leaves the keyboard focus with the window. Had the menu taken it,
                // the window manager would report the program as in the background, and an
                // editor closes its menus then, before the release could choose.
                ASSERT_TRUE (pollUntil ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); },
                                        messageLoopDeadline, serveMessageLoop));
                EXPECT_TRUE (window.getPeer()->isFocused()) << "the press moved the keyboard focus to the menu";
                const auto pressed = juce::Time::getMillisecondCounter();
                pollUntil ([pressed] { return juce::Time::getMillisecondCounter() > pressed + 300; },
                           std::chrono::seconds (1), serveMessageLoop);
                input.release();
                break;
            }
        }

        ASSERT_TRUE (pollUntil ([&] { return panel.chosen != -1; }, std::chrono::seconds (5), serveMessageLoop))
            << "no answer from the menu; it is " << (findMenuWindow() != nullptr ? "still open" : "closed");
        EXPECT_EQ (panel.chosen, 2);
    }
}

TEST (MenuClickOnDisplay, ANoticeOfTheWindowsPlaceClosesTheMenuOnlyWhenTheWindowMoved)
{
    // A window manager confirms a window's place whenever it likes; on a busy machine openbox
    // did so just after a menu had opened, and the menu closed without a choice.
    const struct
    {
        const char* name;
        bool moveWindow;
    } cases[] = {
        { "a notice that moves nothing", false },
        { "a move of the window", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        MenuButtonPanel panel;
        TestWindow window (panel);
        ASSERT_TRUE (window.waitUntilShowing());
        const auto handle = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

        panel.button.triggerClick();
        ASSERT_TRUE (pollUntil ([] { return findMenuWindow() != nullptr; }, messageLoopDeadline, serveMessageLoop));

        const XDisplay display;

        if (c.moveWindow)
        {
            display.moveWindow (handle, display.getScreenPosition (handle).value() + juce::Point<int> (40, 30));
            // Closed without a choice, as when the user drags the window by its title bar.
            EXPECT_TRUE (pollUntil ([&] { return findMenuWindow() == nullptr && panel.chosen == 0; },
                                    messageLoopDeadline, serveMessageLoop));
        }
        else
        {
            display.announcePosition (handle);
            const auto paints = window.getPaintCount();
            display.exposeWindow (handle);
            ASSERT_TRUE (
                pollUntil ([&] { return window.getPaintCount() > paints; }, messageLoopDeadline, serveMessageLoop));
            EXPECT_NE (findMenuWindow(), nullptr);
            EXPECT_EQ (panel.chosen, -1);
        }

        // Its answer comes later, and writes into the panel: it must have come before the panel goes.
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pollUntil ([&] { return findMenuWindow() == nullptr && panel.chosen == 0; }, messageLoopDeadline,
                                serveMessageLoop));
    }
}

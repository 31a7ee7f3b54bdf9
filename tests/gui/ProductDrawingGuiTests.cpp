// The product look-and-feel at work in a real editor window: a combo box list opens inside the
// editor, its current item drawn ticked and the item under the real mouse banded in the main
// colour.

#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include "editor/PluginAudioProcessorEditor.h"
#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

using namespace vn;
using namespace vn::test;
using namespace vn::test::gui;
using Editor = vn::Zorch2::PluginAudioProcessorEditor;

namespace
{
juce::Array<juce::Component*> menuItems (juce::Component& menu)
{
    juce::Array<juce::Component*> items;
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && child->isShowing())
            items.add (child);
    return items;
}

/** What an item shows: the band behind it and whether its text is in the main colour. */
struct ItemLook
{
    juce::Colour band;
    bool mainColouredText;
};

ItemLook lookOf (juce::Component& item, juce::Colour main)
{
    const auto image = item.createComponentSnapshot (item.getLocalBounds());
    ItemLook look { image.getPixelAt (3, 3), false };

    for (int y = 0; y < image.getHeight() && ! look.mainColouredText; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 200 && std::abs (p.getRed() - main.getRed()) < 12
                                                        && std::abs (p.getGreen() - main.getGreen()) < 12
                                                        && std::abs (p.getBlue() - main.getBlue()) < 12)
            {
                look.mainColouredText = true;
                break;
            }

    return look;
}
} // namespace

TEST (ProductDrawingOnDisplay, ComboListOpensInTheEditorWithTheCurrentItemTickedAndTheHoveredOneBanded)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    TestWindow window (*editor, "Host");
    ASSERT_TRUE (window.waitUntilShowing());

    const auto main = editor->getThemedLookAndFeel().mainColour;
    const auto band = editor->getThemedLookAndFeel().findColour (juce::PopupMenu::highlightedBackgroundColourId);

    auto& combo = editor->footer.oversamplingControl.comboControl.getComboBox();
    XInputDriver pointer;
    bool hoverSeen = false;

    // A menu in a freshly opened window may close by itself: open it again then.
    for (int attempt = 0; attempt < 3 && ! hoverSeen; ++attempt)
    {
        combo.showPopup();
        ASSERT_TRUE (
            pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
        juce::Component::SafePointer<juce::Component> menu (findShowingPopupMenu());
        EXPECT_EQ (menu->findParentComponentOfClass<juce::AudioProcessorEditor>(), editor.get())
            << "the list opens inside the editor's window";

        const auto items = menuItems (*menu);
        ASSERT_GE (items.size(), 2);
        juce::Component::SafePointer<juce::Component> first (items[0]), second (items[1]);

        // The current choice (the first) is ticked: a solid band and the main colour, mouse or not.
        const auto ticked = lookOf (*first, main);
        EXPECT_EQ (ticked.band, band);
        EXPECT_TRUE (ticked.mainColouredText);

        const auto idle = lookOf (*second, main);
        EXPECT_EQ (idle.band.getAlpha(), 0) << idle.band.toDisplayString (true);
        EXPECT_FALSE (idle.mainColouredText);

        // Under the (real) mouse an item gets a faint band and the main colour.
        pointer.moveTo (window.toScreen (*second, second->getLocalBounds().getCentre()));
        pollUntil (
            [&] {
            if (second == nullptr || ! second->isShowing())
                return true;
            const auto hovered = lookOf (*second, main);
            hoverSeen = hovered.band.getAlpha() == 0x33 && hovered.mainColouredText;
            return hoverSeen;
            },
            messageLoopDeadline, serveMessageLoop);
    }

    EXPECT_TRUE (hoverSeen);

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pollUntil ([] { return findShowingPopupMenu() == nullptr; }, messageLoopDeadline, serveMessageLoop));
}

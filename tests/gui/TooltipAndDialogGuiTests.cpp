// The tooltip area and the confirmation dialog on a real display, with the mouse moved and
// buttons clicked through the window.

#include "PeerMouseDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include "editor_framework/ConfirmDialogComponent.h"
#include "editor_framework/LookAndFeel.h"
#include "editor_framework/TooltipDisplayComponent.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;
using vn::pluginCore::TooltipDisplayComponent;

namespace
{
/** A bare editor: two buttons with tooltips, a plain area and the tooltip strip. */
struct TooltipEditor : juce::AudioProcessorEditor
{
    explicit TooltipEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        for (auto* c : { static_cast<juce::Component*> (&first), static_cast<juce::Component*> (&second), &plain })
            addAndMakeVisible (c);
        tooltipArea.setColour (TooltipDisplayComponent::textColourId, juce::Colours::white);
        tooltipArea.setColour (TooltipDisplayComponent::emphasisedTextColourId, juce::Colours::red);
        tooltipArea.setColour (TooltipDisplayComponent::backgroundColourId, juce::Colours::black);
        addAndMakeVisible (tooltipArea);
        setSize (600, 200);
    }

    void resized() override
    {
        first.setBounds (0, 0, 150, 100);
        second.setBounds (150, 0, 150, 100);
        plain.setBounds (300, 0, 150, 100);
        tooltipArea.setBounds (0, 170, 600, 30);
    }

    juce::TextButton first { "first" }, second { "second" };
    juce::Component plain;
    TooltipDisplayComponent tooltipArea;
};

/** "n" for a normal character, "e" for an emphasised one, as the area formats its text. */
juce::String runMask (const juce::AttributedString& text)
{
    juce::String mask;
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& a = text.getAttribute (i);
        for (int j = a.range.getStart(); j < a.range.getEnd(); ++j)
            mask << (a.colour == juce::Colours::red && a.font.isBold() ? "e" : "n");
    }
    return mask;
}

/** A window's content outside any editor: a button with a tooltip, and a tooltip area of its own
    that follows the mouse and shows that polls ran. */
struct ForeignContent : juce::Component
{
    ForeignContent()
    {
        addAndMakeVisible (foreign);
        addAndMakeVisible (witness);
        setSize (200, 130);
        foreign.setBounds (0, 0, 200, 100);
        witness.setBounds (0, 100, 200, 30);
        foreign.setTooltip ("theirs");
    }

    juce::TextButton foreign { "foreign" };
    TooltipDisplayComponent witness;
};
} // namespace

TEST (TooltipAreaOnDisplay, ShowsTheTooltipUnderTheMouseWithEmphasisedRuns)
{
    auto processor = makeProcessor();
    TooltipEditor editor (*processor);
    TestWindow window (editor);
    ASSERT_TRUE (window.waitUntilShowing());
    PeerMouseDriver mouse (editor);
    auto& area = editor.tooltipArea;

    // 30 pixels high: fonts 15 high, text from x = 10.
    const auto& layout = area.getLayoutText();

    const struct
    {
        const char* tooltip;
        const char* text;
        const char* mask;
    } cases[] = {
        { "plain text", "plain text", "nnnnnnnnnn" },
        { "a **bold** word", "a bold word", "nneeeennnnn" },
        { "one ** marker", "one  marker", "nnnnnnnnnnn" },
        { "**all**", "all", "eee" },
        { "x****y", "xy", "nn" },
    };

    mouse.moveTo (mouse.centreOf (editor.first));

    for (const auto& c : cases)
    {
        editor.first.setTooltip (c.tooltip);
        ASSERT_TRUE (
            pollUntil ([&] { return area.getDisplayedText() == c.tooltip; }, messageLoopDeadline, serveMessageLoop))
            << c.tooltip;
        EXPECT_EQ (layout.getText(), c.text) << c.tooltip;
        EXPECT_EQ (runMask (layout), c.mask) << c.tooltip;
        for (int i = 0; i < layout.getNumAttributes(); ++i)
            EXPECT_FLOAT_EQ (layout.getAttribute (i).font.getHeight(), 15.0f);
    }

    // Another component with the same tooltip rebuilds the same text.
    editor.second.setTooltip (editor.first.getTooltip());
    const auto before = area.getLayoutCount();
    mouse.moveTo (mouse.centreOf (editor.second));
    EXPECT_TRUE (pollUntil ([&] { return area.getLayoutCount() > before; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (area.getDisplayedText(), editor.first.getTooltip());

    // A component of the editor without a tooltip clears it.
    mouse.moveTo (mouse.centreOf (editor.plain));
    EXPECT_TRUE (pollUntil ([&] { return area.getDisplayedText().isEmpty(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (layout.getText().isEmpty());
}

TEST (TooltipAreaOnDisplay, KeepsItsTextWhileTheMouseIsOverAnotherWindow)
{
    auto processor = makeProcessor();
    TooltipEditor editor (*processor);
    TestWindow window (editor);
    ASSERT_TRUE (window.waitUntilShowing());

    // Another window, outside any editor: its own area follows the mouse and shows that polls
    // ran. Both windows are up before the mouse moves: while the focus passes from one window
    // to the next the process is briefly in the background, and the area then shows no tip.
    // The other window is shown beside the editor's, not moved there: a move asked for after
    // showing it came late or never on a loaded machine, and the window then covered the
    // button.
    ForeignContent other;
    TestWindow otherWindow (other, "Other", { window.getRight() + 50, window.getY() });
    ASSERT_TRUE (otherWindow.waitUntilShowing());
    ASSERT_FALSE (otherWindow.getBounds().intersects (window.getBounds()));

    PeerMouseDriver mouse (editor);
    editor.first.setTooltip ("mine");
    mouse.moveTo (mouse.centreOf (editor.first));
    ASSERT_TRUE (pollUntil ([&] { return editor.tooltipArea.getDisplayedText() == "mine"; }, messageLoopDeadline,
                            serveMessageLoop));

    PeerMouseDriver otherMouse (other);
    otherMouse.moveTo (otherMouse.centreOf (other.foreign));
    ASSERT_TRUE (pollUntil ([&] { return other.witness.getDisplayedText() == "theirs"; }, messageLoopDeadline,
                            serveMessageLoop));
    other.foreign.setTooltip ("theirs again");
    ASSERT_TRUE (pollUntil ([&] { return other.witness.getDisplayedText() == "theirs again"; }, messageLoopDeadline,
                            serveMessageLoop));

    EXPECT_EQ (editor.tooltipArea.getDisplayedText(), "mine");
}

TEST (TooltipAreaOnDisplay, FollowsTheRealPointerWhenTheWindowManagerMovesAnotherWindowUnderOrAwayFromIt)
{
    // The pointer stays over the editor's control while the window manager moves another window
    // of the program: the X server's crossing events come before the notice of the move, while
    // JUCE still has the other window at its old place. Once the notice is in, the component
    // under the pointer is that of the window now there, as a user's tooltip shows without the
    // mouse moving.
    const struct
    {
        const char* name;
        bool otherEndsOverTheControl;
    } cases[] = {
        { "moved away from under the pointer", false },
        { "moved under the pointer", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto processor = makeProcessor();
        TooltipEditor editor (*processor);
        TestWindow window (editor);
        ASSERT_TRUE (window.waitUntilShowing());
        editor.first.setTooltip ("mine");

        // Shown where the editor's window is, over its first button.
        ForeignContent other;
        TestWindow otherWindow (other, "Other");
        ASSERT_TRUE (otherWindow.waitUntilShowing());

        XInputDriver input;
        const auto& display = input.getDisplay();
        const auto otherHandle = (unsigned long) (juce::pointer_sized_uint) otherWindow.getPeer()->getNativeHandle();
        const auto overTheControl = display.getScreenPosition (otherHandle).value_or (juce::Point<int>());
        const auto aside = overTheControl + juce::Point<int> (1000, 600);

        // Moved by the window manager, as the X server and then JUCE have it.
        const auto moveOther = [&] (juce::Point<int> where) {
            const auto before = display.getScreenPosition (otherHandle);
            display.moveWindow (otherHandle, where);
            return pollUntil (
                [&] {
                const auto now = display.getScreenPosition (otherHandle);
                return now != before && now == std::optional (otherWindow.getPeer()->getBounds().getPosition());
                },
                messageLoopDeadline, serveMessageLoop);
        };

        const auto underPointer = [] {
            auto* comp = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return comp != nullptr ? comp->getName() : juce::String ("nothing");
        };

        if (c.otherEndsOverTheControl)
        {
            ASSERT_TRUE (moveOther (aside));
        }

        input.moveTo (window.toScreen (editor, editor.first.getBounds().getCentre()));
        const auto* startsOver = c.otherEndsOverTheControl ? "first" : "foreign";
        ASSERT_TRUE (pollUntil ([&] { return underPointer() == startsOver; }, messageLoopDeadline, serveMessageLoop))
            << underPointer();
        if (c.otherEndsOverTheControl)
        {
            ASSERT_TRUE (pollUntil ([&] { return editor.tooltipArea.getDisplayedText() == "mine"; },
                                    messageLoopDeadline, serveMessageLoop));
        }

        ASSERT_TRUE (moveOther (c.otherEndsOverTheControl ? overTheControl : aside));

        if (c.otherEndsOverTheControl)
        {
            EXPECT_TRUE (pollUntil ([&] { return underPointer() == "foreign"; }, messageLoopDeadline, serveMessageLoop))
                << underPointer();
            EXPECT_TRUE (pollUntil ([&] { return other.witness.getDisplayedText() == "theirs"; }, messageLoopDeadline,
                                    serveMessageLoop));
            EXPECT_EQ (editor.tooltipArea.getDisplayedText(), "mine");
        }
        else
        {
            EXPECT_TRUE (pollUntil ([&] { return underPointer() == "first"; }, messageLoopDeadline, serveMessageLoop))
                << underPointer();
            EXPECT_TRUE (pollUntil ([&] { return editor.tooltipArea.getDisplayedText() == "mine"; },
                                    messageLoopDeadline, serveMessageLoop));
        }
    }
}

//==============================================================================
TEST (ConfirmDialogOnDisplay, ButtonsReportFalseAndTrueAndNothingWithoutACallback)
{
    vn::pluginCore::LookAndFeel lookAndFeel;
    vn::pluginCore::ConfirmDialogComponent dialog ("Import?", "no", "yes");
    dialog.setLookAndFeel (&lookAndFeel);
    dialog.setSize (500, 200);
    TestWindow window (dialog);
    ASSERT_TRUE (window.waitUntilShowing());
    PeerMouseDriver mouse (dialog);

    // Without a callback a click does nothing (and does not crash).
    mouse.click (mouse.centreOf (dialog.getSecondButton()));
    dispatchPendingMessages();

    std::vector<bool> answers;
    dialog.onResult = [&] (bool yes) { answers.push_back (yes); };
    mouse.click (mouse.centreOf (dialog.getFirstButton()));
    ASSERT_TRUE (pollUntil ([&] { return answers.size() == 1; }, messageLoopDeadline, serveMessageLoop));
    mouse.click (mouse.centreOf (dialog.getSecondButton()));
    mouse.click (mouse.centreOf (dialog.getSecondButton()));
    ASSERT_TRUE (pollUntil ([&] { return answers.size() == 3; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (answers, (std::vector<bool> { false, true, true }));
    EXPECT_TRUE (dialog.isVisible()) << "the owner hides it, never the dialog";

    // Colours: opacity follows the background's alpha, the label the text colour.
    dialog.setColour (vn::pluginCore::ConfirmDialogComponent::backgroundColourId, juce::Colour (0x80102030));
    dialog.setColour (vn::pluginCore::ConfirmDialogComponent::textColourId, juce::Colours::orange);
    EXPECT_FALSE (dialog.isOpaque());
    EXPECT_EQ (dialog.getMessageLabel().findColour (juce::Label::textColourId), juce::Colours::orange);
    dialog.setColour (vn::pluginCore::ConfirmDialogComponent::backgroundColourId, juce::Colours::black);
    EXPECT_TRUE (dialog.isOpaque());

    dialog.setLookAndFeel (nullptr);
}

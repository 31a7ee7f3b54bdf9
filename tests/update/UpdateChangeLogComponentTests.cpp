/*
 * Checks the overlay that announces an update and shows its change log: its parts, layout,
 * colours, button callbacks and handling of long text. The component is used without a window;
 * setting its size or a colour takes effect at once, so the results are read directly afterwards.
 * Simulated clicks are different: they arrive through the message loop, which the test has to
 * serve while it waits.
 */
#include "ProcessorTestSupport.h"

#include "update/UpdateChangeLogComponent.h"

#include <gtest/gtest.h>

using vn::pluginCore::DisplayTextComponent;
using vn::pluginCore::UpdateChangeLogComponent;
using vn::test::messageLoopDeadline;
using vn::test::pollUntil;
using vn::test::serveMessageLoop;

TEST (UpdateChangeLogOverlay, BuiltWithItsTextsAndAReadOnlyTextView)
{
    const UpdateChangeLogComponent overlay;

    EXPECT_EQ (overlay.titleLabel.getText(), "An update is available");
    EXPECT_EQ (overlay.downloadButton.getButtonText(), "proceed to download page");
    EXPECT_EQ (overlay.closeButton.getButtonText(), "close");
    EXPECT_FALSE (overlay.isOpaque());

    ASSERT_EQ (overlay.getNumChildComponents(), 4);
    // The index is also the stacking order, with 0 at the back, so a change in the order of adding
    // children shows up here.
    EXPECT_EQ (overlay.getChildComponent (0), &overlay.closeButton);
    EXPECT_EQ (overlay.getChildComponent (1), &overlay.downloadButton);
    EXPECT_EQ (overlay.getChildComponent (2), &overlay.titleLabel);
    EXPECT_EQ (overlay.getChildComponent (3), &overlay.displayText);

    const auto& editor = overlay.displayText.textEditor;
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_FALSE (editor.isCaretVisible());
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x00000000));
    EXPECT_FALSE (overlay.displayText.isOpaque());
}

TEST (UpdateChangeLogOverlay, LayoutInProportionOfTheOverlay)
{
    UpdateChangeLogComponent overlay;
    overlay.setSize (1270, 500);

    // The panel takes 70 percent of each side and is centred: 1270 * 0.7 = 889, and the 190.5 left
    // of it is cut to 190.
    EXPECT_EQ (overlay.getPanelBounds(), juce::Rectangle<int> (190, 75, 889, 350));
    // The content sits 17 pixels inside the panel: 190 + 17 = 207, 75 + 17 = 92, and 889 - 2 * 17
    // = 855.
    EXPECT_EQ (overlay.titleLabel.getBounds(), juce::Rectangle<int> (207, 92, 855, 37));
    // From top to bottom the inner height of 350 - 2 * 17 = 316 is used up exactly: title 37, gap
    // 12, text 218, gap 12, buttons 37.
    EXPECT_EQ (overlay.displayText.getBounds(), juce::Rectangle<int> (207, 141, 855, 218));

    const auto close = overlay.closeButton.getBounds();
    const auto download = overlay.downloadButton.getBounds();

    for (const auto& button : { close, download })
    {
        // The text view ends at 141 + 218 = 359, and the gap of 12 leads to 371. The buttons then
        // end at 408, the panel's inner bottom edge.
        EXPECT_EQ (button.getY(), 371);
        EXPECT_EQ (button.getHeight(), 37);
        EXPECT_GT (button.getWidth(), 0);
    }

    // Both right-aligned: close at the panel's inner edge, download a band's height left of it.
    EXPECT_EQ (close.getRight(), 207 + 855);
    EXPECT_EQ (download.getRight(), close.getX() - 37);

    // The text view inside its rounded background.
    EXPECT_EQ (overlay.displayText.textEditor.getBounds(), juce::Rectangle<int> (1, 1, 853, 216));
}

TEST (UpdateChangeLogOverlay, TinySizesGiveNoNegativeBounds)
{
    UpdateChangeLogComponent overlay;

    // Empty, tiny, very flat and very narrow sizes, where taking margins and gaps off a side could
    // go below zero.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (10, 10), juce::Point<int> (28, 13),
                              juce::Point<int> (100, 12), juce::Point<int> (3, 4000) })
    {
        SCOPED_TRACE (size.toString());
        overlay.setSize (size.x, size.y);

        for (auto* child : overlay.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }

        // The editor is a child of displayText, not of the overlay, so the loop above doesn't
        // reach it.
        EXPECT_GE (overlay.displayText.textEditor.getWidth(), 0);
        EXPECT_GE (overlay.displayText.textEditor.getHeight(), 0);
    }

    overlay.setSize (30, 12); // panel 21 x 8: margin 0, inner height under 9
    EXPECT_EQ (overlay.titleLabel.getHeight(), 0);
    EXPECT_EQ (overlay.closeButton.getHeight(), 0);
    EXPECT_EQ (overlay.downloadButton.getHeight(), 0);
}

TEST (UpdateChangeLogOverlay, TheTextViewFollowsThePanelColour)
{
    UpdateChangeLogComponent overlay;
    auto& editor = overlay.displayText.textEditor;
    // Remembered as the baseline, since the editor's own default colour must survive while no
    // panel colour is set.
    const auto before = editor.findColour (juce::TextEditor::backgroundColourId);

    // No panel colour anywhere: nothing changes.
    overlay.sendLookAndFeelChange();
    EXPECT_FALSE (overlay.displayText.isColourSpecified (DisplayTextComponent::backgroundColourId));
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), before);

    const juce::Colour panel (0xff3a5f80);
    overlay.setColour (UpdateChangeLogComponent::backgroundColourId, panel);

    // The text view is a shade darker than the panel. The highlight is derived from this darker
    // colour, but the text colour from the panel itself, so the two must not be swapped.
    const auto background = panel.darker (0.1f);
    EXPECT_EQ (overlay.displayText.findColour (DisplayTextComponent::backgroundColourId), background);
    EXPECT_EQ (overlay.displayText.findColour (DisplayTextComponent::textColourId), panel.contrasting (0.8f));
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), background);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), background.contrasting (0.1f));
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), panel.contrasting (0.8f));

    // From the look-and-feel too.
    juce::LookAndFeel_V4 lookAndFeel;
    const juce::Colour themed (0xff202a10);
    // Set before the look-and-feel is attached, so attaching it is the one event that can bring
    // the colour to the editor.
    lookAndFeel.setColour (UpdateChangeLogComponent::backgroundColourId, themed);
    UpdateChangeLogComponent other;
    other.setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (other.displayText.textEditor.findColour (juce::TextEditor::backgroundColourId), themed.darker (0.1f));
    // A component doesn't own its look-and-feel, so it is detached before the local object goes
    // out of scope.
    other.setLookAndFeel (nullptr);
}

TEST (UpdateChangeLogOverlay, ButtonsRunTheirCallbacksAndUnsetOnesAreSkipped)
{
    UpdateChangeLogComponent overlay;

    // Nothing set: the click actions do nothing and throw nothing.
    EXPECT_NO_THROW (overlay.closeButton.onClick());
    // Calling an empty std::function throws, so this also shows that the overlay gave both buttons
    // a handler of its own, which in turn checks for an unset callback.
    EXPECT_NO_THROW (overlay.downloadButton.onClick());

    int closed = 0, proceeded = 0;
    overlay.onClose = [&] { ++closed; };
    overlay.onProceed = [&] { ++proceeded; };

    overlay.closeButton.triggerClick();
    // triggerClick() only posts the click. The callback runs once the message loop is served, so
    // the counter can't be checked straight after the call.
    ASSERT_TRUE (pollUntil ([&] { return closed == 1; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (proceeded, 0);

    // An empty download address opens nothing; the callback still runs.
    overlay.downloadButton.triggerClick();
    ASSERT_TRUE (pollUntil ([&] { return proceeded == 1; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (closed, 1);
}

TEST (UpdateChangeLogOverlay, ALongChangeLogStaysInsideTheView)
{
    UpdateChangeLogComponent overlay;
    overlay.setSize (1270, 500);

    juce::String text;
    for (int i = 0; i < 400; ++i)
        text << "Line " << i << ": a change that needs quite a few words to describe, so that it wraps. ";

    // The false suppresses the editor's text change notification.
    overlay.displayText.textEditor.setText (text, false);
    EXPECT_EQ (overlay.displayText.textEditor.getText(), text);
    // The text is taller than the view, so it has to scroll rather than enlarge the editor.
    EXPECT_GT (overlay.displayText.textEditor.getTextHeight(), overlay.displayText.textEditor.getHeight());

    // Painting at any size is safe.
    for (const auto& size : { juce::Point<int> (1270, 500), juce::Point<int> (5, 5) })
    {
        overlay.setSize (size.x, size.y);
        // An image needs at least one pixel each way. The limits change nothing for these two
        // sizes but keep the loop usable for an empty one.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
        juce::Graphics g (image);
        // Draws the overlay with all its children into the image, so the paint code runs without a
        // window on screen.
        overlay.paintEntireComponent (g, false);
    }
}

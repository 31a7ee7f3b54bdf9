// The editor base on a real display: its first size, the resize corner, fitting into the
// display, and the window watcher closing menus and reporting moves.

#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor_framework/PluginEditor.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
std::unique_ptr<vn::pluginCore::PluginEditor> openFrameworkEditor (vn::pluginCore::PluginProcessor& processor)
{
    return std::unique_ptr<vn::pluginCore::PluginEditor> (
        dynamic_cast<vn::pluginCore::PluginEditor*> (processor.createEditor()));
}

/** Counts what a move detector reports. */
struct DetectorLog : vn::pluginCore::PluginMoveDetector::Listener
{
    void displayChanged (vn::pluginCore::PluginMoveDetector&) override { ++moves; }
    void hostActivationChanged (vn::pluginCore::PluginMoveDetector&, bool becameInactive) override
    {
        inactiveReports += becameInactive ? 1 : 0;
        activeReports += becameInactive ? 0 : 1;
    }
    void scaleModeChanged (vn::pluginCore::PluginMoveDetector&, bool) override { ++scaleReports; }

    int moves = 0, inactiveReports = 0, activeReports = 0, scaleReports = 0;
};
} // namespace

TEST (EditorOnDisplay, OpensAtTheDefaultSizeAndTheCornerResizesKeepingTheAspect)
{
    vn::test::ScopedCleanSettings settings;
    settings.tree().removeProperty ("defaultWidth", nullptr);
    settings.tree().removeProperty ("defaultHeight", nullptr);

    auto processor = vn::test::makeProcessor();
    auto editor = openFrameworkEditor (*processor);
    TestWindow window (*editor);
    ASSERT_TRUE (window.waitUntilShowing());
    EXPECT_EQ (editor->getWidth(), 1050);
    EXPECT_EQ (editor->getHeight(), 413);

    PeerMouseDriver mouse (*editor);
    const auto corner = editor->resizer->getBounds().getCentre().toFloat();
    mouse.drag (corner, corner + juce::Point<float> (254.0f, 0.0f));

    ASSERT_TRUE (pollUntil ([&] { return editor->getWidth() > 1200; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 2.54, 0.01);
    EXPECT_EQ (processor->savedEditorWidth, editor->getWidth());
    EXPECT_EQ (settings.tree()["defaultWidth"].toString(), juce::String (editor->getWidth()));
    EXPECT_EQ (settings.tree()["defaultHeight"].toString(), juce::String (editor->getHeight()));
}

TEST (EditorOnDisplay, TooLargeASizeIsFittedIntoTheDisplay)
{
    auto processor = vn::test::makeProcessor();
    auto editor = openFrameworkEditor (*processor);
    TestWindow window (*editor);
    ASSERT_TRUE (window.waitUntilShowing());

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto available = display->userArea;

    editor->setSize (available.getWidth() + 500, juce::roundToInt ((float) (available.getWidth() + 500) / 2.54f));

    EXPECT_EQ (editor->getWidth(), available.getWidth() - 10);
    EXPECT_LE (editor->getHeight(), available.getHeight());
    EXPECT_EQ (processor->savedEditorWidth, editor->getWidth());
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), available.getWidth());
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), available.getHeight() - 90);
}

TEST (MoveDetector, ReportsMovesOnlyWhileTheHostIsActive)
{
    juce::Component content;
    content.setSize (300, 200);
    TestWindow window (content);
    ASSERT_TRUE (window.waitUntilShowing());

    bool hostActive = true;
    int polls = 0;
    vn::pluginCore::PluginMoveDetector detector (content);
    detector.isHostActive = [&] {
        ++polls;
        return hostActive;
    };
    DetectorLog log;
    detector.addListener (&log);
    EXPECT_EQ (log.scaleReports, 1); // told the current flag when added

    // The window's first position was seen in the constructor, before anyone listened.
    const auto movesBefore = log.moves;

    window.setTopLeftPosition (window.getX() + 40, window.getY() + 30);
    ASSERT_TRUE (pollUntil ([&] { return log.moves == movesBefore + 1; }, messageLoopDeadline, serveMessageLoop));
    // The detector first asked the window system, before the stand-in above: when the test's
    // window had not been given the focus yet, the stand-in's first answer was a change.
    const auto activeReportsBefore = log.activeReports;

    hostActive = false;
    ASSERT_TRUE (pollUntil ([&] { return log.inactiveReports == 1; }, messageLoopDeadline, serveMessageLoop));
    window.setTopLeftPosition (window.getX() + 40, window.getY() + 30);
    // A few ticks pass while inactive (counted, as a loaded machine runs timers late): nothing
    // is reported.
    const auto pollsWhileInactive = polls;
    ASSERT_TRUE (pollUntil ([&] { return polls >= pollsWhileInactive + 5; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (log.moves, movesBefore + 1);

    hostActive = true;
    ASSERT_TRUE (pollUntil ([&] { return log.moves == movesBefore + 2; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (log.activeReports, activeReportsBefore + 1);
    detector.removeListener (&log);
}

TEST (EditorOnDisplay, MenusCloseWhenTheHostGoesToTheBackground)
{
    auto processor = vn::test::makeProcessor();
    auto editor = openFrameworkEditor (*processor);
    TestWindow window (*editor);
    ASSERT_TRUE (window.waitUntilShowing());

    bool hostActive = true;
    int polls = 0;
    editor->moveDetector->isHostActive = [&] {
        ++polls;
        return hostActive;
    };
    // The detector may have seen the host inactive before the window was active: let it see it
    // active first, or going inactive would be no change to it.
    ASSERT_TRUE (pollUntil ([&] { return polls >= 2; }, messageLoopDeadline, serveMessageLoop));

    juce::PopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (editor.get()));
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));

    hostActive = false;
    EXPECT_TRUE (pollUntil ([] { return findShowingPopupMenu() == nullptr; }, messageLoopDeadline, serveMessageLoop));
}

// The header on a real display: A/B toggles, copy, undo and redo, randomise and the file menu,
// clicked as a user clicks them, and following host restores and preset loads.

#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor_framework/PluginHeaderComponent.h"

#include <gtest/gtest.h>

#include <map>

using namespace vn::test;
using namespace vn::test::gui;
using vn::pluginCore::PluginHeaderComponent;

namespace
{
/** Lays the header's children out in a row, so every one of them can be clicked. */
struct RowLayout : juce::LookAndFeel_V4,
                   PluginHeaderComponent::LookAndFeelMethods
{
    // The variant without a burger button. It leaves burgerLayouts alone, so a test can tell from
    // the count which of the two layouts the header asked for.
    void layoutPluginHeader (PluginHeaderComponent& header,
                             vn::pluginCore::PresetsBar& bar,
                             juce::DrawableButton& undo,
                             juce::DrawableButton& redo,
                             juce::DrawableButton& logo,
                             juce::DrawableButton& title,
                             vn::pluginCore::AnimatedFilledPathButton& randomize,
                             juce::DrawableButton& a,
                             juce::DrawableButton& copy,
                             juce::DrawableButton& b) override
    {
        place (header, { &a, &copy, &b, &undo, &redo, &randomize, &title, &logo }, bar);
    }

    void layoutPluginHeaderWithBurgerButton (PluginHeaderComponent& header,
                                             juce::DrawableButton& burger,
                                             vn::pluginCore::PresetsBar& bar,
                                             juce::DrawableButton& undo,
                                             juce::DrawableButton& redo,
                                             juce::DrawableButton& logo,
                                             juce::DrawableButton& title,
                                             vn::pluginCore::AnimatedFilledPathButton& randomize,
                                             juce::DrawableButton& a,
                                             juce::DrawableButton& copy,
                                             juce::DrawableButton& b) override
    {
        // Counted before placing, as the proof that the header took the burger layout.
        ++burgerLayouts;
        place (header, { &burger, &a, &copy, &b, &undo, &redo, &randomize, &title, &logo }, bar);
    }

    // Gives each button in the row a square as wide as the header is high, from the left, and the
    // bar whatever is left. At 900 by 40 with nine buttons, they take 360 pixels and the bar gets
    // 540. The squares don't overlap, so a click at a button's centre can't land on its neighbour.
    // In a header too narrow for the row, the last buttons would come out empty and couldn't be
    // clicked.
    static void place (juce::Component& header, std::initializer_list<juce::Component*> row, juce::Component& bar)
    {
        auto area = header.getLocalBounds();
        for (auto* c : row)
            c->setBounds (area.removeFromLeft (area.getHeight()));
        bar.setBounds (area);
    }

    int burgerLayouts = 0;
};

/** Counts the host gestures of every parameter. */
struct GestureLog : juce::AudioProcessorListener
{
    // Listens from construction to destruction, so the processor must outlive the log, and changes
    // made before the log exists are not counted.
    explicit GestureLog (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureLog() override { processor.removeListener (this); }

    // Counts a change as outside a gesture when it arrives with no gesture open for that
    // parameter. Begin, change, change, end leaves changes at 2 and changesOutsideGesture at 0;
    // one more change after the end makes them 3 and 1.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        auto& e = events[index];
        e.changesOutsideGesture += e.open ? 0 : 1;
        ++e.changes;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++events[index].begins;
        events[index].open = true;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++events[index].ends;
        events[index].open = false;
    }

    // The record of one parameter. It starts at zero with no gesture open, which is also what a
    // parameter that was never touched reads as.
    struct Events
    {
        int begins = 0, ends = 0, changes = 0, changesOutsideGesture = 0;
        bool open = false;
    };

    juce::AudioProcessor& processor;
    // Keyed by the parameter's index in the processor. Looking an index up with [] adds an empty
    // record, so a test that waits for the map to fill must do so before it reads single entries.
    std::map<int, Events> events;
};

// Shows a header for a real processor in a window and clicks it with a mouse driver. The members'
// order matters: they are destroyed in reverse, so the layout outlives the header that points to
// it, and the processor outlives both.
class HeaderOnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        header = std::make_unique<PluginHeaderComponent> (*processor, true);
        // Set before the size, so that the resize already finds this layout in place.
        header->setLookAndFeel (&layout);
        header->setSize (900, 40);
        window = std::make_unique<TestWindow> (*header);
        ASSERT_TRUE (window->waitUntilShowing());
        mouse = std::make_unique<PeerMouseDriver> (*header);

        // Menus stay open only while a component of the program has the keyboard focus.
        header->setWantsKeyboardFocus (true);
        // Comes after the window is showing, since a component that isn't on screen can't take the
        // focus.
        header->grabKeyboardFocus();
    }

    // Takes things down from the outside in: the driver and the window were built on the header,
    // so they go before it, and the header lets go of the look-and-feel before either is
    // destroyed. The header may already be null, because one test destroys it itself. The file
    // chooser is dropped because a test's lambda refers to locals that are gone by now.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        window.reset();
        if (header != nullptr)
            header->setLookAndFeel (nullptr);
        header.reset();
        manager().saveAsFileChooser = nullptr;
    }

    vn::pluginCore::PresetsManager& manager() { return processor->presetsManager; }

    void click (juce::Component& c) { mouse->click (mouse->centreOf (c)); }

    // Writes a preset file that differs from the current state in its drive alone. With drive at
    // 20 and 33 asked for, the file holds 33 and the processor is back at 20 on return, so loading
    // the file later makes a change a test can see.
    juce::File writeUserPreset (const juce::String& name, float drive)
    {
        const auto before = getPlain (*processor, "drive");
        setPlain (*processor, "drive", drive);
        const auto file = manager().userFolder.getChildFile ("HeaderTests").getChildFile (name + ".vnpreset");
        file.getParentDirectory().createDirectory();
        processor->createStateXml (false)->writeTo (file);
        setPlain (*processor, "drive", before);
        return file;
    }

    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    RowLayout layout;
    std::unique_ptr<PluginHeaderComponent> header;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouseDriver> mouse;
};
} // namespace

TEST_F (HeaderOnDisplay, TheLookAndFeelPlacesEveryChildAndTheBarHidesItsFileItems)
{
    // The fixture constructs the header with true as its second argument, and this shows that the
    // burger layout followed from it.
    EXPECT_GT (layout.burgerLayouts, 0);
    EXPECT_TRUE (header->presetsBar.hideFileItems);
    EXPECT_TRUE (header->randomizeButton.isVisible());
    EXPECT_FALSE (header->undoButton.getBounds().isEmpty());
}

TEST_F (HeaderOnDisplay, ABTogglesSwitchAndCopyTheProcessorsSlots)
{
    // Slot A's sound. The test then follows drive through the slots: A holds 10, B gets 60, and
    // the copy at the end turns A's 10 into 60.
    setPlain (*processor, "drive", 10.0f);
    processor->resetABSlots();

    click (header->bButton);
    ASSERT_TRUE (pollUntil ([&] { return ! processor->aIsActive; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (header->bButton.getToggleState());
    EXPECT_FALSE (header->aButton.getToggleState());

    setPlain (*processor, "drive", 60.0f); // B's sound
    click (header->aButton);
    ASSERT_TRUE (pollUntil ([&] { return processor->aIsActive; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 10.0f);

    // A again changes nothing.
    click (header->aButton);
    // Nothing is expected to change, so there is no condition to wait for. Running the pending
    // messages gives a wrong switch the chance to show before the checks.
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 10.0f);
    EXPECT_TRUE (header->aButton.getToggleState());

    click (header->bButton);
    ASSERT_TRUE (pollUntil ([&] { return ! processor->aIsActive; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 60.0f);

    // Copy fills the inactive slot (A) with B's sound; the toggles stay.
    click (header->copyABButton);
    dispatchPendingMessages();
    EXPECT_TRUE (header->bButton.getToggleState());
    click (header->aButton);
    ASSERT_TRUE (pollUntil ([&] { return processor->aIsActive; }, messageLoopDeadline, serveMessageLoop));
    // A held 10 until the copy, so 60 can only have come from B.
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 60.0f);
}

TEST_F (HeaderOnDisplay, TogglesFollowHostRestoresPresetLoadsAndUndoneLoads)
{
    // Both the preset and the host state are taken before the first click on B.
    const auto preset = writeUserPreset ("Loaded", 33.0f);
    const auto hostState = saveState (*processor);

    // Looks at both toggles, so a header with both lit or both dark doesn't pass as showing A.
    const auto showsA = [&] { return header->aButton.getToggleState() && ! header->bButton.getToggleState(); };

    // The order matters for the last two: the undo takes back the load that the step before it
    // recorded in the undo manager.
    const std::pair<const char*, std::function<void()>> steps[] = {
        { "host restore", [&] { restoreState (*processor, hostState); } },
        { "host restore from another thread",
          [&] {
              // The join blocks the thread that serves the message loop, so a restore that waited
              // for that loop would hang here. The toggles get their chance to follow in the wait
              // after the step.
              std::thread restorer ([&] { restoreState (*processor, hostState); });
              restorer.join();
          } },
        { "preset load", [&] { manager().loadPresetFile (preset, &processor->undoManager); } },
        { "undone load", [&] { processor->undoManager.undo(); } },
    };

    for (const auto& [name, step] : steps)
    {
        // Each step starts from B, so finding A lit afterwards is the step's doing and not left
        // over from the step before.
        click (header->bButton);
        ASSERT_TRUE (
            pollUntil ([&] { return ! processor->aIsActive && ! showsA(); }, messageLoopDeadline, serveMessageLoop))
            << name;

        step();
        EXPECT_TRUE (pollUntil (showsA, messageLoopDeadline, serveMessageLoop)) << name;
        EXPECT_TRUE (processor->aIsActive) << name;
    }
}

TEST_F (HeaderOnDisplay, UndoAndRedoButtonsFollowTheHistoryAndAct)
{
    // Starts from an empty history, so that the load below is the one step to undo and redo.
    processor->undoManager.clearUndoHistory();
    ASSERT_TRUE (pollUntil ([&] { return ! header->undoButton.isEnabled() && ! header->redoButton.isEnabled(); },
                            messageLoopDeadline, serveMessageLoop));

    const auto before = getPlain (*processor, "drive");
    manager().loadPresetFile (writeUserPreset ("UndoMe", 77.0f), &processor->undoManager);
    ASSERT_TRUE (pollUntil ([&] { return header->undoButton.isEnabled(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 77.0f);

    click (header->undoButton);
    ASSERT_TRUE (pollUntil ([&] { return header->redoButton.isEnabled(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), before);

    click (header->redoButton);
    // With a single step in the history, redoing it leaves nothing more to redo, so the button
    // goes off again.
    ASSERT_TRUE (pollUntil ([&] { return ! header->redoButton.isEnabled(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 77.0f);

    // A host state is no step to undo: both go grey.
    restoreState (*processor, saveState (*processor));
    // Undo was available after the redo, so this wait can't succeed on the buttons' earlier state.
    EXPECT_TRUE (pollUntil ([&] { return ! header->undoButton.isEnabled() && ! header->redoButton.isEnabled(); },
                            messageLoopDeadline, serveMessageLoop));
}

TEST_F (HeaderOnDisplay, RandomiseWritesCompleteGesturesAndOneUndoBringsEverythingBack)
{
    // Loaded without an undo manager. It leaves the preset unmodified, so the dirty flag checked
    // after the click comes from randomising.
    manager().loadPresetFile (writeUserPreset ("Clean", 20.0f), nullptr);
    ASSERT_FALSE (manager().isDirty());

    std::vector<float> valuesBefore;
    for (auto* p : processor->getParameters())
        valuesBefore.push_back (p->getValue());

    processor->undoManager.clearUndoHistory();
    ASSERT_TRUE (pollUntil ([&] { return ! header->undoButton.isEnabled(); }, messageLoopDeadline, serveMessageLoop));

    // Created after the preset load, so that it holds the events of the click and not those of the
    // setup.
    GestureLog log (*processor);
    click (header->randomizeButton);
    ASSERT_TRUE (pollUntil ([&] { return ! log.events.empty(); }, messageLoopDeadline, serveMessageLoop));

    const auto& params = processor->getParameters();
    int changed = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->getParameterID();
        // A parameter that wasn't touched gets an empty record here, and its begins and ends match
        // at zero.
        const auto& e = log.events[i];
        EXPECT_EQ (e.begins, e.ends) << id;
        EXPECT_EQ (e.changesOutsideGesture, 0) << id;
        if (! juce::approximatelyEqual (params[i]->getValue(), valuesBefore[(size_t) i]))
        {
            ++changed;
            // A new value must come in a single gesture; two short ones would also balance but
            // fail here.
            EXPECT_EQ (e.begins, 1) << id;
        }
        if (processor->randomiser->excludedParameters.contains (id))
        {
            EXPECT_EQ (e.changes, 0) << id;
        }
    }
    // Had the click changed nothing, the checks in the loop would have passed with nothing to look
    // at.
    EXPECT_GT (changed, 10);
    EXPECT_TRUE (manager().isDirty());

    ASSERT_TRUE (pollUntil ([&] { return header->undoButton.isEnabled(); }, messageLoopDeadline, serveMessageLoop));
    click (header->undoButton);
    // Compared as the parameters' own values: a switch keeps the raw number it was given.
    const auto plain = [&] (int i) {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        return p->convertFrom0to1 (p->getValue());
    };
    // Converts the saved value the same way, which snaps it to the parameter's steps. For a switch
    // from 0 to 1 in steps of 1, a raw 0.7 from before and a raw 1.0 after the undo both come out
    // as 1.
    const auto plainBefore = [&] (int i) {
        return dynamic_cast<juce::RangedAudioParameter*> (params[i])->convertFrom0to1 (valuesBefore[(size_t) i]);
    };
    const auto restored = [&] {
        for (int i = 0; i < params.size(); ++i)
            if (std::abs (plain (i) - plainBefore (i)) > 1.0e-4f)
                return false;
        return true;
    };
    EXPECT_TRUE (pollUntil (restored, messageLoopDeadline, serveMessageLoop));
    // Goes through the same comparison again, so that a failure names each parameter that didn't
    // come back.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (plain (i), plainBefore (i), 1.0e-4f) << params[i]->getName (100);
}

TEST_F (HeaderOnDisplay, FileMenuSavesAsAndRunsTheProductHooksInOrder)
{
    // Records the hooks in the order they run, with the id each one was given.
    juce::StringArray calls;
    header->burgerMenuHooks->addExtraItems =
        [&] (juce::PopupMenu& menu, int& nextId, vn::pluginCore::PluginProcessor&) {
        // Takes the next free id and moves it on, so that a further item would get its own. The id
        // handed out here is the 1000 expected below.
        menu.addItem (nextId++, "Extra");
    };
    header->burgerMenuHooks->extraItemChosen = [&] (int id, vn::pluginCore::PluginProcessor&) {
        calls.add ("chosen " + juce::String (id));
        return true;
    };
    header->burgerMenuHooks->menuClosed = [&] (int result, vn::pluginCore::PluginProcessor&) {
        calls.add ("closed " + juce::String (result));
    };

    // The menu a click opens: no current preset, so "Save" is off; the product's items last.
    manager().currentPresetPath.set ({});
    click (header->burgerButton);
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    const auto texts = getPopupMenuItemTexts (*findShowingPopupMenu());
    // Compares whole texts, so "Save as..." doesn't count as "Save".
    EXPECT_FALSE (texts.contains ("Save"));
    EXPECT_TRUE (texts.contains ("Save as..."));
    EXPECT_EQ (texts[texts.size() - 1], "Extra");

    // Dismissed: only menuClosed, with 0.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pollUntil ([&] { return calls.size() == 1; }, messageLoopDeadline, serveMessageLoop));
    // Zero is the result of a menu closed without a choice; extraItemChosen must not have run.
    EXPECT_EQ (calls, juce::StringArray ({ "closed 0" }));

    // A product item: chosen, then closed.
    calls.clear();
    click (header->burgerButton);
    ASSERT_TRUE (chooseFromPopupMenu ("Extra"));
    ASSERT_TRUE (pollUntil ([&] { return calls.size() == 2; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (calls, juce::StringArray ({ "chosen 1000", "closed 1000" }));

    // "Save as...": the file chosen is written; then closed.
    calls.clear();
    const auto target = manager().userFolder.getChildFile ("HeaderTests/SavedFromMenu.vnpreset");
    target.getParentDirectory().createDirectory();
    // Removes a file left by an earlier run, so that its existence later proves this save wrote
    // it.
    target.deleteFile();
    // Stands in for the file dialog and answers at once with the target, so no dialog has to be
    // operated.
    manager().saveAsFileChooser = [&] (const juce::File&, const juce::String&,
                                       std::function<void (const juce::File&)> chosen) { chosen (target); };
    click (header->burgerButton);
    ASSERT_TRUE (chooseFromPopupMenu ("Save as..."));
    ASSERT_TRUE (pollUntil ([&] { return target.existsAsFile(); }, messageLoopDeadline, serveMessageLoop));
    // The header's own item reports its id to menuClosed but doesn't go through extraItemChosen,
    // which would have added a "chosen" entry.
    EXPECT_EQ (calls, juce::StringArray ({ "closed 2" }));
}

TEST_F (HeaderOnDisplay, ClosingTheHeaderWithItsMenuOpenIsSafe)
{
    auto menuClosedCalls = 0;
    header->burgerMenuHooks->menuClosed = [&] (int, vn::pluginCore::PluginProcessor&) { ++menuClosedCalls; };

    click (header->burgerButton);
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));

    // The same order as in TearDown, which later finds these pointers empty and skips the header's
    // look-and-feel.
    mouse.reset();
    window.reset();
    header->setLookAndFeel (nullptr);
    header.reset();

    // The menu is dismissed after its header is gone, so its result arrives with no header left to
    // handle it.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pollUntil ([] { return findShowingPopupMenu() == nullptr; }, messageLoopDeadline, serveMessageLoop));
    // Lets a late callback from the menu run before the count is checked; without it, a call still
    // in the queue would be missed.
    dispatchPendingMessages();
    EXPECT_EQ (menuClosedCalls, 0);
}

// The filter, dry/wet and compressor panels in the product editor, in a window on the virtual
// display, driven by real mouse events: what each control writes and what the host sees, the
// dry/wet link and lock against automation, preset loads and state restores, and parameter
// changes on other threads reaching the panels without allocating there.

#include "AllocationCounter.h"
#include "EditorControlTestSupport.h"
#include "PeerMouseDriver.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor/PluginAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vn;
using namespace vn::test;
using namespace vn::test::gui;
using Editor = vn::Zorch2::PluginAudioProcessorEditor;

namespace
{
struct EffectPanelsGui : ::testing::Test
{
    ScopedCleanSettings settings;
    std::unique_ptr<Zorch2::PluginAudioProcessor> processor = makeProcessor();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<TestWindow> window;

    void SetUp() override
    {
        editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setSize (1557, 613);
        window = std::make_unique<TestWindow> (*editor, "Host");
        ASSERT_TRUE (window->waitUntilShowing());
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        presetsFolder.deleteRecursively();
    }

    Zorch2::DryWetComponent& dryWet() { return editor->mainComponent.dryWetPanel; }
    Zorch2::CompressorComponent& compressor() { return editor->mainComponent.compressorPanel; }
    juce::RangedAudioParameter& param (const juce::String& id) { return parameter (*processor, id); }
    float value (const juce::String& id) { return getPlain (*processor, id); }

    /** Drags a fader or knob by dy pixels (negative is up) from its centre. */
    static void dragBy (juce::Component& slider, float dy)
    {
        PeerMouseDriver mouse (slider);
        const auto centre = slider.getLocalBounds().toFloat().getCentre();
        mouse.drag (centre, centre.translated (0.0f, dy), 10);
    }

    static void press (juce::Component& button)
    {
        PeerMouseDriver mouse (button);
        mouse.click (button.getLocalBounds().toFloat().getCentre());
    }

    juce::File presetWith (std::initializer_list<std::pair<const char*, float>> values)
    {
        std::vector<std::pair<const char*, float>> before;
        for (const auto& [id, v] : values)
            before.emplace_back (id, value (id));

        for (const auto& [id, v] : values)
            setPlain (*processor, id, v);
        auto file = presetsFolder.getChildFile ("Test.vnpreset");
        writePreset (*processor, file);

        for (const auto& [id, v] : before)
            setPlain (*processor, id, v);
        return file;
    }

    juce::File presetsFolder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zorch2-panels", {});
};

/** The linked partner's level for a leader's level and the link's distance (wet minus dry). */
float followerLevel (float leader, float offset, bool wetLeads)
{
    return juce::jlimit (-48.0f, 18.0f, wetLeads ? leader - offset : leader + offset);
}
} // namespace

//==============================================================================
TEST_F (EffectPanelsGui, EachControlWritesItsParameterAsOneHostGesture)
{
    auto& dw = dryWet();
    auto& comp = compressor();
    setPlain (*processor, "dry", -20.0f);
    setPlain (*processor, "wet", -20.0f);
    ASSERT_TRUE (deliverMailboxes());

    const struct
    {
        const char* name;
        const char* id;
        juce::Component* control;
        std::function<void (juce::Component&)> act;
    } cases[] = {
        { "dry fader", "dry", &dw.drySlider.getSlider(), [] (auto& c) { dragBy (c, -40.0f); } },
        { "wet fader", "wet", &dw.wetSlider.getSlider(), [] (auto& c) { dragBy (c, -40.0f); } },
        { "D r y", "dryEnabled", &dw.dryToggle.getButton(), press },
        { "W e t", "wetEnabled", &dw.wetToggle.getButton(), press },
        { "link", "dryWetLink", &dw.linkControl->getButton(), press },
        { "C o m p", "compEnabled", &comp.enableToggle.getButton(), press },
        // The compressor is on from here.
        { "amnt knob", "compAmount", &comp.amountControl.getSlider(), [] (auto& c) { dragBy (c, -40.0f); } },
        { "Phat", "compPhat", &comp.phatControl->getButton(), press },
    };

    for (const auto& c : cases)
    {
        const auto before = value (c.id);
        HostGestureRecorder host (*processor, param (c.id));
        c.act (*c.control);
        dispatchPendingMessages();

        host.removeEmptyGestures();
        EXPECT_TRUE (host.isOneCompleteGesture()) << c.name << ": " << host.text();
        EXPECT_NE (value (c.id), before) << c.name;
    }

    // A right-click on the Phat button or the link button switches nothing.
    for (auto* button : { &comp.phatControl->getButton(), &dw.linkControl->getButton() })
    {
        const auto id = button == &comp.phatControl->getButton() ? "compPhat" : "dryWetLink";
        const auto before = value (id);
        PeerMouseDriver mouse (*button);
        mouse.rightClick (button->getLocalBounds().toFloat().getCentre());
        EXPECT_EQ (value (id), before) << id;
    }
}

TEST_F (EffectPanelsGui, SwitchesEnableTheirSectionsAndFollowTheHost)
{
    auto& dw = dryWet();
    auto& comp = compressor();

    // The compressor starts off: its knob and Phat button wait for the switch.
    ASSERT_FALSE (comp.enableToggle.getButton().getToggleState());
    EXPECT_FALSE (comp.amountControl.isEnabled());
    EXPECT_FALSE (comp.phatControl->isEnabled());
    EXPECT_TRUE (comp.enableToggle.isEnabled());
    press (comp.enableToggle.getButton());
    EXPECT_TRUE (comp.amountControl.isEnabled());
    EXPECT_TRUE (comp.phatControl->isEnabled());

    // A host switching the dry signal off (from its own thread) disables the dry fader only.
    std::thread ([this] { setPlain (*processor, "dryEnabled", 0.0f); }).join();
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_FALSE (dw.drySlider.isEnabled());
    EXPECT_TRUE (dw.wetSlider.isEnabled());
    EXPECT_TRUE (dw.dryToggle.isEnabled());
    EXPECT_FALSE (dw.dryToggle.getButton().getToggleState());

    press (dw.dryToggle.getButton());
    EXPECT_TRUE (dw.drySlider.isEnabled());
    EXPECT_EQ (value ("dryEnabled"), 1.0f);

    // The tooltips the user reads.
    EXPECT_EQ (comp.phatControl->getButton().getTooltip(), "Enable Phat Mode for extra character");
    EXPECT_EQ (dw.lockButton->getTooltip(), "Lock or unlock to preserve Dry/Wet levels during preset changes");
}

TEST_F (EffectPanelsGui, LinkedFadersKeepTheirDistanceWithinTheRangeAndFollowInOneGesture)
{
    auto& dw = dryWet();
    setPlain (*processor, "dry", -10.0f);
    setPlain (*processor, "wet", 0.0f);
    ASSERT_TRUE (deliverMailboxes());
    press (dw.linkControl->getButton());
    ASSERT_TRUE (dw.linked);
    ASSERT_FLOAT_EQ (dw.linkOffsetDb, 10.0f);
    ASSERT_TRUE (settleMessages (*processor));
    processor->undoManager.clearUndoHistory();

    // Up past the top: wet stops at 18, dry follows to 8; down again: the old distance returns.
    for (const auto& [dy, wetLeads] :
         { std::pair { -20.0f, true }, { -120.0f, true }, { 60.0f, true }, { 30.0f, false } })
    {
        auto& leader = wetLeads ? dw.wetSlider : dw.drySlider;
        HostGestureRecorder follower (*processor, param (wetLeads ? "dry" : "wet"));
        dragBy (leader.getSlider(), dy);
        ASSERT_TRUE (settleMessages (*processor));

        const auto led = value (wetLeads ? "wet" : "dry");
        EXPECT_NEAR (value (wetLeads ? "dry" : "wet"), followerLevel (led, 10.0f, wetLeads), 1.0e-3) << dy;
        EXPECT_TRUE (follower.isOneCompleteGesture()) << dy << ": " << follower.text();
        EXPECT_FLOAT_EQ (dw.linkOffsetDb, 10.0f);
    }

    // A drag and its following are one step to undo.
    ASSERT_TRUE (settleMessages (*processor));
    const auto dryBefore = value ("dry");
    ASSERT_TRUE (processor->undoManager.undo());
    ASSERT_TRUE (settleMessages (*processor));
    EXPECT_NE (value ("dry"), dryBefore);
    EXPECT_NEAR (value ("wet") - value ("dry"), 10.0f, 1.0e-3) << "both levels went back together";
}

TEST_F (EffectPanelsGui, OnlyTheUsersOwnMovesDragThePartner)
{
    auto& dw = dryWet();
    setPlain (*processor, "dry", -20.0f);
    setPlain (*processor, "wet", -10.0f);
    setPlain (*processor, "dryWetLink", 1.0f);
    ASSERT_TRUE (deliverMailboxes());
    ASSERT_TRUE (dw.linked);

    // One wheel step on the wet fader moves dry by as many dB.
    PeerMouseDriver wetMouse (dw.wetSlider.getSlider());
    wetMouse.wheel (dw.wetSlider.getSlider().getLocalBounds().toFloat().getCentre(), 0.15f);
    dispatchPendingMessages();
    ASSERT_NE (value ("wet"), -10.0f);
    EXPECT_NEAR (value ("wet") - value ("dry"), 10.0f, 1.0e-3);
    EXPECT_FALSE (dw.wetUserGesture) << "no flag outlives the wheel step";
    EXPECT_FALSE (dw.wetWheelGesture);

    // A right-click on the dry fader raises nothing either.
    PeerMouseDriver dryMouse (dw.drySlider.getSlider());
    dryMouse.rightClick (dw.drySlider.getSlider().getLocalBounds().toFloat().getCentre());
    juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();

    // Then automation, on the message thread and on the host's own, moves one level only.
    const auto dryLevel = value ("dry");
    setPlain (*processor, "wet", 5.0f);
    std::thread ([this] { setPlain (*processor, "dry", -30.0f); }).join();
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (value ("wet"), 5.0f);
    EXPECT_EQ (value ("dry"), -30.0f);
    EXPECT_NE (dryLevel, -30.0f);
    std::thread ([this] { setPlain (*processor, "wet", -3.0f); }).join();
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (value ("dry"), -30.0f);
}

TEST_F (EffectPanelsGui, LockKeepsTheFourLevelsThroughPresetLoadsAndFollowsHostRestores)
{
    auto& dw = dryWet();
    processor->lockedParams = { "dry", "filterType", "dry" };
    ASSERT_FALSE (dw.lockButton->getToggleState());

    press (*dw.lockButton);
    EXPECT_EQ (processor->lockedParams,
               (juce::StringArray { "dry", "filterType", "dry", "wet", "wetEnabled", "dryEnabled" }));
    ASSERT_TRUE (dw.lockButton->getToggleState());

    // A preset load leaves the locked levels and switches alone.
    setPlain (*processor, "dry", -12.0f);
    const auto preset =
        presetWith ({ { "dry", 3.0f }, { "wet", -30.0f }, { "wetEnabled", 0.0f }, { "compAmount", 40.0f } });
    processor->presetsManager.loadPresetFile (preset, &processor->undoManager);
    EXPECT_EQ (value ("dry"), -12.0f);
    EXPECT_EQ (value ("wetEnabled"), 1.0f);
    EXPECT_EQ (value ("compAmount"), 40.0f);

    // A host restore brings its own list, and the open panel shows it.
    const auto locked = saveState (*processor);
    press (*dw.lockButton);
    EXPECT_EQ (processor->lockedParams, (juce::StringArray { "filterType" }));
    const auto unlocked = saveState (*processor);

    restoreState (*processor, locked);
    EXPECT_TRUE (dw.lockButton->getToggleState());
    restoreState (*processor, unlocked);
    EXPECT_FALSE (dw.lockButton->getToggleState());
}

TEST_F (EffectPanelsGui, LinkDistanceIsTheAppliedStatesAfterAPresetLoadOrAHostRestore)
{
    auto& dw = dryWet();

    // The levels are locked at a distance of 10 dB; the preset switches the link on at levels
    // 24 dB apart, which the lock then puts back.
    setPlain (*processor, "dry", -10.0f);
    setPlain (*processor, "wet", 0.0f);
    ASSERT_TRUE (deliverMailboxes());
    press (*dw.lockButton);
    const auto preset = presetWith ({ { "dry", -30.0f }, { "wet", -6.0f }, { "dryWetLink", 1.0f } });
    processor->presetsManager.loadPresetFile (preset, &processor->undoManager);
    ASSERT_TRUE (deliverMailboxes());

    ASSERT_TRUE (dw.linkControl->getButton().getToggleState()) << "the link button shows the loaded link";
    EXPECT_FLOAT_EQ (dw.linkOffsetDb, 10.0f);
    dragBy (dw.wetSlider.getSlider(), 20.0f);
    EXPECT_NEAR (value ("dry"), followerLevel (value ("wet"), 10.0f, true), 1.0e-3);

    // The same with the link switched on by an A/B switch: slot B was stored linked at levels
    // 24 dB apart, the locked levels stay 10 dB apart.
    press (dw.linkControl->getButton());
    ASSERT_FALSE (dw.linked);
    setPlain (*processor, "dry", -10.0f);
    setPlain (*processor, "wet", 0.0f);
    const auto lockedLevels = processor->lockedParams;
    processor->lockedParams.clear();
    setPlain (*processor, "dry", -30.0f);
    setPlain (*processor, "wet", -6.0f);
    setPlain (*processor, "dryWetLink", 1.0f);
    processor->copyToInactiveSlot();
    setPlain (*processor, "dryWetLink", 0.0f);
    setPlain (*processor, "dry", -10.0f);
    setPlain (*processor, "wet", 0.0f);
    processor->lockedParams = lockedLevels;
    ASSERT_TRUE (deliverMailboxes());
    ASSERT_FALSE (dw.linked);

    processor->switchToSlot (false);
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_TRUE (dw.linked);
    EXPECT_EQ (value ("dry"), -10.0f);
    EXPECT_FLOAT_EQ (dw.linkOffsetDb, 10.0f);

    // A host restore, applied on the host's thread: the link and distance of the restored state.
    press (*dw.lockButton);
    setPlain (*processor, "dry", -40.0f);
    setPlain (*processor, "wet", -35.0f);
    setPlain (*processor, "dryWetLink", 0.0f);
    const auto state = [this] {
        juce::MemoryBlock block;
        setPlain (*processor, "dryWetLink", 1.0f);
        block = saveState (*processor);
        setPlain (*processor, "dryWetLink", 0.0f);
        return block;
    }();
    setPlain (*processor, "dry", 0.0f);
    ASSERT_TRUE (deliverMailboxes());
    ASSERT_FALSE (dw.linked);

    std::thread ([&] { restoreState (*processor, state); }).join();
    ASSERT_TRUE (pollUntil ([&] { return dw.linkControl->getButton().getToggleState(); }, messageLoopDeadline,
                            serveMessageLoop));
    ASSERT_TRUE (settleMessages (*processor));
    EXPECT_FLOAT_EQ (dw.linkOffsetDb, 5.0f);
    dragBy (dw.drySlider.getSlider(), -20.0f);
    EXPECT_NEAR (value ("wet"), followerLevel (value ("dry"), 5.0f, false), 1.0e-3);
}

TEST_F (EffectPanelsGui, ParameterChangesOnTheAudioThreadReachThePanelsOnlyOnTheMessageThread)
{
    auto& dw = dryWet();
    auto& comp = compressor();

    // The processor marks itself dirty on the first change; that happens once, not here.
    setPlain (*processor, "filterRes", 20.0f);
    ASSERT_TRUE (deliverMailboxes());

    const std::pair<const char*, float> changes[] = { { "dryEnabled", 0.0f }, { "wetEnabled", 0.0f },
                                                      { "dryWetLink", 1.0f }, { "compEnabled", 1.0f },
                                                      { "compPhat", 0.0f },   { "filterEnabled", 0.0f },
                                                      { "dry", -20.0f },      { "wet", 6.0f },
                                                      { "filterType", 3.0f }, { "filterPosition", 0.0f } };

    // What the host's thread allocates for these changes is measured against a processor
    // without an editor: the panels must add nothing there.
    const auto allocationsOnAudioThread = [&changes] (Zorch2::PluginAudioProcessor& target) {
        long allocations = 0;
        std::thread audio ([&] {
            const ScopedAllocationCounter count;
            for (const auto& [id, v] : changes)
                setPlain (target, id, v);
            allocations = count.getCount();
        });
        audio.join();
        return allocations;
    };

    auto bare = makeProcessor();
    setPlain (*bare, "filterRes", 20.0f);
    const auto withoutEditor = allocationsOnAudioThread (*bare);
    const auto withEditor = allocationsOnAudioThread (*processor);

    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (withEditor, withoutEditor);
    }

    // Nothing ran on that thread: the panels still show the old state ...
    EXPECT_TRUE (dw.drySlider.isEnabled());
    EXPECT_FALSE (dw.linked);
    EXPECT_FALSE (comp.amountControl.isEnabled());

    // ... until the message thread takes the changes over.
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_FALSE (dw.drySlider.isEnabled());
    EXPECT_FALSE (dw.wetSlider.isEnabled());
    EXPECT_TRUE (dw.linked);
    EXPECT_TRUE (comp.amountControl.isEnabled());
    EXPECT_FALSE (comp.phatControl->getButton().getToggleState());
    EXPECT_TRUE (near (dw.wetSlider.getSlider().getValue(), 6.0));
}

//==============================================================================
TEST_F (EffectPanelsGui, FilterTypesTabsKnobsAndSwitchWriteTheirParametersOnThePress)
{
    auto& filter = editor->mainComponent.filterPanel;
    ASSERT_EQ (filter.typeButtons.size(), 4u);
    ASSERT_EQ (filter.positionTabs.tabButtons.size(), 2u);
    ASSERT_TRUE (filter.enableToggle.getButton().getToggleState());
    ASSERT_TRUE (filter.positionTabs.tabButtons[1]->getToggleState()) << "\"Out\" for the output position";

    // Buttons and tabs act on the press, before the release.
    const struct
    {
        juce::Button* button;
        const char* id;
        float expected;
    } presses[] = {
        { filter.typeButtons[2].get(), "filterType", 2.0f },
        { filter.typeButtons[3].get(), "filterType", 3.0f },
        { filter.typeButtons[1].get(), "filterType", 1.0f },
        { filter.typeButtons[0].get(), "filterType", 0.0f },
        { filter.positionTabs.tabButtons[0].get(), "filterPosition", 0.0f },
        { filter.positionTabs.tabButtons[1].get(), "filterPosition", 1.0f },
    };

    for (const auto& p : presses)
    {
        HostGestureRecorder host (*processor, param (p.id));
        PeerMouseDriver mouse (*p.button);
        mouse.press (p.button->getLocalBounds().toFloat().getCentre());
        EXPECT_EQ (value (p.id), p.expected) << p.button->getTooltip();
        mouse.release();
        EXPECT_TRUE (host.isOneCompleteGesture()) << p.button->getTooltip() << ": " << host.text();
        EXPECT_TRUE (p.button->getToggleState());
    }

    // The lit type again: nothing reaches the host.
    {
        HostGestureRecorder host (*processor, param ("filterType"));
        press (*filter.typeButtons[0]);
        EXPECT_TRUE (host.events.empty()) << host.text();
    }

    // A reserved type from the host leaves the lit button lit.
    setPlain (*processor, "filterType", 7.0f);
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_TRUE (filter.typeButtons[0]->getToggleState());

    for (auto* knob : { &filter.freqKnob, &filter.resKnob })
    {
        const auto id = knob->getParameterIDs()[0];
        const auto before = value (id);
        HostGestureRecorder host (*processor, param (id));
        dragBy (knob->getSlider(), -30.0f);
        EXPECT_TRUE (host.isOneCompleteGesture()) << id << ": " << host.text();
        EXPECT_GT (value (id), before) << id;
    }

    EXPECT_EQ (filter.typeButtons[1]->getTooltip(), "Set the filter type to band-pass");

    // Off: everything but the switch is disabled; the host switching it on enables it all again.
    press (filter.enableToggle.getButton());
    EXPECT_EQ (value ("filterEnabled"), 0.0f);
    const auto sectionEnabled = [&filter] (bool on) {
        bool all = filter.freqKnob.isEnabled() == on && filter.resKnob.isEnabled() == on
                   && filter.positionTabs.isEnabled() == on;
        for (auto& button : filter.typeButtons)
            all = all && button->isEnabled() == on;
        return all;
    };
    EXPECT_TRUE (sectionEnabled (false));
    EXPECT_TRUE (filter.enableToggle.isEnabled());

    std::thread ([this] { setPlain (*processor, "filterEnabled", 1.0f); }).join();
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_TRUE (sectionEnabled (true));
}

TEST_F (EffectPanelsGui, ThemeChangesReachEveryPanelsControls)
{
    auto& filter = editor->mainComponent.filterPanel;
    setPlain (*processor, "filterResModSource", 1.0f);
    ASSERT_TRUE (deliverMailboxes());

    processor->theme.colours = { 0xff20a040, 0xff902060, 0xff3060c0 };
    editor->onThemeChanged();

    const juce::Colour main (0xff20a040);
    EXPECT_EQ (filter.typeButtons[3]->findColour (pluginCore::FilledPathButton::pathOnColourId), main);
    EXPECT_EQ (filter.freqKnob.findColour (juce::Slider::thumbColourId), main);
    EXPECT_EQ (filter.freqKnob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff902060));
    EXPECT_EQ (filter.resKnob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff3060c0));
    EXPECT_EQ (filter.positionTabs.tabButtons[0]->findColour (juce::TextButton::textColourOnId), main);
    EXPECT_EQ (dryWet().drySlider.findColour (juce::Slider::thumbColourId), main);
    EXPECT_EQ (compressor().amountControl.findColour (juce::Slider::thumbColourId), main);

    // The Phat dot (on by default) in the main colour.
    auto* phat = dynamic_cast<juce::DrawableButton*> (&compressor().phatControl->getButton());
    ASSERT_NE (phat, nullptr);
    ASSERT_TRUE (phat->getToggleState());
    auto* dot = dynamic_cast<juce::DrawablePath*> (phat->getCurrentImage());
    ASSERT_NE (dot, nullptr);
    EXPECT_EQ (dot->getFill().colour, main);
}

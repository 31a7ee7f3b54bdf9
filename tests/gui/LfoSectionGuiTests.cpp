// The LFO section of the product editor in a window on the virtual display, driven by real
// mouse events: tabs kept in the view state, the sync switch, the note-value and waveform
// menus and arrows, and the LEDs following the audio's LFOs only while they can be seen.

#include "AllocationCounter.h"
#include "EditorControlTestSupport.h"
#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor/PluginAudioProcessorEditor.h"
#include "editor/lfo/LfoControlsComponent.h"
#include "editor/lfo/LfoIcons.h"
#include "editor/lfo/WaveformItemComponent.h"
#include "engine/Zorch2Ids.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace vn;
using namespace vn::test;
using namespace vn::test::gui;
using Editor = vn::Zorch2::PluginAudioProcessorEditor;

namespace
{

/** Counts the host notifications of changed state that is not a parameter. */
struct StateChangeCounter : juce::AudioProcessorListener
{
    explicit StateChangeCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~StateChangeCounter() override { processor.removeListener (this); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioProcessor& processor;
    int count = 0;
};

/** The items of the menu showing now: their texts and which are ticked. */
struct ShownMenu
{
    juce::StringArray texts, ticked;
    juce::Array<juce::Component*> items;
};

ShownMenu readShownMenu()
{
    ShownMenu shown;

    if (auto* menu = findShowingPopupMenu())
        for (auto* child : menu->getChildren())
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
            {
                shown.texts.add (handler->getTitle());
                shown.items.add (child);
                if (handler->getCurrentState().isChecked())
                    shown.ticked.add (handler->getTitle());
            }

    return shown;
}

/** The custom waveform items of the menu showing now, in order. */
juce::Array<Zorch2::WaveformItemComponent*> shownWaveformItems()
{
    juce::Array<Zorch2::WaveformItemComponent*> found;

    for (auto* item : readShownMenu().items)
        for (auto* child : item->getChildren())
            if (auto* waveformItem = dynamic_cast<Zorch2::WaveformItemComponent*> (child))
                found.add (waveformItem);

    return found;
}

/** Until a closed menu's window is gone it still blocks clicks elsewhere, as JUCE's modal
    components do. */
bool menuIsGone()
{
    return pollUntil (
        [] {
        return findShowingPopupMenu() == nullptr
               && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
        },
        messageLoopDeadline, serveMessageLoop);
}

bool closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    return menuIsGone();
}

struct LfoSectionGui : ::testing::Test
{
    ScopedCleanSettings settings;
    std::unique_ptr<Zorch2::PluginAudioProcessor> processor = makeProcessor();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<TestWindow> window;

    void TearDown() override
    {
        closeMenus();
        window.reset();
        editor.reset();
    }

    /** Opens the editor at half the design size in a window of its own. */
    [[nodiscard]] bool open()
    {
        window.reset();
        editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
        editor->setSize (1557, 613);
        window = std::make_unique<TestWindow> (*editor, "Host");

        if (! window->waitUntilShowing())
            return false;

        // Menus stay open only while a component of the program has the keyboard focus, as the
        // editor has in a host that gives it the keys.
        editor->setWantsKeyboardFocus (true);
        focusEditor();
        return true;
    }

    /** A closed menu leaves no component with the focus: give it back before the next menu. */
    void focusEditor() { editor->grabKeyboardFocus(); }

    Zorch2::LfoControlsComponent& section() { return editor->mainComponent.lfoSection; }

    juce::RangedAudioParameter& param (const juce::String& id) { return parameter (*processor, id); }

    int storedTab() const { return processor->uiView.state.getProperty (Zorch2::ViewIds::selectedLfoTab); }

    void click (juce::Component& component)
    {
        PeerMouseDriver mouse (*editor);
        mouse.click (mouse.centreOf (component));
    }

    bool choose (const juce::String& itemText)
    {
        const auto chosen = chooseFromPopupMenu (itemText) && menuIsGone();
        focusEditor();
        return chosen;
    }

    bool showsTab (int tab)
    {
        auto& s = section();
        return s.selectedTab == tab && s.lfoAControls.isVisible() == (tab == 0)
               && s.lfoBControls.isVisible() == (tab != 0) && s.lfoALabel.tabButton.getToggleState() == (tab == 0)
               && s.lfoBLabel.tabButton.getToggleState() == (tab != 0);
    }
};

//==============================================================================
TEST_F (LfoSectionGui, APressAnywhereOnAStripSelectsItsTabWhichTheViewStateKeepsWithTheProject)
{
    ASSERT_TRUE (open());
    ASSERT_TRUE (showsTab (0));

    auto& s = section();
    StateChangeCounter host (*processor);

    // At the design's proportions: both strips right of the title, 171 design pixels wide.
    EXPECT_EQ (editor->getLocalArea (&s, s.lfoALabel.getBounds()), juce::Rectangle<int> (165, 369, 85, 30));
    EXPECT_EQ (s.lfoBLabel.getWidth(), s.lfoALabel.getWidth());

    const struct
    {
        const char* what;
        juce::Component& target;
        int tab, notifications;
    } presses[] = {
        { "B's tab button", s.lfoBLabel.tabButton, 1, 1 },
        { "B's LED, already shown", s.lfoBLabel.led, 1, 1 },
        { "A's depth knob", s.lfoALabel.depthKnob, 0, 2 },
        { "A's tab button, already shown", s.lfoALabel.tabButton, 0, 2 },
        { "B's LED", s.lfoBLabel.led, 1, 3 },
    };

    for (const auto& press : presses)
    {
        click (press.target);
        EXPECT_TRUE (pollUntil ([&] { return showsTab (press.tab); }, messageLoopDeadline, serveMessageLoop))
            << press.what;
        EXPECT_EQ (storedTab(), press.tab) << press.what;
        EXPECT_EQ (host.count, press.notifications) << press.what;
    }

    // A new editor opens on the tab last shown, before it is first painted.
    window.reset();
    editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
    EXPECT_TRUE (showsTab (1));

    // The host's project keeps it; a preset does not carry it.
    const auto project = saveState (*processor);
    auto restored = makeProcessor();
    restoreState (*restored, project);
    EXPECT_EQ ((int) restored->uiView.state.getProperty (Zorch2::ViewIds::selectedLfoTab), 1);

    // A damaged value shows B; pressing A writes 0.
    processor->uiView.state.setProperty (Zorch2::ViewIds::selectedLfoTab, 7, nullptr);
    ASSERT_TRUE (open());
    EXPECT_TRUE (showsTab (7));
    EXPECT_TRUE (section().lfoBControls.isVisible());
    click (section().lfoALabel.tabButton);
    EXPECT_TRUE (pollUntil ([&] { return showsTab (0); }, messageLoopDeadline, serveMessageLoop));
}

TEST_F (LfoSectionGui, SyncSwitchSwapsTheRateKnobsInPlaceAndFollowsAutomation)
{
    ASSERT_TRUE (open());
    auto& controls = section().lfoAControls;
    auto& sync = param (Zorch2::Zorch2Params::lfoA.syncOrFree.getParamID());
    auto& button = controls.syncToggle->getButton();

    EXPECT_TRUE (controls.freeRateKnob.isVisible());
    EXPECT_FALSE (controls.noteKnob.isVisible());
    EXPECT_EQ (controls.noteKnob.getBounds(), controls.freeRateKnob.getBounds());
    EXPECT_EQ (button.getTooltip(), "Synchronize the LFO speed to the host application tempo");

    HostGestureRecorder recorder (*processor, sync);
    click (button);
    ASSERT_TRUE (pollUntil ([&] { return controls.noteKnob.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FALSE (controls.freeRateKnob.isVisible());
    EXPECT_GE (sync.getValue(), 0.5f);
    recorder.removeEmptyGestures();
    EXPECT_TRUE (recorder.isOneCompleteGesture()) << recorder.text();
    EXPECT_EQ (button.getTooltip(), "Set the LFO speed to be independent of the host application tempo");

    // Automation from the host's audio thread.
    std::thread hostThread ([&] { sync.setValueNotifyingHost (0.0f); });
    hostThread.join();
    EXPECT_TRUE (pollUntil ([&] { return controls.freeRateKnob.isVisible() && ! controls.noteKnob.isVisible(); },
                            messageLoopDeadline, serveMessageLoop));
    EXPECT_FALSE (button.getToggleState());

    // LFO B's switch is its own.
    EXPECT_LT (param (Zorch2::Zorch2Params::lfoB.syncOrFree.getParamID()).getValue(), 0.5f);
}

TEST_F (LfoSectionGui, NoteValueMenuTicksTheParametersValueAndSetsTheChosenOne)
{
    setPlain (*processor, Zorch2::Zorch2Params::lfoA.syncOrFree.getParamID(), 1.0f);
    ASSERT_TRUE (open());

    auto& knob = section().lfoAControls.noteKnob;
    auto& period = param (Zorch2::Zorch2Params::lfoA.syncedPeriod.getParamID());
    ASSERT_TRUE (knob.isShowing());

    juce::Label* valueText = nullptr;
    for (auto* child : knob.getSlider().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueText = label;
    ASSERT_NE (valueText, nullptr);

    ASSERT_NE (dynamic_cast<Zorch2::Zorch2LookAndFeel::SliderLabelComp*> (valueText), nullptr)
        << "the knob's value text is not the product's, which opens the note-value menu";

    // The host moves the period on its audio thread, right before the click: the menu ticks
    // the parameter's value even when the knob has not caught up yet, and nothing of the menu
    // is built on that thread.
    long allocations = 0;
    std::thread hostThread ([&] {
        const ScopedAllocationCounter count;
        period.setValueNotifyingHost (period.convertTo0to1 (10.0f));
        allocations = count.getCount();
    });
    hostThread.join();
    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0);
    }

    click (*valueText);
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    auto shown = readShownMenu();
    ASSERT_EQ (shown.texts.size(), 33);
    EXPECT_EQ (shown.ticked, juce::StringArray ("2/1"));

    // Dotted values in the first column, straight ones in the second, triplets in the third,
    // each from 16/1 down to 1/64; a row holds the three forms of one base.
    for (int row = 0; row < 11; ++row)
    {
        const auto dotted = shown.items[row], straight = shown.items[11 + row], triplet = shown.items[22 + row];
        EXPECT_TRUE (shown.texts[row].endsWith ("d")) << row;
        EXPECT_EQ (shown.texts[11 + row] + "t", shown.texts[22 + row]) << row;
        EXPECT_EQ (shown.texts[11 + row] + "d", shown.texts[row]) << row;
        EXPECT_EQ (dotted->getY(), triplet->getY()) << row;
        EXPECT_LT (dotted->getX(), straight->getX());
        EXPECT_LT (straight->getX(), triplet->getX());
    }
    EXPECT_EQ (shown.texts[0], "16/1d");
    EXPECT_EQ (shown.texts[32], "1/64t");

    HostGestureRecorder recorder (*processor, period);
    ASSERT_TRUE (choose ("1/8t"));
    ASSERT_TRUE (pollUntil ([&] { return juce::roundToInt (period.convertFrom0to1 (period.getValue())) == 23; },
                            messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (
        pollUntil ([&] { return knob.getSlider().getValue() == 23.0; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (recorder.text(), "begin; value 23.000; end; ");

    click (*valueText);
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (readShownMenu().ticked, juce::StringArray ("1/8t"));
    ASSERT_TRUE (closeMenus());
    focusEditor();

    // A drag that starts on the value text turns the knob and opens no menu.
    PeerMouseDriver mouse (*editor);
    const auto from = mouse.centreOf (*valueText);
    mouse.drag (from, from + juce::Point<float> (0.0f, 30.0f));
    dispatchPendingMessages();
    EXPECT_EQ (findShowingPopupMenu(), nullptr);
    EXPECT_LT (knob.getSlider().getValue(), 23.0);
}

TEST_F (LfoSectionGui, WaveformMenuAndArrowsSetTheWaveformAsOneGestureEach)
{
    ASSERT_TRUE (open());
    auto& controls = section().lfoAControls;
    auto& button = controls.waveformButton;
    auto& waveform = param (Zorch2::Zorch2Params::lfoA.waveform.getParamID());
    const auto icons = Zorch2::LfoIcons::createWaveformIcons();
    const auto index = [&] { return juce::roundToInt (waveform.convertFrom0to1 (waveform.getValue())); };

    HostGestureRecorder recorder (*processor, waveform);

    // The menu opens on the release, with the current waveform marked; items are 100 design
    // pixels square.
    PeerMouseDriver mouse (*editor);
    mouse.press (mouse.centreOf (button));
    dispatchPendingMessages();
    EXPECT_EQ (findShowingPopupMenu(), nullptr);
    mouse.release();
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (readShownMenu().texts, juce::StringArray ({ "sine", "square", "tri", "rand", "ramp down", "ramp up" }));

    auto items = shownWaveformItems();
    ASSERT_EQ (items.size(), 6);
    for (int i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i]->iconButton->getToggleState(), i == 0) << i;
        EXPECT_EQ (items[i]->getWidth(), 50) << i;
        EXPECT_EQ (items[i]->getHeight(), 50) << i;
    }

    ASSERT_TRUE (choose ("tri"));
    ASSERT_TRUE (pollUntil ([&] { return index() == 2; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (recorder.text(), "begin; value 2.000; end; ");
    EXPECT_TRUE (button.iconButton->normalPath == icons[2]);

    // Choosing the current one again changes nothing and starts no gesture.
    recorder.clear();
    click (button);
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    items = shownWaveformItems();
    ASSERT_EQ (items.size(), 6);
    EXPECT_TRUE (items[2]->iconButton->getToggleState());
    EXPECT_FALSE (items[0]->iconButton->getToggleState());
    ASSERT_TRUE (choose ("tri"));
    dispatchPendingMessages();
    EXPECT_EQ (recorder.text(), "");

    // The arrows cycle through the six real waveforms on the press; a reserved waveform steps
    // into them.
    const struct
    {
        int from;
        juce::DrawableButton& arrow;
        int to;
    } steps[] = {
        { 0, controls.previousWaveformButton, 5 }, { 5, controls.nextWaveformButton, 0 },
        { 4, controls.nextWaveformButton, 5 },     { 6, controls.nextWaveformButton, 1 },
        { 6, controls.previousWaveformButton, 5 }, { 7, controls.nextWaveformButton, 2 },
        { 7, controls.previousWaveformButton, 0 },
    };

    for (const auto& step : steps)
    {
        setPlain (*processor, waveform.getParameterID(), (float) step.from);
        deliverMailboxes();
        recorder.clear();

        mouse.press (mouse.centreOf (step.arrow));
        EXPECT_TRUE (pollUntil ([&] { return index() == step.to; }, messageLoopDeadline, serveMessageLoop))
            << step.from << " -> " << step.to;
        mouse.release();
        dispatchPendingMessages();
        EXPECT_EQ (recorder.text(), "begin; value " + juce::String (step.to).toStdString() + ".000; end; ")
            << step.from;

        // The icon follows a real waveform and keeps the last one for a reserved choice.
        EXPECT_TRUE (pollUntil ([&] { return button.iconButton->normalPath == icons[step.to]; }, messageLoopDeadline,
                                serveMessageLoop))
            << step.to;
    }

    // A host finds the waveform under the mouse on the button and the arrows.
    for (auto* part : std::initializer_list<juce::Component*> { button.iconButton.get(), &controls.nextWaveformButton,
                                                                &controls.previousWaveformButton })
        EXPECT_EQ (editor->getControlParameterIndex (*part), waveform.getParameterIndex());

    // Stored "ramp down": the mirrored ramp shows.
    setPlain (*processor, waveform.getParameterID(), 4.0f);
    EXPECT_TRUE (
        pollUntil ([&] { return button.iconButton->normalPath == icons[4]; }, messageLoopDeadline, serveMessageLoop));
}

TEST_F (LfoSectionGui, LedsFollowTheAudiosLfosWhileShowingAndRestWhileHidden)
{
    setPlain (*processor, Zorch2::Zorch2Params::lfoA.freeRate.getParamID(), 3.0f);
    setPlain (*processor, Zorch2::Zorch2Params::lfoB.freeRate.getParamID(), 1.0f);
    setPlain (*processor, Zorch2::Zorch2Params::lfoB.phaseDiff.getParamID(), 50.0f);
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto render = [&] {
        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    ASSERT_TRUE (open());
    auto& s = section();
    ASSERT_TRUE (pollUntil ([&] { return s.isTimerRunning(); }, messageLoopDeadline, serveMessageLoop));

    // The LEDs take several colours while the audio runs.
    for (auto* strip : { &s.lfoALabel, &s.lfoBLabel })
    {
        std::set<juce::uint32> shown;
        EXPECT_TRUE (pollUntil (
            [&] {
            render();
            shown.insert (strip->led.getChannelColour (0).getARGB());
            return shown.size() >= 4;
            },
            messageLoopDeadline, serveMessageLoop))
            << strip->tabButton.getButtonText();
    }

    // With a stereo offset the two halves differ.
    EXPECT_TRUE (pollUntil (
        [&] {
        render();
        return s.lfoBLabel.led.getChannelColour (0) != s.lfoBLabel.led.getChannelColour (1);
        },
        messageLoopDeadline, serveMessageLoop));

    // The host hides its window: the LEDs stop following however the LFOs move.
    window->setVisible (false);
    ASSERT_TRUE (pollUntil ([&] { return ! s.isTimerRunning(); }, messageLoopDeadline, serveMessageLoop));
    const auto frozen = s.lfoALabel.led.getChannelColour (0);
    for (int i = 0; i < 40; ++i)
        render();
    ASSERT_TRUE (letTimerTicksPass (4, Zorch2::LfoControlsComponent::ledRefreshPeriodMs));
    EXPECT_EQ (s.lfoALabel.led.getChannelColour (0), frozen);

    // Shown again: current at once, then following again.
    window->setVisible (true);
    EXPECT_TRUE (pollUntil ([&] { return s.isTimerRunning(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (pollUntil (
        [&] {
        render();
        return s.lfoALabel.led.getChannelColour (0) != frozen;
        },
        messageLoopDeadline, serveMessageLoop));

    processor->releaseResources();
}

} // namespace

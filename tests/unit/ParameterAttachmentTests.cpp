/*
 * Tests how parameter changes reach the editor's controls and how the controls write back. A
 * change made on another thread waits in a mailbox slot until the message loop runs, while one
 * made on the message thread is applied at once. In the other direction a user's action must reach
 * the host as begin, value and end, and a control that follows its parameter must not send the
 * value again. The tests run on the message thread and serve its loop themselves, so what is
 * posted arrives while they poll.
 */
#include "AllocationCounter.h"
#include "EditorControlTestSupport.h"

#include "editor_framework/ButtonParameterAttachment.h"
#include "editor_framework/ComboBoxAttachment.h"
#include "editor_framework/MessageThreadMailbox.h"
#include "editor_framework/ParameterLink.h"
#include "editor_framework/PluginComboBoxControl.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"
#include "editor_framework/SliderParameterAttachment.h"
#include "editor_framework/TabAttachment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace vn::test;
using namespace vn::pluginCore;

namespace
{

struct Fixture : ProcessorFixture
{
    juce::UndoManager* undo() { return processor->parameters.undoManager; }

    /** Changes a parameter the way a host's audio thread does, and waits for it to finish. */
    void setFromOtherThread (const juce::String& id, float plainValue)
    {
        // The join means the parameter has its new value on return; a control follows later, once
        // the message loop is served.
        std::thread host ([&] { setPlain (*processor, id, plainValue); });
        host.join();
    }
};

//==============================================================================
TEST (MessageThreadMailbox, DeliversTheLatestValueOfEachSlotOnTheMessageThread)
{
    std::vector<std::pair<int, float>> delivered;
    std::atomic<bool> deliveredOffThread { false };

    // Three slots, numbered 0 to 2. The flag keeps its value once set, so a single delivery on a
    // wrong thread is enough to fail the test.
    MessageThreadMailbox mailbox (3, [&] (int slot, float value) {
        deliveredOffThread = deliveredOffThread || ! juce::MessageManager::existsAndIsCurrentThread();
        delivered.emplace_back (slot, value);
    });

    std::thread poster ([&] {
        mailbox.post (2, 1.0f);
        mailbox.post (2, 2.0f);
        mailbox.post (0, 5.0f);
        mailbox.post (7, 9.0f); // no such slot: dropped
    });
    poster.join();

    EXPECT_TRUE (delivered.empty()) << "nothing is delivered on the posting thread";
    ASSERT_TRUE (pollUntil ([&] { return delivered.size() >= 2; }, messageLoopDeadline, serveMessageLoop));
    // Slot 2 was posted first and twice, yet it comes second and once: the delivery goes by slot
    // number and carries the latest value, 2, not 1.
    EXPECT_EQ (delivered, (std::vector<std::pair<int, float>> { { 0, 5.0f }, { 2, 2.0f } }));
    EXPECT_FALSE (deliveredOffThread);

    mailbox.post (1, 3.0f);
    mailbox.cancel (1);
    // Slot 1 is still cancelled and undelivered here, so the last entry must be this value for
    // slot 0.
    mailbox.postOrDeliver (0, 6.0f); // on the message thread: at once
    EXPECT_EQ (delivered.back(), std::make_pair (0, 6.0f));

    delivered.clear();
    // Runs the loop once more, so that a value still waiting in the cancelled slot would have its
    // chance to arrive.
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_TRUE (delivered.empty()) << "a cancelled value is never delivered";
}

#if JUCE_LINUX || JUCE_BSD
} // namespace

namespace juce
{
// The plug-in's gate registers here whether this thread is inside it (juce_MessageManager.cpp,
// patched).
void setInsidePluginCodeGatePredicate (bool (*isInside)()) noexcept;
} // namespace juce

namespace
{
// Lives at namespace level because the predicate is a plain function pointer, whose lambda cannot
// capture anything. It starts as true, the state the other tests need.
std::atomic<bool> messageThreadIsInsideTheGate { true };

TEST (MessageThreadMailbox, OnTheMessageThreadOutsideThePluginsGateAValueIsPosted)
{
    // A host that calls the plug-in's processing on its UI thread, the message thread, runs it
    // outside the gate that lets one thread at a time run the plug-in's code: a value delivered
    // there at once would run beside a host thread inside the gate.
    std::vector<float> delivered;
    MessageThreadMailbox mailbox (1, [&] (int, float value) { delivered.push_back (value); });

    // The predicate stays registered after this test, so the flag has to be true again by the end.
    juce::setInsidePluginCodeGatePredicate ([] { return messageThreadIsInsideTheGate.load(); });
    messageThreadIsInsideTheGate = false;
    mailbox.postOrDeliver (0, 1.0f);
    EXPECT_TRUE (delivered.empty()) << "delivered at once outside the gate";
    EXPECT_TRUE (mailbox.isPending (0));

    // Back inside (where the rest of this program's tests keep the message thread): at once.
    messageThreadIsInsideTheGate = true;
    // The value 1 is still waiting. Delivering 2 at once must also take it out of the slot, or the
    // older value would arrive after the newer one.
    mailbox.postOrDeliver (0, 2.0f);
    EXPECT_EQ (delivered, std::vector<float> { 2.0f });
    EXPECT_FALSE (mailbox.isPending (0)) << "the value posted before was not replaced";
}
#endif

TEST (MessageThreadMailbox, AHostThreadHoldingTheMessageThreadOffMakesUsesAndDestroysOne)
{
    // As a host's thread building and closing an editor inside an entry point: the message
    // thread is held off meanwhile, so values are delivered at once there; once the hold ends
    // the same thread's values go to the message thread.
    struct Delivery
    {
        float value;
        bool onMessageThread;
    };
    std::vector<Delivery> delivered;
    std::unique_ptr<MessageThreadMailbox> mailbox;
    // Noted while the lock is held, since the message thread may add to the vector as soon as the
    // lock is released.
    auto deliveredAtOnce = false;

    // Runs the work on a second thread while this one serves the message loop. A plain join would
    // block for good: MessageManagerLock waits for the message thread to give way, and that is the
    // thread running the test. The flag is set after the work, so the join that follows a
    // successful poll has little left to wait for.
    const auto onHostThread = [] (std::function<void()> work) {
        std::atomic<bool> done { false };
        std::thread host ([&] {
            work();
            done = true;
        });
        const auto finished =
            pollUntil ([&] { return done.load(); }, messageLoopDeadline, serveMessageLoop); // the loop grants the hold
        host.join();
        return finished;
    };

    ASSERT_TRUE (onHostThread ([&] {
        {
            // The inner braces end the lock before the second value is sent, so the same thread
            // calls the mailbox once with the lock and once without it.
            const juce::MessageManagerLock hold;
            mailbox = std::make_unique<MessageThreadMailbox> (1, [&] (int, float value) {
                delivered.push_back ({ value, juce::MessageManager::existsAndIsCurrentThread() });
            });
            mailbox->postOrDeliver (0, 1.0f);
            deliveredAtOnce = delivered.size() == 1;
        }
        mailbox->postOrDeliver (0, 2.0f);
    }));

    EXPECT_TRUE (deliveredAtOnce);
    ASSERT_TRUE (pollUntil ([&] { return delivered.size() >= 2; }, messageLoopDeadline, serveMessageLoop));
    // Two entries in all: value 1 from under the lock and value 2 from the message loop.
    ASSERT_EQ (delivered.size(), 2u);
    EXPECT_EQ (delivered[1].value, 2.0f);
    EXPECT_TRUE (delivered[1].onMessageThread) << "delivered on the host's thread without the hold";

    // The mailbox is destroyed on the host's thread too, again with the message thread held off,
    // so no delivery can run meanwhile.
    ASSERT_TRUE (onHostThread ([&] {
        const juce::MessageManagerLock hold;
        mailbox.reset();
    }));
}

TEST (MessageThreadMailbox, ADeliveryMayDestroyAnotherMailbox)
{
    // All three have a value waiting when the first delivery destroys the second mailbox. The loop
    // must neither touch the destroyed one nor lose the third one's value.
    auto second = std::make_unique<MessageThreadMailbox> (1, [] (int, float) {});
    int deliveries = 0;
    MessageThreadMailbox first (1, [&] (int, float) {
        ++deliveries;
        second.reset();
    });
    MessageThreadMailbox third (1, [&] (int, float) { ++deliveries; });

    first.post (0, 1.0f);
    second->post (0, 1.0f);
    third.post (0, 1.0f);

    // Two deliveries are the first and the third mailbox's; the second one's callback counts
    // nothing.
    ASSERT_TRUE (pollUntil ([&] { return deliveries == 2; }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (second, nullptr);
}

//==============================================================================
TEST_F (Fixture, HostChangesOnOtherThreadsReachControlsWithoutAllocatingThere)
{
    PluginSliderControl knob (*processor, "drive", "Drive");
    // One slider for two parameters: crush moves the lower thumb and downsamp the upper one.
    PluginSliderControl range (*processor, juce::StringArray { "crush", "downsamp" }, juce::Slider::TwoValueHorizontal,
                               "");
    PluginToggleControl toggle (*processor, "compEnabled", "Comp", "off", "on");
    PluginComboBoxControl combo (*processor, "oversampling");
    juce::Component row; // radio groups work among siblings
    juce::ToggleButton input, output;
    row.addAndMakeVisible (input);
    row.addAndMakeVisible (output);
    TabAttachment tabs (param ("filterPosition"), { &input, &output }, undo());

    // The processor marks itself dirty on the first change; that happens once, not here.
    setPlain (*processor, "filterRes", 20.0f);

    struct Change
    {
        juce::RangedAudioParameter& parameter;
        float value;
    };
    // The parameters are looked up before the thread starts, so the look-up by ID is not part of
    // the allocations counted there.
    const Change changes[] = { { param ("drive"), 40.0f },       { param ("crush"), 10.0f },
                               { param ("downsamp"), 70.0f },    { param ("compEnabled"), 1.0f },
                               { param ("oversampling"), 2.0f }, { param ("filterPosition"), 0.0f } };

    long allocations = 0;
    std::thread host ([&] {
        // Created on the host's thread around the loop of changes, and read before it goes out of
        // scope. The join below makes the plain variable readable on this thread.
        const ScopedAllocationCounter count;

        for (const auto& change : changes)
            change.parameter.setValueNotifyingHost (change.parameter.convertTo0to1 (change.value));

        allocations = count.getCount();
    });
    host.join();

    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0);
    }

    // Nothing was applied on the host's thread; the controls follow on the message thread.
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 0.0);
    // The combo box numbers its items from 1, so index 2 shows as ID 3. Index 0 of filterPosition
    // is the first tab, which turns the other one off.
    ASSERT_TRUE (pollUntil (
        [&] {
        return near (knob.getSlider().getValue(), 40.0) && near (range.getSlider().getMinValue(), 10.0)
               && near (range.getSlider().getMaxValue(), 70.0) && toggle.getButton().getToggleState()
               && combo.getComboBox().getSelectedId() == 3 && input.getToggleState() && ! output.getToggleState();
        },
        messageLoopDeadline, serveMessageLoop))
        << knob.getSlider().getValue() << " " << range.getSlider().getMinValue() << " "
        << range.getSlider().getMaxValue() << " " << toggle.getButton().getToggleState() << " "
        << combo.getComboBox().getSelectedId() << " " << input.getToggleState() << output.getToggleState();
    // Label 1 belongs to the upper thumb. Its text is waited for separately, because the slider's
    // value alone does not show that the label has followed.
    ASSERT_TRUE (pollUntil ([&] { return range.getValueLabel (1)->getText().startsWith ("70"); }, messageLoopDeadline,
                            serveMessageLoop));
}

TEST_F (Fixture, AnIdleMailboxTickDeliversNothing)
{
    int deliveries = 0;
    SliderParameterAttachment* attachment = nullptr;
    juce::Slider slider;
    attachment = new SliderParameterAttachment (param ("drive"), slider, undo());
    // Installed after the attachment has set the slider to its parameter's value, so that first
    // step is not counted.
    slider.onValueChange = [&] { ++deliveries; };

    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (deliveries, 0);
    delete attachment;
}

//==============================================================================
TEST_F (Fixture, SliderTakesTheParametersRangeTextsAndDefault)
{
    juce::Slider slider;
    SliderParameterAttachment attachment (param ("filterFreq"), slider, undo());
    auto& freq = param ("filterFreq");
    const auto range = freq.getNormalisableRange();

    EXPECT_DOUBLE_EQ (slider.getMinimum(), range.start);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), range.end);
    EXPECT_DOUBLE_EQ (slider.getValue(), getPlain (*processor, "filterFreq"));
    // The slider works in the parameter's own units while the default is stored between 0 and 1,
    // hence the conversion.
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), freq.convertFrom0to1 (freq.getDefaultValue()), 1e-3);

    // Three points along the track tell a skewed range from a linear one, which would agree at the
    // ends alone.
    for (const auto proportion : { 0.1, 0.5, 0.9 })
        EXPECT_NEAR (slider.proportionOfLengthToValue (proportion), range.convertFrom0to1 ((float) proportion), 0.5)
            << "skewed like the parameter at " << proportion;

    EXPECT_EQ (slider.getTextFromValue (1000.0), freq.getText (freq.convertTo0to1 (1000.0f), 0));
    // Going through text may round the value, so the way back is allowed to be off by 5.
    EXPECT_NEAR (slider.getValueFromText (freq.getText (freq.convertTo0to1 (500.0f), 0)), 500.0, 5.0);
}

TEST_F (Fixture, HostChangeOnTheMessageThreadMovesTheSliderAtOnceWithoutEcho)
{
    juce::Slider slider;
    SliderParameterAttachment attachment (param ("drive"), slider, undo());
    HostGestureRecorder host (*processor, param ("drive"));

    // The test runs on the message thread, so the slider has to be right on the next line without
    // serving the loop. An echo would add further events to the recorder.
    setPlain (*processor, "drive", 25.0f);

    EXPECT_DOUBLE_EQ (slider.getValue(), 25.0);
    EXPECT_EQ (host.events, (std::vector<std::string> { "value 25.000" })) << "only the host's own change";
}

/** Each way a slider is changed by the user, as JUCE's slider reports it. */
struct SliderInteraction
{
    const char* name;
    std::function<void (juce::Slider&)> perform;
};

TEST_F (Fixture, EveryWayOfChangingASliderIsOneCompleteGesture)
{
    const SliderInteraction interactions[] = {
        { "drag", [] (juce::Slider& s)
          {
              // Begins the drag here and ends it at the closing brace, so both values belong to
              // one gesture.
              const juce::Slider::ScopedDragNotification drag (s);
              s.setValue (30.0, juce::sendNotificationSync);
              s.setValue (35.0, juce::sendNotificationSync);
          } },
        { "key press", [] (juce::Slider& s)
          {
              // Without a notification type the slider reports the change later, so the key press
              // comes before any report of the 20 and is the first thing the host hears.
              s.setValue (20.0);
              ASSERT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
          } },
        { "value set by code", [] (juce::Slider& s) { s.setValue (42.0, juce::sendNotificationSync); } },
        { "wheel", [] (juce::Slider& s)
          {
              juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
              s.mouseWheelMove (mouseEventOn (s, { 10.0f, 10.0f }, {}), wheel);
          } },
        { "double-click", [] (juce::Slider& s)
          {
              // Moves the slider away from its default first, so that the double-click has
              // something to reset.
              s.setValue (60.0);
              s.mouseDoubleClick (mouseEventOn (s, { 10.0f, 10.0f }, leftButton, 2));
          } },
        { "alt-click", [] (juce::Slider& s)
          {
              s.setValue (60.0);
              const auto mods = leftButton.withFlags (juce::ModifierKeys::altModifier);
              s.mouseDown (mouseEventOn (s, { 10.0f, 10.0f }, mods));
              s.mouseUp (mouseEventOn (s, { 10.0f, 10.0f }, mods));
          } },
        { "text box entry", [] (juce::Slider& s)
          {
              // The slider's text box is its first child. Setting its text with a notification
              // acts like an entry the user has confirmed.
              auto* box = dynamic_cast<juce::Label*> (s.getChildComponent (0));
              ASSERT_NE (box, nullptr);
              box->setText ("55", juce::sendNotificationSync);
          } },
    };

    for (const auto& interaction : interactions)
    {
        // Puts each round back to 10 before the attachment and the recorder exist, so the reset is
        // neither heard as an event nor carried over from the previous round.
        setPlain (*processor, "drive", 10.0f);

        ParameterSlider slider (juce::Slider::RotaryVerticalDrag);
        slider.setBounds (0, 0, 80, 80);
        SliderParameterAttachment attachment (param ("drive"), slider, undo());
        HostGestureRecorder host (*processor, param ("drive"));
        const auto before = slider.getValue();

        interaction.perform (slider);

        // A change made without notification is not the user's: reset the record of it.
        EXPECT_TRUE (host.isOneCompleteGesture()) << interaction.name << ": " << host.text();
        EXPECT_NE (getPlain (*processor, "drive"), before) << interaction.name;
        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), (float) slider.getValue()) << interaction.name;
    }
}

TEST_F (Fixture, EachSliderGestureIsItsOwnUndoStep)
{
    juce::Slider slider;
    SliderParameterAttachment attachment (param ("drive"), slider, undo());
    auto& tree = processor->parameters.state;
    // Reads the value held in the state tree, which follows the parameter with a delay and is what
    // the undo manager works on.
    const auto storedDrive = [&] { return (float) tree.getChildWithProperty ("id", "drive").getProperty ("value"); };

    for (const auto value : { 30.0, 60.0 })
    {
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (value - 5.0, juce::sendNotificationSync);
        slider.setValue (value, juce::sendNotificationSync);
        // Waits within the drag until the tree has caught up. Without this, the values of both
        // drags could reach the tree together and there would be no separate step to undo.
        ASSERT_TRUE (pollUntil ([&] { return near (storedDrive(), value); }, messageLoopDeadline, serveMessageLoop));
    }

    // The drags write 25, 30, 55 and 60. One undo must give 30: a result of 55 would mean that
    // each value had become a step of its own.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 30.0f) << "one undo takes back the whole second drag";
    ASSERT_TRUE (pollUntil ([&] { return near (slider.getValue(), 30.0); }, messageLoopDeadline, serveMessageLoop));
}

TEST_F (Fixture, ALinkDestroyedInTheMiddleOfAGestureClosesIt)
{
    // Declared outside the block, so that it still hears an event sent while the slider's objects
    // are being destroyed.
    HostGestureRecorder host (*processor, param ("drive"));
    {
        juce::Slider slider;
        SliderParameterAttachment attachment (param ("drive"), slider, undo());
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (50.0, juce::sendNotificationSync);
        // The attachment goes before the drag notification ends.
    }
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 50.000", "end" }));
}

//==============================================================================
TEST_F (Fixture, ToggleFollowsItsParameterAndWritesEachClickAsAGesture)
{
    // The last two texts are the tooltips for the off and the on state: each names what the next
    // click will do.
    PluginToggleControl toggle (*processor, "compEnabled", "Comp", "Switch on", "Switch off");
    auto& button = toggle.getButton();
    HostGestureRecorder host (*processor, param ("compEnabled"));

    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (button.getTriggeredOnMouseDown());
    EXPECT_EQ (toggle.getParameterID(), "compEnabled");

    // The click is posted as a message rather than run here, so the loop must be served before the
    // host can hear of it.
    button.triggerClick();
    ASSERT_TRUE (pollUntil ([&] { return ! host.events.empty(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 1.000", "end" }));
    EXPECT_EQ (button.getTooltip(), "Switch off");

    host.clear();
    setPlain (*processor, "compEnabled", 0.0f);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getTooltip(), "Switch on");
    EXPECT_EQ (host.events, (std::vector<std::string> { "value 0.000" })) << "no echo";
}

TEST_F (Fixture, ToggleActsOnAPlainPressOnlyAndLeavesPopupClicksToItsOwner)
{
    PluginToggleControl toggle (*processor, "compEnabled", "Comp", "", "");
    // Goes through the base class because JUCE's buttons declare these mouse handlers protected.
    juce::Component& button = toggle.getButton(); // its mouse handlers, as the peer calls them
    toggle.setBounds (0, 0, 60, 20);

    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool toggles;
    };
    const Case cases[] = {
        { "right button", rightButton, false },
        { "ctrl, alt and command", leftButton.withFlags (juce::ModifierKeys::ctrlAltCommandModifiers), false },
        { "alt only", leftButton.withFlags (juce::ModifierKeys::altModifier), true },
        { "plain left", leftButton, true },
    };

    for (const auto& c : cases)
    {
        // Read anew for each case, since the last two both switch: alt turns the parameter on and
        // the plain click turns it off again.
        const auto before = getPlain (*processor, "compEnabled");
        button.mouseDown (mouseEventOn (button, { 5.0f, 5.0f }, c.mods));
        // Checked after the press and again after the release, so a button that acted on the
        // release, or on both, would fail.
        EXPECT_EQ (getPlain (*processor, "compEnabled") != before, c.toggles) << c.name << " (on the press)";
        button.mouseUp (mouseEventOn (button, { 5.0f, 5.0f }, c.mods));
        EXPECT_EQ (getPlain (*processor, "compEnabled") != before, c.toggles) << c.name;
    }
}

TEST_F (Fixture, ToggleOfAMissingParameterIsUnbound)
{
    PluginToggleControl toggle (*processor, "noSuchParameter", "X", "", "");
    toggle.getButton().triggerClick();
    // Without a parameter the button still switches its own state, which shows that the missing ID
    // leaves a working control.
    EXPECT_TRUE (
        pollUntil ([&] { return toggle.getButton().getToggleState(); }, messageLoopDeadline, serveMessageLoop));
}

//==============================================================================
TEST_F (Fixture, ComboBoxListsTheNonBlankChoicesAndClampsTheIndex)
{
    PluginComboBoxControl control (*processor, "oversampling");
    auto& combo = control.getComboBox();

    ASSERT_EQ (combo.getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (combo.getItemId (i), i + 1);
    EXPECT_EQ (combo.getItemText (3), "x8");
    EXPECT_EQ (combo.getComponentID(), "oversampling");
    EXPECT_TRUE (combo.isVisible());
    EXPECT_FALSE (combo.getWantsKeyboardFocus());

    struct Case
    {
        float parameterIndex;
        int selectedId;
    };
    // The item ID is the index plus 1, held at the last item: 1 gives 2, while 5 and 7 both give
    // 4. Index 0 stands between the two large ones, so that the second one has to move the
    // selection again.
    for (const auto c : { Case { 1.0f, 2 }, Case { 7.0f, 4 }, Case { 0.0f, 1 }, Case { 5.0f, 4 } })
    {
        setPlain (*processor, "oversampling", c.parameterIndex);
        EXPECT_EQ (combo.getSelectedId(), c.selectedId) << "index " << c.parameterIndex;
    }
}

TEST_F (Fixture, ComboBoxChoiceIsOneGestureWithoutUndoAndParameterChangesDoNotEcho)
{
    PluginComboBoxControl control (*processor, "oversampling");
    auto& combo = control.getComboBox();
    HostGestureRecorder host (*processor, param ("oversampling"));
    // Taken before the choice and compared at the end, so neither the user's choice nor the host's
    // change may add an undo action.
    const auto undoSteps = processor->undoManager.getNumActionsInCurrentTransaction();

    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 2.000", "end" }));

    host.clear();
    // Item 3 is already selected, so there is no change to report and no empty gesture may reach
    // the host.
    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (host.events.empty()) << "the selected item again sends nothing";

    setPlain (*processor, "oversampling", 1.0f);
    EXPECT_EQ (combo.getSelectedId(), 2);
    EXPECT_EQ (host.events, (std::vector<std::string> { "value 1.000" })) << "no echo";
    EXPECT_EQ (processor->undoManager.getNumActionsInCurrentTransaction(), undoSteps);
}

TEST_F (Fixture, ComboBoxOfAMissingOrNonChoiceParameterStaysEmptyHiddenAndUnbound)
{
    // The first ID does not exist; the other two do, but their parameters are not choices and
    // offer no list to fill.
    for (const auto* id : { "noSuchParameter", "drive", "compEnabled" })
    {
        PluginComboBoxControl control (*processor, id);
        EXPECT_EQ (control.getComboBox().getNumItems(), 0) << id;
        EXPECT_FALSE (control.getComboBox().isVisible()) << id;
        EXPECT_FALSE (control.isBound()) << id;
    }
}

//==============================================================================
TEST_F (Fixture, TabRowFollowsTheChoiceAndWritesClicksAsOneGestureAndUndoStep)
{
    juce::Component row;
    juce::ToggleButton input ("Input"), output ("Output");
    row.addAndMakeVisible (input);
    row.addAndMakeVisible (output);
    // The null entry is skipped without using up an index, so input stands for 0 and output for 1.
    TabAttachment tabs (param ("filterPosition"), { &input, nullptr, &output }, undo());
    HostGestureRecorder host (*processor, param ("filterPosition"));

    EXPECT_EQ (TabAttachment::getRadioGroupId ("filterPosition"), 61775);
    // Both buttons share the group made from the parameter's ID, which is what turns one off when
    // the other goes on.
    EXPECT_EQ (input.getRadioGroupId(), 61775);
    EXPECT_EQ (output.getComponentID(), "filterPosition");
    EXPECT_TRUE (output.getToggleState()) << "the default is Output; the null entry took no index";
    EXPECT_FALSE (input.getToggleState());

    output.triggerClick();
    EXPECT_TRUE (host.events.empty()) << "the button that is on already sends nothing";

    input.triggerClick();
    ASSERT_TRUE (pollUntil ([&] { return ! host.events.empty(); }, messageLoopDeadline, serveMessageLoop));
    // The click posted to the output button was served before this one, so exactly three events
    // also show that it sent nothing.
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value 0.000", "end" }));
    EXPECT_TRUE (input.getToggleState());
    EXPECT_FALSE (output.getToggleState());

    host.clear();
    // Two buttons cover the indices 0 and 1. Index 3 still reaches the host as its own change, but
    // the row keeps the button that was on.
    setPlain (*processor, "filterPosition", 3.0f);
    EXPECT_TRUE (input.getToggleState()) << "an index without a button changes nothing";
    setFromOtherThread ("filterPosition", 1.0f);
    ASSERT_TRUE (pollUntil ([&] { return output.getToggleState(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FALSE (input.getToggleState());
    EXPECT_EQ (host.events, (std::vector<std::string> { "value 3.000", "value 1.000" })) << "no echo";
}

TEST_F (Fixture, TabAttachmentOutlivedByNothingItWatches)
{
    juce::Component row;
    // Held by pointer so that it can be destroyed while the attachment still refers to it.
    auto first = std::make_unique<juce::ToggleButton>();
    juce::ToggleButton second;
    row.addAndMakeVisible (*first);
    row.addAndMakeVisible (second);
    {
        TabAttachment tabs (param ("filterPosition"), { first.get(), &second }, undo());
        first.reset();
        setPlain (*processor, "filterPosition", 0.0f); // its button is gone: nothing happens
        // Index 0 belonged to the destroyed button, so nothing is switched on and the second
        // button, on by default, is not turned off.
        EXPECT_TRUE (second.getToggleState());
    }
    // The attachment is gone: it neither follows the parameter nor writes it.
    second.setToggleState (false, juce::dontSendNotification);
    // Index 1 is the second button's, so an attachment still listening would turn it on.
    setPlain (*processor, "filterPosition", 1.0f);
    EXPECT_FALSE (second.getToggleState());
    second.triggerClick();
    EXPECT_FLOAT_EQ (getPlain (*processor, "filterPosition"), 1.0f);
}

} // namespace

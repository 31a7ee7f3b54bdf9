/*
 * Checks the processor's two state slots, A and B: what switching stores and loads, what copying
 * and a host restore write, and how locked parameters come through. A switch saves the live state
 * into the slot being left, then applies the target slot, so the tests set a live value, switch,
 * and compare the parameter with the slot's stored XML. Drive starts at 0, which marks an
 * untouched slot.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace vn::test;

namespace
{

// The settings guard is declared before the processor, so it is in place when the processor is
// built and goes after it.
class ABSlots : public ::testing::Test
{
protected:
    // Looks in the stored slot, not at the live parameter; a slot without XML gives -1, a value no
    // test here sets for drive.
    float slotValue (const juce::MemoryBlock& slot, const juce::String& id)
    {
        auto xml = xmlOf (slot);
        if (xml == nullptr)
            return -1.0f;
        return (float) xml->getChildByName ("PARAMS")->getChildByAttribute ("id", id)->getDoubleAttribute ("value");
    }

    ScopedCleanSettings settings;
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
};

/** Counts the host gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers for the object's life, so the parameter must outlive the counter.
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};

} // namespace

TEST_F (ABSlots, BothSlotsHoldTheInitialStateAfterConstruction)
{
    EXPECT_TRUE (processor->aIsActive);
    EXPECT_GT (processor->slotA.getSize(), 0u);
    EXPECT_TRUE (processor->slotA == processor->slotB);
    EXPECT_EQ (textOf (processor->slotA), processor->createStateXml (false)->toString());
}

TEST_F (ABSlots, SwitchingToTheActiveSlotChangesNothing)
{
    const auto before = processor->slotA;
    setPlain (*processor, "drive", 50.0f);

    processor->switchToSlot (true);

    // The slot is neither saved nor reloaded: it keeps its old bytes while the live drive stays at
    // 50.
    EXPECT_TRUE (processor->aIsActive);
    EXPECT_TRUE (processor->slotA == before);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 50.0f);
}

TEST_F (ABSlots, EachSlotKeepsTheLastEditsMadeWhileItWasActive)
{
    setPlain (*processor, "drive", 10.0f);
    processor->switchToSlot (false);
    EXPECT_FALSE (processor->aIsActive);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 0.0f); // B holds the initial state

    setPlain (*processor, "drive", 20.0f);
    // Leaving B stores its 20 before A's 10 is loaded.
    processor->switchToSlot (true);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 10.0f);

    processor->switchToSlot (false);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 20.0f);
    EXPECT_FLOAT_EQ (slotValue (processor->slotA, "drive"), 10.0f);
}

TEST_F (ABSlots, CopyOverwritesTheInactiveSlotOnly)
{
    setPlain (*processor, "drive", 33.0f);
    processor->copyToInactiveSlot();

    EXPECT_TRUE (processor->aIsActive);
    EXPECT_FLOAT_EQ (slotValue (processor->slotB, "drive"), 33.0f);
    EXPECT_FLOAT_EQ (slotValue (processor->slotA, "drive"), 0.0f);

    // A later live edit shows that the copy is independent: the switch brings back 33, not 1.
    setPlain (*processor, "drive", 1.0f);
    processor->switchToSlot (false);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 33.0f);
}

TEST_F (ABSlots, EmptyTargetSlotIsNotAppliedButBecomesActive)
{
    processor->slotB.reset();
    setPlain (*processor, "drive", 44.0f);

    processor->switchToSlot (false);

    // Leaving A still saves its 44, though the emptied B has nothing to load over the live value.
    EXPECT_FALSE (processor->aIsActive);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 44.0f);
    EXPECT_FLOAT_EQ (slotValue (processor->slotA, "drive"), 44.0f);
}

TEST_F (ABSlots, HostRestoreMakesAActiveWithBothSlotsHoldingTheRestoredState)
{
    auto source = makeProcessor();
    setPlain (*source, "drive", 70.0f);
    const auto blob = saveState (*source);

    // Starts from B, so that the restore has to move the active slot back to A.
    processor->switchToSlot (false);
    restoreState (*processor, blob);

    EXPECT_TRUE (processor->aIsActive);
    EXPECT_TRUE (processor->slotA == processor->slotB);
    EXPECT_FLOAT_EQ (slotValue (processor->slotA, "drive"), 70.0f);
}

TEST_F (ABSlots, LockedParameterKeepsItsValueAcrossSwitches)
{
    setPlain (*processor, "dry", -12.0f);
    processor->switchToSlot (false); // B: dry at its default
    processor->lockedParams.add ("dry");
    setPlain (*processor, "dry", 6.0f);

    // A stored -12 when it was left, so without the lock this switch would load that.
    processor->switchToSlot (true);
    EXPECT_FLOAT_EQ (getPlain (*processor, "dry"), 6.0f);
    processor->switchToSlot (false);
    EXPECT_FLOAT_EQ (getPlain (*processor, "dry"), 6.0f);
}

TEST_F (ABSlots, LockedParameterIsSetBackInOneGesture)
{
    auto source = makeProcessor();
    setPlain (*source, "dry", -30.0f);
    setPlain (*source, "drive", 80.0f);
    const auto blob = saveState (*source);

    setPlain (*processor, "dry", 3.0f);
    processor->lockedParams.addArray ({ "dry", "noSuchParameter" });
    // Made after the live value is set, so it counts the restore's gestures alone.
    GestureCounter gestures (parameter (*processor, "dry"));

    restoreState (*processor, blob);

    EXPECT_FLOAT_EQ (getPlain (*processor, "dry"), 3.0f);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 80.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The blob's own locked list (empty) replaces the old one afterwards.
    EXPECT_TRUE (processor->lockedParams.isEmpty());
}

TEST_F (ABSlots, HostRestoreLeavesNothingToUndo)
{
    auto source = makeProcessor();
    setPlain (*source, "drive", 70.0f);

    restoreState (*processor, saveState (*source));
    // Lets pending messages finish first, so that an undo step they add would show below.
    ASSERT_TRUE (settleMessages (*processor));

    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 70.0f);
}

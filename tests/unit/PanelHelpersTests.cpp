// The panels' helpers and the modulated knob's modulation amount and repaint areas, without a
// display.

#include "AllocationCounter.h"
#include "EditorControlTestSupport.h"

#include "editor/panels/ModulatedKnobControl.h"
#include "editor/panels/PanelHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vn::test;

namespace
{

TEST_F (ProcessorFixture, ParameterAttachmentCallsBackOnceAtOnceThenOnTheMessageThreadOnly)
{
    // A host automating on its audio thread: nothing may allocate there.
    auto& depth = param ("lfo0Depth");
    const auto allocationsOfAHostChange = [&depth] (float value) {
        long allocations = 0;
        std::thread host ([&] {
            const ScopedAllocationCounter counter;
            depth.setValueNotifyingHost (value);
            allocations = counter.getCount();
        });
        host.join();
        return allocations;
    };

    depth.setValueNotifyingHost (0.5f);

    std::vector<float> values;
    auto offThread = false;

    auto attachment = vn::Zorch2::makeParameterAttachment (processor->parameters, "lfo0Depth", [&] (float value) {
        offThread = offThread || ! juce::MessageManager::existsAndIsCurrentThread();
        values.push_back (value);
    });

    ASSERT_NE (attachment, nullptr);
    EXPECT_EQ (values, std::vector<float> { 50.0f }) << "the current value, in the parameter's own units";

    const auto withAttachment = allocationsOfAHostChange (0.25f);

    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (withAttachment, 0);
    }

    EXPECT_EQ (values.size(), 1u) << "nothing is called on the host's thread";
    ASSERT_TRUE (deliverMailboxes());
    EXPECT_EQ (values, (std::vector<float> { 50.0f, 25.0f }));
    EXPECT_FALSE (offThread);

    // Writes through it are host gestures.
    HostGestureRecorder gestures (*processor, param ("lfo0Depth"));
    attachment->setValueAsCompleteGesture (40.0f);
    EXPECT_EQ (gestures.events, (std::vector<std::string> { "begin", "value 40.000", "end" }));

    // An ID the tree does not hold: nothing attached, never called.
    auto calls = 0;
    EXPECT_EQ (vn::Zorch2::makeParameterAttachment (processor->parameters, "LFO0Depth", [&] (float) { ++calls; }),
               nullptr);
    EXPECT_EQ (calls, 0);
}

TEST (PanelHelpers, AnimatedPathButtonsFireOnThePressAndTakeLatinOneNames)
{
    juce::Path path;
    path.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);

    auto button = vn::Zorch2::makeAnimatedFilledPathButton ("caf\xe9", path);
    EXPECT_EQ (button->getName(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    EXPECT_TRUE (button->getTriggeredOnMouseDown());
    EXPECT_FALSE (button->mouseAnimator.isAnimating()) << "nothing animates before the mouse comes";
    EXPECT_EQ (button->mouseAnimator.getDurationMs (vn::pluginCore::ComponentMouseAnimator::Phase::mouseEntered), 120);

    EXPECT_EQ (vn::Zorch2::makeAnimatedFilledPathButton ("", path)->getName(), juce::String());
}

struct ModulatedKnob : ProcessorFixture
{
    vn::Zorch2::ModulatedKnobControl knob { *processor, "drive", "driveModDepth", "driveModSource", "drive", true };

    double mod() { return (double) knob.getSlider().getProperties().getWithDefault ("mod", -1.0); }
};

TEST_F (ModulatedKnob, ShowsTheSourceLfosDepthTimesItsOwnModulationDepth)
{
    const struct
    {
        float lfoA, lfoB, modDepth;
        bool useLfoB;
        double expected;
    } cases[] = {
        { 100.0f, 100.0f, 50.0f, false, 0.5 }, { 60.0f, 10.0f, 50.0f, false, 0.3 }, { 60.0f, 10.0f, 50.0f, true, 0.05 },
        { 0.0f, 100.0f, 100.0f, false, 0.0 },  { 100.0f, 100.0f, 0.0f, true, 0.0 },
    };

    for (const auto& c : cases)
    {
        setPlain (*processor, "lfo0Depth", c.lfoA);
        setPlain (*processor, "lfo1Depth", c.lfoB);
        setPlain (*processor, "driveModDepth", c.modDepth);
        setPlain (*processor, "driveModSource", c.useLfoB ? 1.0f : 0.0f);
        EXPECT_NEAR (mod(), c.expected, 1.0e-6) << c.lfoA << " " << c.lfoB << " " << c.modDepth << " " << c.useLfoB;
    }

    // The big text sizes of the main panel's knobs, and the look of the panel behind.
    EXPECT_EQ ((int) knob.getSlider().getProperties()["cat"], 5);
    EXPECT_EQ ((int) knob.getLabel().getProperties()["cat"], 6);
    EXPECT_TRUE (knob.isOpaque());
    EXPECT_FALSE (knob.isFollowingLfo()) << "not in a window";
}

TEST_F (ModulatedKnob, RepaintsOnlyTheBandWhereItsDotsMove)
{
    knob.setSize (300, 300);
    setPlain (*processor, "drive", 100.0f);
    setPlain (*processor, "driveModDepth", 100.0f);
    const auto whole = knob.getLocalBounds();
    using Values = std::array<float, 2>;

    // From the value (LFO at 0) to the bottom of the range (LFO at 1) on the left channel: the
    // whole arc, which reaches round the top of the knob.
    const auto full = knob.getLfoDotArea (0, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f });
    EXPECT_FALSE (full.isEmpty());
    EXPECT_TRUE (whole.contains (full));
    EXPECT_LT (full.getY(), whole.getHeight() / 4);

    // A small step near the value covers a small area, to the left of the ring's end at the
    // lower right; the right channel, which did not move, needs nothing.
    const auto step = knob.getLfoDotArea (0, Values {}, Values {}, Values {}, Values { 0.05f, 0.0f });
    EXPECT_FALSE (step.isEmpty());
    EXPECT_LT (step.getWidth() * step.getHeight(), whole.getWidth() * whole.getHeight() / 10);
    EXPECT_GT (step.getCentreX(), whole.getCentreX());
    EXPECT_TRUE (knob.getLfoDotArea (1, Values {}, Values {}, Values {}, Values { 0.05f, 0.0f }).isEmpty());

    // The previous frame's trail is covered too: its start must be repainted away.
    const auto trail = knob.getLfoDotArea (0, Values { 0.0f, 0.0f }, Values { 0.5f, 0.0f }, Values { 0.5f, 0.0f },
                                           Values { 0.55f, 0.0f });
    EXPECT_TRUE (trail.contains (step.getCentre())) << trail.toString() << " " << step.toString();

    // Without a modulation range the dots stay at the value whatever the LFO does.
    setPlain (*processor, "driveModDepth", 0.0f);
    EXPECT_TRUE (knob.getLfoDotArea (0, Values {}, Values {}, Values {}, Values { 1.0f, 1.0f }).isEmpty());

    // Outputs that are not numbers never make an area outside the knob.
    setPlain (*processor, "driveModDepth", 100.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto odd = knob.getLfoDotArea (0, Values {}, Values {}, Values {}, Values { nan, nan });
    EXPECT_TRUE (whole.contains (odd) || odd.isEmpty());
}

} // namespace

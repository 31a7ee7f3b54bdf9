#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vn::test;

TEST (Randomiser, StaysWithinTheProductsLimitsAndLeavesSwitchesAlone)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    ASSERT_NE (processor->randomiser, nullptr);

    const std::map<juce::String, float> kept { { "wet", -3.0f },           { "dry", -20.0f },
                                               { "dryEnabled", 0.0f },     { "wetEnabled", 0.0f },
                                               { "dryWetLink", 1.0f },     { "oversampling", 2.0f },
                                               { "filterEnabled", 0.0f },  { "lfo0SyncOrFree", 1.0f },
                                               { "lfo1SyncOrFree", 1.0f }, { "compEnabled", 1.0f } };
    for (const auto& [id, value] : kept)
        setPlain (*processor, id, value);

    for (int round = 0; round < 200; ++round)
    {
        vn::pluginCore::randomizeParameters (*processor->randomiser, nullptr);

        for (const auto& [id, value] : kept)
            ASSERT_FLOAT_EQ (getPlain (*processor, id), value) << id;

        EXPECT_LE (getPlain (*processor, "filterType"), 3.0f);
        EXPECT_LE (getPlain (*processor, "filterPosition"), 1.0f);
        EXPECT_LE (getPlain (*processor, "lfo0Waveform"), 5.0f);
        EXPECT_LE (getPlain (*processor, "lfo1Waveform"), 5.0f);
        EXPECT_LE (getPlain (*processor, "crush"), 90.0001f);
        EXPECT_LE (getPlain (*processor, "downsamp"), 90.0001f);
        EXPECT_LE (getPlain (*processor, "filterRes"), 90.0001f);
    }
}

TEST (Randomiser, OneUndoBringsBackEveryValueAndThePresetBecomesDirty)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();

    processor->undoManager.beginNewTransaction();
    setPlain (*processor, "drive", 12.0f); // not yet seen by the parameter tree

    std::map<juce::String, float> before;
    for (auto* p : processor->getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            before[withID->getParameterID()] = getPlain (*processor, withID->getParameterID());

    vn::pluginCore::randomizeParameters (*processor->randomiser, &processor->undoManager);
    ASSERT_TRUE (settleMessages (*processor));
    EXPECT_TRUE (processor->presetsManager.isDirty());
    EXPECT_NE (getPlain (*processor, "drive"), 12.0f);

    ASSERT_TRUE (processor->undoManager.undo());
    ASSERT_TRUE (settleMessages (*processor));

    for (const auto& [id, value] : before)
        EXPECT_FLOAT_EQ (getPlain (*processor, id), value) << id;
}

namespace
{
struct RoundedValue
{
    juce::String id;
    float normalised = 0.0f;
};

/** A value of a continuous parameter that the tree holds but the parameter gives back rounded:
    a skewed range seldom takes a value to 0..1 and back exactly. */
RoundedValue findValueTheParameterRounds()
{
    auto scratch = makeProcessor();

    for (auto* p : scratch->getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (p))
            for (int i = 1; i < 20000; ++i)
            {
                const auto normalised = (float) i / 20000.0f;
                ranged->setValueNotifyingHost (normalised);
                const auto inTree = getPlain (*scratch, ranged->getParameterID());
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (inTree));

                if (getPlain (*scratch, ranged->getParameterID()) != inTree)
                    return { ranged->getParameterID(), normalised };
            }

    return {};
}
} // namespace

// An undo sets the tree's values on the parameters, and a parameter gives such a value back
// rounded. Recorded as an edit, it would be a step of its own: the next undo would take that
// back instead of the user's step, and the steps to redo would be gone.
TEST (Randomiser, UndoAndRedoWalkTheUsersStepsWhenAParameterRoundsTheTreesValue)
{
    ScopedCleanSettings settings;
    const auto rounded = findValueTheParameterRounds();
    ASSERT_TRUE (rounded.id.isNotEmpty()) << "no parameter rounds a value of its tree";

    auto processor = makeProcessor();
    auto& edited = parameter (*processor, rounded.id);
    auto& undoManager = processor->undoManager;

    // Each edit its own step, as a randomise makes it: the tree brought up to date before and after.
    const auto edit = [&] (float normalised) {
        processor->parameters.copyState();
        undoManager.beginNewTransaction();
        edited.setValueNotifyingHost (normalised);
        processor->parameters.copyState();
        return getPlain (*processor, rounded.id);
    };
    // As the editor's buttons do: the tree brought up to date, then the step taken.
    const auto press = [&] (bool (juce::UndoManager::*step)()) {
        processor->parameters.copyState();
        const auto taken = (undoManager.*step)();
        return taken && settleMessages (*processor);
    };

    // The parameter's value after an undo may be the step's rounded: a millionth of the range.
    const auto tolerance = edited.getNormalisableRange().getRange().getLength() * 1.0e-6f;
    const auto first = getPlain (*processor, rounded.id);
    const auto second = edit (rounded.normalised);
    const auto third = edit (rounded.normalised < 0.5f ? 0.9f : 0.1f);
    ASSERT_GT (std::abs (first - second), tolerance);
    ASSERT_GT (std::abs (third - second), tolerance);

    ASSERT_TRUE (press (&juce::UndoManager::undo));
    EXPECT_NEAR (getPlain (*processor, rounded.id), second, tolerance);
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0) << "the undo made a step of its own";
    ASSERT_TRUE (undoManager.canRedo());

    ASSERT_TRUE (press (&juce::UndoManager::undo));
    EXPECT_NEAR (getPlain (*processor, rounded.id), first, tolerance);

    ASSERT_TRUE (press (&juce::UndoManager::redo));
    EXPECT_NEAR (getPlain (*processor, rounded.id), second, tolerance);
    ASSERT_TRUE (press (&juce::UndoManager::redo));
    EXPECT_NEAR (getPlain (*processor, rounded.id), third, tolerance);
}

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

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

#include "TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Before JUCE or any plug-in code looks at a folder.
    vn::test::isolateUserFolders();
    vn::test::useDisplayOfTestRun();

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    vn::test::getTestHome().deleteRecursively();
    return result;
}

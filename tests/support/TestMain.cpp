#include "TestEnvironment.h"
#include "TestWatchdog.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Before JUCE or any plug-in code looks at a folder.
    vn::test::isolateUserFolders();
    vn::test::useDisplayOfTestRun();

    testing::InitGoogleTest (&argc, argv);
    // GoogleTest's listeners live until the process has gone, and so does the watchdog.
    auto* const watchdog = new vn::test::TestWatchdog();
    testing::UnitTest::GetInstance()->listeners().Append (watchdog);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    watchdog->watchTheProgramsEnd();
    vn::test::getTestHome().deleteRecursively();
    return result;
}

#include "TestEnvironment.h"

#include <cstdlib>

#include <unistd.h>

namespace vn::test
{

namespace
{
    juce::File& testHome()
    {
        static juce::File home;
        return home;
    }

    void setVariable (const char* name, const juce::File& folder)
    {
        folder.createDirectory();
        ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
    }
} // namespace

void isolateUserFolders()
{
    auto& home = testHome();
    // The process id keeps test programs that run side by side (ctest -j) apart.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("zorch2-test-home-" + juce::String ((int) ::getpid()), {}, false);
    home.createDirectory();

    setVariable ("HOME", home);
    setVariable ("XDG_DATA_HOME", home.getChildFile ("user-data"));
    setVariable ("XDG_CONFIG_HOME", home.getChildFile ("user-config"));
    setVariable ("XDG_DATA_DIRS", home.getChildFile ("system-data"));
    // LV2 hosts search only the test home's ~/.lv2, never the plug-ins installed on the machine.
    setVariable ("LV2_PATH", home.getChildFile (".lv2"));

    // The tests choose languages themselves.
    for (const auto* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        ::unsetenv (name);
    ::setenv ("LANG", "en_US.UTF-8", 1);
}

void useDisplayOfTestRun()
{
    // A display started by hand for a test program (tests/gui/virtual-display run).
    if (const auto* given = std::getenv ("ZORCH2_TEST_DISPLAY"))
    {
        ::setenv ("DISPLAY", given, 1);
        return;
    }

    const auto* displays = std::getenv ("ZORCH2_TEST_DISPLAYS");

    // Tests that are not GUI tests run without a display, as in CI: without DISPLAY JUCE would
    // try ":0", which may be another test run's virtual display that goes away under them.
    if (displays == nullptr)
    {
        ::setenv ("DISPLAY", ":-1", 1);
        return;
    }

    const auto name = juce::File (displays)
                          .getChildFile (juce::String ((int) ::getppid()))
                          .getChildFile ("display")
                          .loadFileAsString()
                          .trim();

    if (name.isNotEmpty())
        ::setenv ("DISPLAY", name.toRawUTF8(), 1);
}

juce::File getTestHome() { return testHome(); }

ScopedTempFolder::ScopedTempFolder()
    : folder (getTestHome().getNonexistentChildFile ("scratch", {}, false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder() { folder.deleteRecursively(); }

} // namespace vn::test

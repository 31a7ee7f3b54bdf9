#pragma once

#include <juce_core/juce_core.h>

namespace vn::test
{

/** Points HOME, the XDG folders and LV2_PATH at a fresh temporary folder, so that no test
    reads or writes the real home or system folders, nor meets the machine's plug-ins. Called
    once, before any test runs.
*/
void isolateUserFolders();

/** Points DISPLAY at the virtual display the test run started for its GUI tests, if there is
    one: ctest's fixture writes its name into ZORCH2_TEST_DISPLAYS/<ctest's pid>/display.
    Other test programs get no display at all, unless one is given by hand in
    ZORCH2_TEST_DISPLAY (tests/gui/virtual-display run sets it).
*/
void useDisplayOfTestRun();

/** The temporary folder standing in for the home folder. */
juce::File getTestHome();

/** A fresh, empty folder below the test home, removed when the object goes. */
class ScopedTempFolder
{
public:
    ScopedTempFolder();
    ~ScopedTempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
};

} // namespace vn::test

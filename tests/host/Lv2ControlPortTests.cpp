// The built LV2's parameters as control ports, in a small host of lilv's (the probe) that sets the
// ports as hosts that know only ports do, and restores states as Ardour does beside them: which
// value wins, and from which block.

#include "PollUntil.h"
#include "ProcessorTestSupport.h"
#include "SessionReload.h"
#include "TestEnvironment.h"

#include "core/GlobalSettings.h"
#include "core/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vn::test;

namespace
{
/** Runs the probe host with the built bundle on LV2_PATH; its output, and whether it ended. */
juce::String runProbe (const juce::StringArray& arguments, bool& finished)
{
    ::setenv ("LV2_PATH", juce::File (ZORCH2_LV2_PATH).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    juce::StringArray command { ZORCH2_LV2_PROBE };
    command.addArray (arguments);

    juce::ChildProcess process;
    finished = false;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "the probe did not start";

    const auto output = process.readAllProcessOutput();
    // Its last line: a probe that crashed ends with exit code 0 as JUCE reads it.
    finished = process.waitForProcessToFinish (60000) && process.getExitCode() == 0 && output.endsWith ("\nend\n");
    return output;
}

/** The drive the state the probe saved last holds; NaN when it holds none. */
float driveInSavedState (const juce::File& stateFile)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding (stateFile.loadFileAsString());
    const auto saved = parametersInJuceState (block.getData(), block.getSize());
    return saved.values.containsKey ("drive") ? (float) saved.values["drive"].getDoubleValue() : std::nanf ("");
}

/** No JUCE object in here: GoogleTest keeps the cases until the process has gone, and a debug
    build's leak detector reports each JUCE object left at the end.
*/
struct WhoWinsCase
{
    const char* name;
    /** The probe's actions; "restore" restores a state whose drive is 33, "save" saves the state. */
    std::vector<std::string> actions;
    float drive;
};

std::ostream& operator<< (std::ostream& stream, const WhoWinsCase& test) { return stream << test.name; }

class Lv2ControlPorts : public testing::TestWithParam<WhoWinsCase>
{
};
} // namespace

TEST_P (Lv2ControlPorts, TheValueThatWinsIsInTheSavedState)
{
    const ScopedCleanSettings settings;
    const ScopedTempFolder folder;
    const auto restoredState = folder / "restored.txt", savedState = folder / "saved.txt";
    auto restored = makeProcessor();
    setPlain (*restored, "drive", 33.0f);
    ASSERT_TRUE (restoredState.replaceWithText (saveState (*restored).toBase64Encoding()));

    juce::StringArray arguments { ZORCH2_LV2_URI };
    for (const auto& action : GetParam().actions)
        arguments.add (action == "restore" ? "restore:" + restoredState.getFullPathName()
                       : action == "save"  ? "save:" + savedState.getFullPathName()
                                           : juce::String (action));

    bool finished = false;
    const auto output = runProbe (arguments, finished);
    ASSERT_TRUE (finished) << output;
    EXPECT_EQ (driveInSavedState (savedState), GetParam().drive) << output;
}

INSTANTIATE_TEST_SUITE_P (
    Lv2Bundle,
    Lv2ControlPorts,
    testing::Values (
        // A host that keeps no state (Audacity, GStreamer, lv2file) sets the ports before the first block.
        WhoWinsCase { "APortSetBeforeTheFirstBlockIsTaken", { "set:drive=77", "run", "save" }, 77.0f },
        WhoWinsCase { "APortChangedIsTakenInTheBlockItChangesFor", { "run", "run", "set:drive=12.5", "run", "save" }, 12.5f },
        // Ardour stores the port values beside the state, and restores both: the state wins, set
        // before or after it.
        WhoWinsCase { "ARestoredStateWinsOverPortsSetBeforeIt", { "set:drive=77", "restore", "run", "save" }, 33.0f },
        WhoWinsCase { "ARestoredStateWinsOverPortsSetAfterIt", { "restore", "set:drive=77", "run", "save" }, 33.0f },
        WhoWinsCase { "ARestoredStateWinsOverPortsThatPlayedBefore",
                      { "set:drive=77", "run", "restore", "run", "run", "save" },
                      33.0f },
        WhoWinsCase { "APortChangedAfterARestoreIsTaken", { "restore", "run", "set:drive=50", "run", "save" }, 50.0f },
        // Outside input: a port value beyond the range is taken at its end, one that is no number not at all.
        WhoWinsCase { "AValueBeyondTheRangeIsTakenAtItsEnd", { "set:drive=1000", "run", "save" }, 100.0f },
        WhoWinsCase { "AValueThatIsNoNumberIsNotTaken", { "set:drive=77", "run", "set:drive=nan", "run", "save" }, 77.0f }),
    [] (const testing::TestParamInfo<WhoWinsCase>& test) { return std::string (test.param.name); });

TEST (Lv2ControlPorts, APortLeftAtItsDefaultLeavesTheDefaultPresetThePluginStartedWith)
{
    // The user's default preset sets the drive to 55; the port's declared default is 0. A host
    // that sets no port must get the preset, one that sets the drive port its own value.
    ScopedCleanSettings settings;
    const ScopedTempFolder folder;
    const auto savedState = folder / "saved.txt";
    auto processor = makeProcessor();
    const auto preset = processor->presetsManager.userFolder.getChildFile ("Port defaults.vnpreset");
    setPlain (*processor, "drive", 55.0f);
    writePreset (*processor, preset);

    settings.tree().setProperty (vn::pluginCore::SettingsIds::defaultPreset,
                                 defaultPresetText ("USER", "Port defaults.vnpreset"), nullptr);
    ASSERT_TRUE (vn::pluginCore::PluginGlobalSettings::getInstance()->save());

    for (const auto& [setsThePort, drive] : { std::pair { false, 55.0f }, std::pair { true, 20.0f } })
    {
        juce::StringArray arguments { ZORCH2_LV2_URI };
        if (setsThePort)
            arguments.add ("set:drive=20");
        arguments.addArray ({ "run", "run", "save:" + savedState.getFullPathName() });

        bool finished = false;
        const auto output = runProbe (arguments, finished);
        ASSERT_TRUE (finished) << output;
        EXPECT_EQ (driveInSavedState (savedState), drive) << (setsThePort ? "port set" : "port left") << output;
    }

    preset.deleteFile();
}

TEST (Lv2ControlPorts, APortChangeSoundsFromTheBlockInWhichItChanges)
{
    // The same signal through two instances; the second has its crush port moved for the third
    // block. The first two blocks sound the same, the third differs.
    const ScopedTempFolder folder;
    const auto steady = folder / "steady.raw", changed = folder / "changed.raw";
    bool finished = false;
    auto output = runProbe ({ "--audio=" + steady.getFullPathName(), ZORCH2_LV2_URI, "run", "run", "run" }, finished);
    ASSERT_TRUE (finished) << output;
    output = runProbe (
        { "--audio=" + changed.getFullPathName(), ZORCH2_LV2_URI, "run", "run", "set:crush=100", "run" }, finished);
    ASSERT_TRUE (finished) << output;

    juce::MemoryBlock a, b;
    ASSERT_TRUE (steady.loadFileAsData (a));
    ASSERT_TRUE (changed.loadFileAsData (b));
    ASSERT_EQ (a.getSize(), b.getSize());
    constexpr size_t blockBytes = 256 * 4 * sizeof (float); // a block's frames of four samples
    ASSERT_EQ (a.getSize(), 3 * blockBytes);

    EXPECT_EQ (std::memcmp (a.getData(), b.getData(), 2 * blockBytes), 0) << "the blocks before the change differ";
    EXPECT_NE (std::memcmp (static_cast<const char*> (a.getData()) + 2 * blockBytes,
                            static_cast<const char*> (b.getData()) + 2 * blockBytes,
                            blockBytes),
               0)
        << "the block for which the port changed sounds as before";
}

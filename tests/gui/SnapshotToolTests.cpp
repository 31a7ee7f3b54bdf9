// The snapshot tool: the built plug-in's editor, opened through a host, as a PNG file.

#include "ChildProcessRun.h"
#include "JuceAssertions.h"
#include "TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Snapshot
{
    int exitCode = -1;
    juce::String output;
    juce::Image image;
};

/** How long the tool may take to write a picture: its editor's first paint is most of it, which
    took about 25 s in the sanitizer build on two cores loaded beyond them (see
    HangWatchdog::runningLimit; the whole run 2.2 s with stress-ng on every core). Ten times that.
*/
constexpr std::chrono::milliseconds snapshotDeadline { 250000 };

Snapshot runSnapshot (const juce::File& png, const juce::StringArray& extraArguments)
{
    juce::StringArray command { ZORCH2_SNAPSHOT_TOOL, "--plugin", ZORCH2_VST3_PATH, "--out", png.getFullPathName() };
    command.addArray (extraArguments);

    Snapshot result;
    const auto run = vn::test::runChildProcess (command, snapshotDeadline);
    result.output = run.output;
    vn::test::passOnJuceAssertions (result.output);
    result.exitCode = run.ended ? run.exitCode : -1;
    result.image = juce::ImageFileFormat::loadFrom (png);
    return result;
}

/** The number of different colours among a grid of samples. */
int countColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return (int) colours.size();
}
} // namespace

TEST (SnapshotTool, WritesTheEditorAtTheRequestedSizeAsAPicture)
{
    const struct
    {
        juce::StringArray arguments;
        int width, height;
    } cases[] = {
        { {}, 1050, 413 },
        { { "--width", "1400", "--height", "551" }, 1400, 551 },
    };

    const vn::test::ScopedTempFolder folder;

    for (const auto& c : cases)
    {
        const auto png = folder / ("editor-" + juce::String (c.width) + ".png");
        const auto snapshot = runSnapshot (png, c.arguments);

        ASSERT_EQ (snapshot.exitCode, 0) << snapshot.output;
        ASSERT_TRUE (snapshot.image.isValid()) << snapshot.output;
        EXPECT_EQ (snapshot.image.getWidth(), c.width) << snapshot.output;
        EXPECT_EQ (snapshot.image.getHeight(), c.height) << snapshot.output;
        EXPECT_GT (countColours (snapshot.image), 20) << "a blank picture";
    }
}

TEST (SnapshotTool, FailsClearlyWithoutAPlugIn)
{
    const vn::test::ScopedTempFolder folder;
    const auto png = folder / "none.png";

    const auto run = vn::test::runChildProcess ({ ZORCH2_SNAPSHOT_TOOL, "--plugin",
                                                  (folder / "missing.vst3").getFullPathName(), "--out",
                                                  png.getFullPathName() },
                                                snapshotDeadline);
    vn::test::passOnJuceAssertions (run.output);
    ASSERT_TRUE (run.started);
    ASSERT_TRUE (run.ended) << run.output;
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("zorch2-snapshot:")) << run.output;
    EXPECT_FALSE (png.exists());
}

TEST (SnapshotTool, ShowsTheEditorInTheBuiltInThemeOrAThemeFile)
{
    const juce::File themes (ZORCH2_TEST_THEMES_FOLDER);
    const struct
    {
        juce::String theme;
        juce::uint32 mainColour, otherMainColour;
    } cases[] = {
        { "default", 0xffb91b18, 0xff2f7fd8 },
        { themes.getChildFile ("Ocean.xml").getFullPathName(), 0xff2f7fd8, 0xff5ea83a },
        { themes.getChildFile ("Moss.xml").getFullPathName(), 0xff5ea83a, 0xff2f7fd8 },
    };

    const auto countPixels = [] (const juce::Image& image, juce::uint32 argb) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;
        return n;
    };

    const vn::test::ScopedTempFolder folder;

    for (const auto& c : cases)
    {
        // "default" is no path: the picture takes the theme's name without folder or extension.
        const auto name = c.theme.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
        const auto png = folder / (name + ".png");
        const auto snapshot = runSnapshot (png, { "--theme", c.theme });

        ASSERT_EQ (snapshot.exitCode, 0) << snapshot.output;
        ASSERT_TRUE (snapshot.image.isValid()) << snapshot.output;
        // The knobs' thumbs and the other accents are in the theme's main colour.
        EXPECT_GT (countPixels (snapshot.image, c.mainColour), 100) << c.theme;
        EXPECT_EQ (countPixels (snapshot.image, c.otherMainColour), 0) << c.theme;
    }

    const auto missing = runSnapshot (folder / "none.png", { "--theme", (folder / "none.xml").getFullPathName() });
    EXPECT_NE (missing.exitCode, 0);
    EXPECT_TRUE (missing.output.contains ("no theme file")) << missing.output;
}

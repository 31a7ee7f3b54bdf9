// A theme file in a themes folder: listed, read, selected and restored at start-up.

#include "FuzzSupport.h"

#include "engine/ThemeState.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vn::Zorch2;

    static const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("themes");
    folder.createDirectory();

    const auto file = folder.getChildFile ("Fuzzed.xml");
    if (! file.replaceWithData (data, size))
        vn::fuzz::fail ("cannot write the theme file");

    ThemeState state;
    // The lambda can name the folder without capturing it because the folder is static.
    state.userThemesFolder = [] { return folder; };

    ThemeColours colours;
    // This result is the yardstick for the checks below: a file that cannot be read as a theme is
    // no failure, but listing or selecting it with a different verdict is.
    const auto valid = loadThemeFile (file, colours);

    if (listThemeFiles (folder).contains (file) != valid)
        vn::fuzz::fail ("the theme list disagrees with reading the file");

    if (selectThemeFile (state, file) != valid)
        vn::fuzz::fail ("selecting disagrees with reading the file");

    if (valid && (state.colours != colours || state.name != "Fuzzed"))
        vn::fuzz::fail ("selected theme differs from the file read");

    // A new processor restores what was selected: the file, else the built-in theme.
    ThemeState restored;
    restored.userThemesFolder = [] { return folder; };
    restoreSelectedTheme (restored);

    // The second state is handed nothing from the first but the same folder, so matching colours
    // show that the selection was stored outside both. An invalid file must leave the defaults.
    if (restored.colours != (valid ? colours : restored.defaultColours))
        vn::fuzz::fail ("the restored theme differs from the selected one");

    // The stored selection outlives these local states, so it is cleared before the next input.
    clearSelectedTheme (state);
    return 0;
}

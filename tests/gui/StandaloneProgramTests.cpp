// The standalone program as a user meets it: the built program started on the display with
// folders of its own, its window read from the screen, its Options menu and audio settings
// opened with the mouse. Seen from outside only: what the screen shows (read by OCR) and the
// windows the X server has.

#include "ScreenText.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "XInputDriver.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
/** Until the program's first window reads as it should: its first paint of the whole editor took
    about 25 s in the sanitizer build on two cores loaded beyond them (see HangWatchdog::runningLimit;
    the whole wait, its reads of the screen included, 9.4 s with stress-ng on every core). Ten times
    that.
*/
constexpr int standaloneStartDeadlineMs = 250000;
/** A later step's: ten times the longest seen under full load (1.7 s), rounded up. */
constexpr int stepDeadlineMs = 20000;
// A dialog's first open builds its content (the audio settings list the devices) in a process
// that is as slow under load as its start.
constexpr int dialogDeadlineMs = standaloneStartDeadlineMs;
/** How long a person holds the button down in a click. */
constexpr int heldClickMs = 200;

/** The built standalone program, running with a home and XDG folders of its own, ended with
    the object. */
class StandaloneProgram
{
public:
    explicit StandaloneProgram (const juce::File& home)
    {
        const std::string program = ZORCH2_STANDALONE_PATH;
        std::vector<std::string> environment;

        for (auto** variable = environ; *variable != nullptr; ++variable)
            environment.emplace_back (*variable);

        const auto set = [&] (const std::string& name, const juce::File& folder) {
            folder.createDirectory();
            environment.push_back (name + "=" + folder.getFullPathName().toStdString());
        };
        set ("HOME", home);
        set ("XDG_CONFIG_HOME", home.getChildFile ("config"));
        set ("XDG_DATA_HOME", home.getChildFile ("data"));

        // Built before fork: the child only calls exec.
        std::vector<char*> envp, argv { const_cast<char*> (program.c_str()), nullptr };
        for (auto& variable : environment)
            envp.push_back (variable.data());
        envp.push_back (nullptr);

        pid = ::fork();

        if (pid == 0)
        {
            ::execve (program.c_str(), argv.data(), envp.data());
            ::_exit (127);
        }
    }

    ~StandaloneProgram()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGTERM);
        const auto ended = pollUntil ([this] { return ! isRunning(); }, std::chrono::seconds (10), serveMessageLoop);

        if (! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    int getPid() const noexcept { return pid; }

    bool isRunning()
    {
        if (exited)
            return false;

        exited = ::waitpid (pid, nullptr, WNOHANG) == pid;
        return ! exited;
    }

private:
    pid_t pid = -1;
    bool exited = false;
};

/** The program's windows on the screen and what they read. */
struct Screen
{
    XInputDriver input;
    StandaloneProgram& program;
    XScreen server;

    std::optional<XDisplay::Window> findWindow (const std::function<bool (const XDisplay::Window&)>& matches) const
    {
        for (const auto& window : input.getDisplay().findWindowsOfProcess (program.getPid()))
            if (matches (window))
                return window;

        return {};
    }

    std::optional<XDisplay::Window> findWindowTitled (const juce::String& title) const
    {
        return findWindow ([&] (const auto& w) { return ! w.isMenu && w.title == title; });
    }

    std::optional<XDisplay::Window> findMenu() const
    {
        return findWindow ([] (const auto& w) { return w.isMenu; });
    }

    juce::Image capture (const XDisplay::Window& window) const
    {
        return input.getDisplay().capture (window.screenBounds);
    }

    /** Waits until the window manager has made the window the active one, as it does with a new
        window. Only then is the window as a user meets it: JUCE closes the menus of an
        application that is not in front within 10 ms, and under load the window manager can
        take longer than that to activate a window that has just been painted. */
    bool waitUntilActive (const XDisplay::Window& window) const
    {
        return pollUntil ([&] { return server.getActiveWindow() == window.id; },
                          std::chrono::milliseconds (standaloneStartDeadlineMs), serveMessageLoop);
    }

    /** What a window showed: its picture and the text read in it. */
    struct Readout
    {
        bool isLegible = false; ///< every phrase asked for was read
        juce::Image picture;
        ScreenText text { juce::Image() };
        /** The program's windows when the one looked for was never there. */
        juce::StringArray windowsWithoutIt;
        /** Which of them the window manager had made active, and which had the keyboard focus. */
        juce::String focus;

        juce::String describe() const
        {
            if (picture.isNull())
                return "no such window; the program's windows: [" + windowsWithoutIt.joinIntoString (", ") + "]; "
                       + focus;

            return text.describe();
        }
    };

    /** Which of the program's windows is active and which has the keyboard focus (a menu closes
        when its program loses the focus); the program's windows go into the list. */
    juce::String describeFocus() const
    {
        juce::StringArray windows;
        return describeFocus (windows);
    }

    juce::String describeFocus (juce::StringArray& windows) const
    {
        const auto active = server.getActiveWindow();
        const auto focus = server.getInputFocus();
        juce::String activeName = "none of its windows", focusName = "none of its windows";

        for (const auto& window : input.getDisplay().findWindowsOfProcess (program.getPid()))
        {
            const auto name = (window.isMenu ? "menu " : "") + window.title.quoted();
            windows.add (name);

            if (window.id == active)
                activeName = name;

            // The window manager focuses a frame's client, or the frame itself.
            if (window.id == focus || input.getDisplay().isInside (focus, window.id))
                focusName = name;
        }

        const auto describeSpecial = [] (xcb_window_t w, const juce::String& name) -> juce::String {
            return w == 0 ? "none" : w == 1 ? "the window under the pointer" : name;
        };

        return "active: " + describeSpecial (active, activeName)
               + ", keyboard focus: " + describeSpecial (focus, focusName);
    }

    /** Waits until the window shows every phrase legibly (a window may still be painting).
        The last picture taken is kept under the name (see keepPicture), legible or not. */
    Readout waitUntilReadable (const std::function<std::optional<XDisplay::Window>()>& findTheWindow,
                               const juce::StringArray& phrases,
                               int deadlineMs,
                               const juce::String& pictureName) const;
};

/** Where the pictures go for a person to look at: ZORCH2_TEST_CAPTURES if set. */
void keepPicture (const juce::Image& picture, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ZORCH2_TEST_CAPTURES", {});

    if (folder.isEmpty())
        return;

    const auto file = juce::File (folder).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

Screen::Readout Screen::waitUntilReadable (const std::function<std::optional<XDisplay::Window>()>& findTheWindow,
                                           const juce::StringArray& phrases,
                                           int deadlineMs,
                                           const juce::String& pictureName) const
{
    Readout readout;

    const auto isLegible = [&] {
        const auto window = findTheWindow();

        if (! window.has_value())
            return false;

        readout.picture = capture (*window);
        readout.text = ScreenText (readout.picture);

        for (const auto& phrase : phrases)
            if (! readout.text.find (phrase).has_value())
                return false;

        return true;
    };

    readout.isLegible = pollUntil (isLegible, std::chrono::milliseconds (deadlineMs), serveMessageLoop);

    if (readout.picture.isValid())
        keepPicture (readout.picture, pictureName);
    else
        readout.focus = describeFocus (readout.windowsWithoutIt);

    return readout;
}

/** Every phrase fits the height of its control. */
void expectFitting (const Screen::Readout& readout, const juce::StringArray& phrases)
{
    for (const auto& phrase : phrases)
    {
        auto box = readout.text.find (phrase);
        ASSERT_TRUE (box.has_value()) << phrase;

        // The box the OCR program gives moves by a few pixels with how it lays out the whole
        // picture (another text far away is enough): a phrase that does not fit as read there is
        // read again on its own, around where it was found.
        if (! fitsItsBox (readout.picture, *box))
        {
            const auto around =
                box->expanded (box->getHeight(), box->getHeight()).getIntersection (readout.picture.getBounds());
            if (const auto local = ScreenText (readout.picture.getClippedImage (around)).find (phrase))
                box = local->translated (around.getX(), around.getY());
        }

        const auto clearance = measureClearance (readout.picture, *box);
        EXPECT_TRUE (fitsItsBox (readout.picture, *box))
            << "\"" << phrase << "\" is cut off by its box, or crowds it: " << box->getHeight() << " px high, "
            << clearance.above << " px free above, " << clearance.below << " below";
    }
}

juce::Point<int> centreOnScreen (const XDisplay::Window& window, juce::Rectangle<int> box)
{
    return window.screenBounds.getTopLeft() + box.getCentre();
}
} // namespace

TEST (StandaloneProgram, ShowsItsWindowReadablyAndOpensTheAudioSettingsByMouse)
{
    ASSERT_TRUE (ScreenText::isAvailable()) << "the OCR program is missing: run scripts/setup";

    enum class Way
    {
        optionsMenu,
        optionsMenuHeld,
        bannerButton
    };

    const struct
    {
        const char* name;
        Way way;
    } cases[] = {
        { "Options, then Audio/MIDI Settings...", Way::optionsMenu },
        // As a person clicks: the button stays down past the editor's next look at whether its
        // window is in front, which closed the menu when the press had moved the focus to it.
        { "Options, then Audio/MIDI Settings... held as a person holds a click", Way::optionsMenuHeld },
        { "the banner's Settings...", Way::bannerButton },
    };

    const juce::StringArray windowTexts { "Options", "Audio input is muted to avoid feedback loop", "Settings..." };
    const juce::StringArray menuTexts { "Audio/MIDI Settings...", "Save current state...", "Load a saved state...",
                                        "Reset to default state" };
    // "Test" is left out: with no device it is disabled, and drawn faint on purpose.
    const juce::StringArray settingsTexts { "Feedback Loop:", "Mute audio input",
                                            "Output:", "Input:", "Active MIDI inputs:" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const ScopedTempFolder home;
        StandaloneProgram program (home.get());
        ASSERT_GT (program.getPid(), 0);
        Screen screen { {}, program, {} };
        ASSERT_TRUE (screen.input.isAvailable());

        // No audio device here: the program still opens, with its input muted and a banner
        // that says so (the effect could feed its output back into its input).
        const auto main = screen.waitUntilReadable ([&] { return screen.findWindowTitled ("Zorch2"); }, windowTexts,
                                                    standaloneStartDeadlineMs, "standalone.png");
        ASSERT_TRUE (main.isLegible) << (program.isRunning() ? "the window reads: " + main.describe()
                                                             : juce::String ("the program ended"));
        expectFitting (main, windowTexts);

        // The Options button sits in the title bar.
        const auto window = *screen.findWindowTitled ("Zorch2");
        const auto optionsBox = *main.text.find ("Options");
        EXPECT_LT (optionsBox.getBottom(), 32);

        ASSERT_TRUE (screen.waitUntilActive (window)) << "the window did not become active";

        if (c.way != Way::bannerButton)
        {
            screen.input.click (centreOnScreen (window, optionsBox));

            const auto menu = screen.waitUntilReadable ([&] { return screen.findMenu(); }, menuTexts, stepDeadlineMs,
                                                        "standalone-options-menu.png");
            ASSERT_TRUE (menu.isLegible) << "the menu reads: " << menu.describe();
            expectFitting (menu, menuTexts);

            // Found again just before the click: a menu that closed by itself meanwhile is a
            // fault of its own, not a click the menu lost.
            const auto menuWindow = screen.findMenu();
            ASSERT_TRUE (menuWindow.has_value()) << "the menu closed before the click; " << screen.describeFocus();
            const auto item = centreOnScreen (*menuWindow, *menu.text.find ("Audio/MIDI Settings..."));

            if (c.way == Way::optionsMenuHeld)
            {
                screen.input.moveTo (item);
                screen.input.press();
                // A length of input, not a wait for the program: a press held this long spans
                // several of the editor's polls.
                std::this_thread::sleep_for (std::chrono::milliseconds (heldClickMs));
                screen.input.release();
            }
            else
            {
                screen.input.click (item);
            }
        }
        else
        {
            screen.input.click (centreOnScreen (window, *main.text.find ("Settings...")));
        }

        const auto settings = screen.waitUntilReadable ([&] { return screen.findWindowTitled ("Audio/MIDI Settings"); },
                                                        settingsTexts, dialogDeadlineMs, "standalone-settings.png");
        ASSERT_TRUE (settings.isLegible) << "the settings read: " << settings.describe();
        expectFitting (settings, settingsTexts);
    }
}

TEST (StandaloneProgram, ShowsReadableDialogsToSaveAndLoadTheState)
{
    ASSERT_TRUE (ScreenText::isAvailable()) << "the OCR program is missing: run scripts/setup";

    const struct
    {
        const char* menuItem;
        const char* title;
        juce::StringArray texts;
    } cases[] = {
        { "Save current state...",
          "Save current state",
          { "Save current state", "file:", "New Folder", "Cancel", "Save" } },
        // "Open" is left out: it is disabled, and faint, until a file is chosen.
        { "Load a saved state...", "Load a saved state", { "Load a saved state", "file:", "Cancel" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menuItem);

        const ScopedTempFolder home;
        StandaloneProgram program (home.get());
        ASSERT_GT (program.getPid(), 0);
        Screen screen { {}, program, {} };

        const auto main = screen.waitUntilReadable ([&] { return screen.findWindowTitled ("Zorch2"); }, { "Options" },
                                                    standaloneStartDeadlineMs, "standalone.png");
        ASSERT_TRUE (main.isLegible) << (program.isRunning() ? "the window reads: " + main.describe()
                                                             : juce::String ("the program ended"));
        const auto window = *screen.findWindowTitled ("Zorch2");
        ASSERT_TRUE (screen.waitUntilActive (window)) << "the window did not become active";
        screen.input.click (centreOnScreen (window, *main.text.find ("Options")));

        const auto menu = screen.waitUntilReadable ([&] { return screen.findMenu(); }, { c.menuItem }, stepDeadlineMs,
                                                    "standalone-options-menu.png");
        ASSERT_TRUE (menu.isLegible) << "the menu reads: " << menu.describe();
        const auto menuWindow = screen.findMenu();
        ASSERT_TRUE (menuWindow.has_value()) << "the menu closed before the click; " << screen.describeFocus();
        screen.input.click (centreOnScreen (*menuWindow, *menu.text.find (c.menuItem)));

        const auto dialog = screen.waitUntilReadable ([&] { return screen.findWindowTitled (c.title); }, c.texts,
                                                      dialogDeadlineMs, "standalone-state-file.png");
        ASSERT_TRUE (dialog.isLegible) << "the dialog reads: " << dialog.describe();
        expectFitting (dialog, c.texts);
    }
}

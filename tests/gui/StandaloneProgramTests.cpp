// The standalone program as a user meets it: the built program started on the display with
// folders of its own, its window read from the screen, its Options menu and audio settings
// opened with the mouse. Seen from outside only: what the screen shows (read by OCR) and the
// windows the X server has.

#include "ScreenText.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "XInputDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace vn::test;
using namespace vn::test::gui;

namespace
{
constexpr int startDeadlineMs = 60000; // the first open of a process is slow under load
constexpr int stepDeadlineMs = 20000;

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
        const auto ended = waitUntil ([this] { return ! isRunning(); }, 10000);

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

    /** Waits until the window shows the phrase legibly; returns its picture and text. The
        last picture taken is kept under the name (see keepPicture), legible or not. */
    std::optional<std::pair<juce::Image, ScreenText>>
        waitUntilReadable (const std::function<std::optional<XDisplay::Window>()>& findTheWindow,
                           const juce::String& phrase,
                           int deadlineMs,
                           const juce::String& pictureName,
                           juce::String& lastRead) const;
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

std::optional<std::pair<juce::Image, ScreenText>>
    Screen::waitUntilReadable (const std::function<std::optional<XDisplay::Window>()>& findTheWindow,
                               const juce::String& phrase,
                               int deadlineMs,
                               const juce::String& pictureName,
                               juce::String& lastRead) const
{
    std::optional<std::pair<juce::Image, ScreenText>> result;
    juce::Image lastPicture;

    waitUntil (
        [&] {
        const auto window = findTheWindow();

        if (! window.has_value())
            return false;

        lastPicture = capture (*window);
        ScreenText text (lastPicture);
        lastRead = text.describe();

        if (! text.find (phrase).has_value())
            return false;

        result.emplace (lastPicture, std::move (text));
        return true;
        },
        deadlineMs);

    if (lastPicture.isValid())
        keepPicture (lastPicture, pictureName);

    return result;
}

/** Every phrase reads as written and fits the height of its control. */
void expectReadable (const juce::Image& picture, const ScreenText& text, const juce::StringArray& phrases)
{
    for (const auto& phrase : phrases)
    {
        const auto box = text.find (phrase);

        if (! box.has_value())
        {
            ADD_FAILURE() << "\"" << phrase << "\" is not legible; the screen reads: " << text.describe();
            continue;
        }

        EXPECT_TRUE (fitsItsBox (picture, *box))
            << "\"" << phrase << "\" is cut off by its box, or crowds it, at " << box->toString();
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
        bannerButton
    };

    const struct
    {
        const char* name;
        Way way;
    } cases[] = {
        { "Options, then Audio/MIDI Settings...", Way::optionsMenu },
        { "the banner's Settings...", Way::bannerButton },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const ScopedTempFolder home;
        StandaloneProgram program (home.get());
        ASSERT_GT (program.getPid(), 0);
        Screen screen { {}, program };
        ASSERT_TRUE (screen.input.isAvailable());

        // No audio device here: the program still opens, with its input muted and a banner
        // that says so (the effect could feed its output back into its input).
        juce::String read;
        const auto main = screen.waitUntilReadable ([&] { return screen.findWindowTitled ("Zorch2"); }, "Options",
                                                    startDeadlineMs, "standalone.png", read);
        ASSERT_TRUE (main.has_value()) << (program.isRunning() ? "no legible Options button; the screen reads: " + read
                                                               : juce::String ("the program ended"));
        const auto& [mainPicture, mainText] = *main;

        expectReadable (mainPicture, mainText,
                        { "Options", "Audio input is muted to avoid feedback loop", "Settings..." });

        // The Options button sits in the title bar, left of the window's name.
        const auto window = *screen.findWindowTitled ("Zorch2");
        const auto optionsBox = mainText.find ("Options");
        ASSERT_TRUE (optionsBox.has_value());
        EXPECT_LT (optionsBox->getBottom(), 40);

        if (c.way == Way::optionsMenu)
        {
            screen.input.click (centreOnScreen (window, *optionsBox));

            const auto menu = screen.waitUntilReadable ([&] { return screen.findMenu(); }, "Audio/MIDI Settings...",
                                                        stepDeadlineMs, "standalone-options-menu.png", read);
            ASSERT_TRUE (menu.has_value()) << "no legible menu; the screen reads: " << read;
            const auto& [menuPicture, menuText] = *menu;
            expectReadable (menuPicture, menuText,
                            { "Audio/MIDI Settings...", "Save current state...", "Load a saved state...",
                              "Reset to default state" });

            screen.input.click (centreOnScreen (*screen.findMenu(), *menuText.find ("Audio/MIDI Settings...")));
        }
        else
        {
            screen.input.click (centreOnScreen (window, *mainText.find ("Settings...")));
        }

        const auto settings =
            screen.waitUntilReadable ([&] { return screen.findWindowTitled ("Audio/MIDI Settings"); },
                                      "Mute audio input", stepDeadlineMs, "standalone-settings.png", read);
        ASSERT_TRUE (settings.has_value()) << "no legible settings dialog; the screen reads: " << read;
        const auto& [settingsPicture, settingsText] = *settings;
        expectReadable (settingsPicture, settingsText,
                        { "Feedback Loop:", "Mute audio input", "Output:", "Input:", "Test", "Active MIDI inputs:" });
    }
}

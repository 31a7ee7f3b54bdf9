// The built LV2 in a real workstation-style host that is not a JUCE program: jalv.gtk3 embeds
// the editor's window in its GTK window (through suil), with a JACK server of the test's own
// running its dummy driver. The test drives the host with real X input and reads what the
// user sees from the screen: the tooltip area is compared with the same editor rendered here,
// so the product needs no hook of its own for the test.

#include "JuceAssertions.h"
#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"
#include "XInputDriver.h"
#include "XPlaceQueryCounter.h"
#include "XScreen.h"

#include "core/ProductInfo.h"
#include "editor/PluginAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace vn;
using namespace vn::test;
using namespace vn::test::gui;

namespace
{
constexpr auto driveTip = "Adjusts the amount of drive/distortion applied to the signal";
/** How long jalv (or jackd) may take to start, to stop and to show what a step did: ten times the
    longest seen under full load (1.1 s, jackd's start; 0.2 s to stop; 0.2 s for a step), rounded up.
    jalv loads the optimised build alone.
*/
constexpr int startDeadlineMs = 30000, stopDeadlineMs = 10000, reactionDeadlineMs = 10000;

juce::File findProgram (const juce::String& name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto file = juce::File (folder).getChildFile (name); file.existsAsFile())
            return file;
    return {};
}

/** A program of the test's own: its output goes to a log file, it ends with the test (also
    when the test process dies: the kernel sends it SIGTERM), and stopping it waits until it
    has gone, killing it after a deadline. */
class ChildProgram
{
public:
    ChildProgram (const juce::File& program,
                  const juce::StringArray& arguments,
                  const std::map<std::string, std::string>& environmentChanges,
                  const juce::File& logFile)
        : log (logFile)
    {
        std::vector<std::string> args { program.getFullPathName().toStdString() };
        for (const auto& a : arguments)
            args.push_back (a.toStdString());

        std::map<std::string, std::string> environment;
        for (auto** e = environ; *e != nullptr; ++e)
            if (const auto* eq = std::strchr (*e, '='); eq != nullptr)
                environment[std::string (static_cast<const char*> (*e), eq)] = eq + 1;
        for (const auto& [name, value] : environmentChanges)
            environment[name] = value;

        std::vector<std::string> env;
        for (const auto& [name, value] : environment)
            env.push_back (name + "=" + value);

        // Everything the child needs is made before the fork: after it, only system calls.
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        const auto logPath = log.getFullPathName().toStdString();
        const auto parent = ::getpid();

        pid = ::fork();
        if (pid == 0)
        {
            ::setpgid (0, 0);
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit (127);

            const auto in = ::open ("/dev/null", O_RDONLY);
            const auto out = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2 (in, 0);
            ::dup2 (out, 1);
            ::dup2 (out, 2);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }
    }

    ~ChildProgram() { stop(); }

    bool isRunning()
    {
        if (pid <= 0)
            return false;

        if (::waitpid (pid, &status, WNOHANG) == pid)
            pid = -1;

        return pid > 0;
    }

    /** Waits for the program to end by itself; returns whether it did, with exit status 0. */
    bool waitForSuccess (int timeoutMs)
    {
        return pollUntil ([this] { return ! isRunning(); }, std::chrono::milliseconds (timeoutMs), serveMessageLoop)
               && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    void stop()
    {
        if (! isRunning())
            return;

        ::kill (pid, SIGTERM);

        if (! pollUntil ([this] { return ! isRunning(); }, std::chrono::milliseconds (stopDeadlineMs),
                         serveMessageLoop))
        {
            ADD_FAILURE() << log.getFileName() << ": did not end within " << stopDeadlineMs << " ms of SIGTERM";
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    int getPid() const noexcept { return pid; }
    juce::String getLog() const { return log.loadFileAsString(); }

private:
    juce::File log;
    pid_t pid = -1;
    int status = 0;
};

/** The share of pixels that differ visibly between two pictures of one size (1 when the sizes
    differ). */
double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()));
            differing += d > 48 ? 1 : 0;
        }

    return (double) differing / (double) (a.getWidth() * a.getHeight());
}

/** Where things are in the product editor at one size, and what its tooltip area shows with
    and without the drive knob's tip: the same editor rendered in this process. */
struct EditorLayout
{
    juce::Point<int> driveKnob, menuButton, nextPreset;
    juce::Rectangle<int> tooltipArea, menuArea;
    juce::Image areaWithoutTip, areaWithDriveTip, openMenu;
};

EditorLayout renderReference (juce::Point<int> size)
{
    auto processor = makeProcessor();
    std::unique_ptr<Zorch2::PluginAudioProcessorEditor> editor (
        dynamic_cast<Zorch2::PluginAudioProcessorEditor*> (processor->createEditor()));
    editor->setSize (size.x, size.y);

    EditorLayout layout;
    auto& slider = editor->mainComponent.driveKnob.getSlider();
    layout.driveKnob = editor->getLocalArea (&slider, slider.getLocalBounds()).getCentre();
    auto& burger = editor->header.burgerButton;
    layout.menuButton = editor->getLocalArea (&burger, burger.getLocalBounds()).getCentre();
    auto& next = editor->header.presetsBar.nextButton;
    layout.nextPreset = editor->getLocalArea (&next, next.getLocalBounds()).getCentre();
    auto& area = editor->footer.tooltipArea;
    layout.tooltipArea = editor->getLocalArea (&area, area.getLocalBounds());

    {
        TestWindow window (*editor);
        if (! window.waitUntilShowing())
            return {};

        layout.areaWithoutTip = editor->createComponentSnapshot (layout.tooltipArea, true, 1.0f);
        PeerMouseDriver mouse (*editor);
        mouse.moveTo (layout.driveKnob.toFloat());
        if (! pollUntil ([&] { return area.getDisplayedText() == driveTip; }, messageLoopDeadline, serveMessageLoop))
            return {};
        layout.areaWithDriveTip = editor->createComponentSnapshot (layout.tooltipArea, true, 1.0f);

        // The menus open inside the editor: where the header's menu lies.
        mouse.click (layout.menuButton.toFloat());
        if (! pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop))
            return {};
        auto* menu = findShowingPopupMenu();
        layout.menuArea = editor->getLocalArea (menu->getParentComponent(), menu->getBounds());
        layout.openMenu = editor->createComponentSnapshot (layout.menuArea, true, 1.0f);
        juce::PopupMenu::dismissAllActiveMenus();
        if (! pollUntil ([] { return findShowingPopupMenu() == nullptr; }, messageLoopDeadline, serveMessageLoop))
            return {};
    }

    editor.reset();
    return layout;
}

/** Settings as a user's machine keeps them (the editor's remembered size among them), with
    the update check off: the test has no network. */
void writeSettings (const juce::File& configHome, std::optional<juce::Point<int>> rememberedSize)
{
    juce::XmlElement settings ("settings");
    settings.setAttribute ("checkForUpdates", "0");
    if (rememberedSize.has_value())
    {
        settings.setAttribute ("defaultWidth", rememberedSize->x);
        settings.setAttribute ("defaultHeight", rememberedSize->y);
    }

    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "settings");
    value->setAttribute ("val", settings.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));

    const auto file = configHome.getChildFile ("Vornak/Zorch2/Zorch2.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (properties.toString());
}

/** The last value of a parameter that jalv's dump shows the plug-in sending to its UI; none
    before the first, or while the line with the value is still on its way. */
std::optional<double> lastValueSent (const juce::String& log, const juce::String& parameterId)
{
    const auto at = log.lastIndexOf (juce::String ("<" ZORCH2_LV2_URI ":") + parameterId + ">");
    if (at < 0)
        return std::nullopt;

    const auto value = log.substring (at)
                           .fromFirstOccurrenceOf ("patch:value \"", false, false)
                           .upToFirstOccurrenceOf ("\"", false, false);
    return value.isEmpty() ? std::nullopt : std::optional<double> (value.getDoubleValue());
}

#if defined(__has_feature)
# if __has_feature(address_sanitizer)
#  define ZORCH2_BUILT_WITH_SANITIZERS 1
# endif
#endif

class Lv2EditorInJalv : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if ZORCH2_BUILT_WITH_SANITIZERS
        // A plug-in built with the sanitizers needs their runtime, which only a host built with
        // them brings: jalv cannot load it. The optimised build runs these tests.
        GTEST_SKIP() << "jalv cannot load a plug-in built with the sanitizers";
#else
        for (const auto* name : { "jalv.gtk3", "jackd", "jack_wait" })
            ASSERT_TRUE (findProgram (name).existsAsFile()) << name << " is missing: run scripts/setup";
        ASSERT_TRUE (screen.isOpen());
        ASSERT_TRUE (input.isAvailable()) << "no X display with the XTest extension";
#endif
    }

    /** Starts a JACK server and jalv with the built plug-in, with a home of their own, and
        waits until the editor shows inside jalv's window. With `dumpMessages`, jalv writes the
        plug-in's messages to its UI into its log, each line as it comes. */
    void startHost (std::optional<juce::Point<int>> rememberedSize = {}, bool dumpMessages = false)
    {
        writeSettings (home / "config", rememberedSize);

        const auto server = "zorch2-test-" + std::to_string (::getpid());
        const std::map<std::string, std::string> environment {
            { "HOME", home.get().getFullPathName().toStdString() },
            { "XDG_CONFIG_HOME", (home / "config").getFullPathName().toStdString() },
            { "XDG_DATA_HOME", (home / "data").getFullPathName().toStdString() },
            { "XDG_CACHE_HOME", (home / "cache").getFullPathName().toStdString() },
            { "XDG_DATA_DIRS",
              (home / "system-data").getFullPathName().toStdString() + ":/usr/local/share:/usr/share" },
            { "TMPDIR", (home / "tmp").getFullPathName().toStdString() },
            { "LV2_PATH", juce::File (ZORCH2_LV2_PATH).getParentDirectory().getFullPathName().toStdString() },
            { "JACK_DEFAULT_SERVER", server },
            { "JACK_NO_START_SERVER", "1" }, // never a server that nobody stops
            { "NO_AT_BRIDGE", "1" },
            { "GDK_BACKEND", "x11" },
        };
        (home / "tmp").createDirectory();

        jack = std::make_unique<ChildProgram> (findProgram ("jackd"),
                                               juce::StringArray { "--no-realtime", "--name", server, "-d", "dummy",
                                                                   "--rate", "48000", "--period", "256" },
                                               environment, home / "jackd.log");
        ChildProgram waitForJack (findProgram ("jack_wait"),
                                  { "--server", server, "--wait", "--timeout", juce::String (startDeadlineMs / 1000) },
                                  environment, home / "jack_wait.log");
        ASSERT_TRUE (waitForJack.waitForSuccess (startDeadlineMs + 5000)) << jack->getLog();

        auto program = findProgram ("jalv.gtk3");
        juce::StringArray arguments { ZORCH2_LV2_URI };

        if (dumpMessages)
        {
            // Through stdbuf, jalv writes each line as it comes, not once its buffer is full.
            arguments = { "-oL", program.getFullPathName(), "--dump", ZORCH2_LV2_URI };
            program = findProgram ("stdbuf");
        }

        jalv = std::make_unique<ChildProgram> (program, arguments, environment, home / "jalv.log");

        // jalv's window, and in it the plug-in's own, made by the plug-in's X connection.
        ASSERT_TRUE (pollUntil (
            [&] {
            if (! jalv->isRunning())
                return true;
            for (auto top : screen.windowsOfProcess (jalv->getPid()))
                if (const auto inside = screen.foreignWindowsInside (top); ! inside.empty())
                {
                    hostWindow = top;
                    pluginWindow = inside.front();
                    return true;
                }
            return false;
            },
            std::chrono::milliseconds (startDeadlineMs), serveMessageLoop))
            << "the editor did not show in jalv";
        ASSERT_TRUE (jalv->isRunning()) << jalv->getLog();
    }

    juce::Rectangle<int> pluginWindowBounds() const
    {
        const auto p = screen.placementOf (pluginWindow);
        return p.has_value() ? p->screenBounds : juce::Rectangle<int>();
    }

    /** The tooltip area as the screen shows it now. */
    juce::Image captureTooltipArea (const EditorLayout& layout) const
    {
        return screen.capture (layout.tooltipArea + pluginWindowBounds().getPosition());
    }

    bool tooltipAreaShows (const EditorLayout& layout, const juce::Image& expected) const
    {
        return differingShare (captureTooltipArea (layout), expected) < 0.002;
    }

    /** Keeps what the screen showed for a failure's report. */
    juce::String keepCapture (const EditorLayout& layout, const juce::String& name) const
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("jalv-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (captureTooltipArea (layout), out);
        return "what the tooltip area showed: " + file.getFullPathName() + "\n" + jalv->getLog();
    }

    /** Keeps what the screen showed of the whole editor for a failure's report. */
    juce::String keepEditor (const juce::String& name) const
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("jalv-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (screen.capture (pluginWindowBounds()), out);
        return file.getFullPathName() + "\n" + jalv->getLog();
    }

    void TearDown() override
    {
        if (jalv != nullptr)
        {
            jalv.reset(); // before its server
            passOnJuceAssertions ((home / "jalv.log").loadFileAsString());
        }
        jack.reset();
    }

    XScreen screen;
    XInputDriver input;
    ScopedTempFolder home;
    std::unique_ptr<ChildProgram> jack, jalv;
    xcb_window_t hostWindow = 0, pluginWindow = 0;
};
} // namespace

TEST_F (Lv2EditorInJalv, OpensAtTheRememberedOrTheDefaultSize)
{
    const struct
    {
        std::optional<juce::Point<int>> remembered;
        juce::Point<int> expected;
    } cases[] = {
        { std::nullopt, { 1050, 413 } },
        { juce::Point<int> { 1270, 500 }, { 1270, 500 } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE (startHost (c.remembered));

        const auto size = [&] {
            return juce::Point<int> (pluginWindowBounds().getWidth(), pluginWindowBounds().getHeight());
        };
        EXPECT_TRUE (pollUntil ([&] { return size() == c.expected; }, messageLoopDeadline, serveMessageLoop))
            << "expected " << c.expected.toString() << ", the editor has " << size().toString();
        TearDown();
    }
}

TEST_F (Lv2EditorInJalv, ShowsTheTipOfTheControlUnderTheRestingPointerWithoutAClick)
{
    const auto layout = renderReference ({ 1050, 413 });
    ASSERT_TRUE (layout.areaWithDriveTip.isValid()) << "the reference editor did not show the tip";
    ASSERT_GT (differingShare (layout.areaWithoutTip, layout.areaWithDriveTip), 0.02);

    ASSERT_NO_FATAL_FAILURE (startHost());
    ASSERT_EQ (pluginWindowBounds().getWidth(), 1050);
    ASSERT_TRUE (pollUntil ([&] { return screen.getActiveWindow() == hostWindow; },
                            std::chrono::milliseconds (startDeadlineMs), serveMessageLoop))
        << "jalv did not become the active window";
    ASSERT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, layout.areaWithoutTip); },
                            std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << keepCapture (layout, "before");

    // The pointer comes to rest on the knob: no click, the keyboard focus stays with jalv.
    input.moveTo (pluginWindowBounds().getPosition() + layout.driveKnob);
    ASSERT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, layout.areaWithDriveTip); },
                            std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << keepCapture (layout, "hovered");

    // Another application's window becomes active, beside jalv's: the pointer still rests on
    // the knob, but the tip goes while the host is in the background, and comes back with it.
    {
        juce::Component otherContent;
        otherContent.setSize (300, 200);
        TestWindow other (otherContent, "Other");
        ASSERT_TRUE (other.waitUntilShowing());
        ASSERT_FALSE (other.getBounds().intersects (pluginWindowBounds()));
        EXPECT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, layout.areaWithoutTip); },
                                std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
            << keepCapture (layout, "behind");

        screen.activate (hostWindow);
        ASSERT_TRUE (pollUntil ([&] { return screen.getActiveWindow() == hostWindow; },
                                std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop));
        EXPECT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, layout.areaWithDriveTip); },
                                std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
            << keepCapture (layout, "in-front-again");
    }
}

TEST_F (Lv2EditorInJalv, OpenMenusCloseWhenAnotherClientsWindowBecomesActive)
{
    const auto layout = renderReference ({ 1050, 413 });
    ASSERT_FALSE (layout.menuArea.isEmpty());

    ASSERT_NO_FATAL_FAILURE (startHost());
    ASSERT_TRUE (pollUntil ([&] { return screen.getActiveWindow() == hostWindow; },
                            std::chrono::milliseconds (startDeadlineMs), serveMessageLoop));
    ASSERT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, layout.areaWithoutTip); },
                            std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << "the editor did not paint";

    // The menu opens over the editor's own window, which the screen shows. Where that window
    // lies is read at each look: jalv may still shift it by a pixel after the editor painted.
    const auto menuOnScreen = [&] { return screen.capture (layout.menuArea + pluginWindowBounds().getPosition()); };
    ASSERT_GT (differingShare (menuOnScreen(), layout.openMenu), 0.03);
    const auto menuShows = [&] { return differingShare (menuOnScreen(), layout.openMenu) < 0.01; };

    // The pointer comes in before the click, as a user's does. The editor watches its window
    // only while the host is in front, and its first look after that closes open menus (a
    // move, as far as it knows): let it see the host in front a few polls first.
    const auto editorAt = [&] (juce::Point<int> p) { return pluginWindowBounds().getPosition() + p; };
    const struct
    {
        const char* name;
        juce::Point<int> place;
        const juce::Image& tip;
    } hovers[] = { { "drive", layout.driveKnob, layout.areaWithDriveTip },
                   { "menu-button", layout.menuButton, layout.areaWithoutTip },
                   { "drive-again", layout.driveKnob, layout.areaWithDriveTip } };
    for (const auto& hover : hovers)
    {
        input.moveTo (editorAt (hover.place));
        ASSERT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, hover.tip); },
                                std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
            << "over " << hover.name << ": " << keepCapture (layout, juce::String ("hover-") + hover.name);
    }

    input.click (editorAt (layout.menuButton));
    ASSERT_TRUE (pollUntil (menuShows, std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << "the menu did not open: " << keepEditor ("menu");

    // It stays open while jalv is in front, though the editor holds no keyboard focus there and
    // the click was its first (JUCE learns its window's place late): watched while the editor's
    // move detector, which closes menus on a move, looks at its window's place 20 times (each of
    // its polls asks the X server, which the counter sees), however slowly a loaded machine runs
    // jalv.
    // They take 1.2 s at the detector's pace; ten times the longest seen with stress-ng loading
    // every core (1.45 s), rounded up, is the deadline.
    constexpr int detectorLooks = 20, detectorLooksDeadlineMs = 15000;
    XPlaceQueryCounter looks (pluginWindow, { screen.getClientIdBase() });
    ASSERT_TRUE (looks.isRecording()) << "the X server records no requests (RECORD extension)";
    const auto watchStart = juce::Time::getMillisecondCounterHiRes();
    const auto looked =
        pollUntil ([&] { return ! menuShows() || looks.count() >= detectorLooks; },
                   std::chrono::milliseconds (detectorLooksDeadlineMs), serveMessageLoop);
    std::printf ("the move detector looked %d times in %.0f ms\n", looks.count(),
                 juce::Time::getMillisecondCounterHiRes() - watchStart);
    EXPECT_TRUE (menuShows()) << "the menu closed by itself";
    EXPECT_TRUE (looked) << "the editor's move detector looked at its window's place " << looks.count()
                         << " times within " << detectorLooksDeadlineMs << " ms";

    juce::Component otherContent;
    otherContent.setSize (300, 200);
    TestWindow other (otherContent, "Other");
    ASSERT_TRUE (other.waitUntilShowing());
    EXPECT_TRUE (pollUntil ([&] { return differingShare (menuOnScreen(), layout.openMenu) > 0.03; },
                            std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << "the menu stayed open: " << keepEditor ("menu-behind");
}

TEST_F (Lv2EditorInJalv, ABurstOfClicksOnTheNextPresetArrowStepsOncePerClick)
{
    const auto layout = renderReference ({ 1050, 413 });
    ASSERT_TRUE (layout.areaWithoutTip.isValid()) << "the reference editor did not show";

    // Five presets in the user's bank, each with a drive of its own: four clicks from no preset
    // of the bank end on the fourth, and a click lost ends on an earlier one.
    const std::vector<double> drives { 10.0, 20.0, 30.0, 40.0, 50.0 };
    {
        const auto bank = (home / "data")
                              .getChildFile (pluginCore::ProductInfo::makerName)
                              .getChildFile (pluginCore::ProductInfo::productName)
                              .getChildFile ("presets");
        auto processor = makeProcessor();

        for (size_t i = 0; i < drives.size(); ++i)
        {
            for (auto* each : processor->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (each);
                    ranged != nullptr && ranged->getParameterID() == "drive")
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) drives[i]));

            writePreset (*processor, bank.getChildFile ("Burst " + juce::String (i + 1) + ".vnpreset"));
        }
    }

    ASSERT_NO_FATAL_FAILURE (startHost ({}, true));
    ASSERT_TRUE (pollUntil ([&] { return screen.getActiveWindow() == hostWindow; },
                            std::chrono::milliseconds (startDeadlineMs), serveMessageLoop));
    ASSERT_TRUE (pollUntil ([&] { return tooltipAreaShows (layout, layout.areaWithoutTip); },
                            std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << "the editor did not paint";

    // The screen can show the editor's picture while the window under that place is still one of
    // jalv's own, not the editor's (seen under load, right after the window manager took jalv's
    // window in): clicks then go to jalv. Once the editor's window is there, the pointer comes to
    // rest on the arrow, clicks four times as fast as X takes it, and stays there until the
    // plug-in has sent the preset the clicks lead to: the window manager holds each press until it
    // has focused jalv's window, and clicks still held when the pointer moves go where it has gone.
    // With stress-ng loading every core, the editor's window took at most 0.13 s to be there and
    // the clicks at most 0.33 s to reach the plug-in: the deadlines only catch what never comes.
    const auto arrowNow = [&] { return pluginWindowBounds().getPosition() + layout.nextPreset; };
    ASSERT_TRUE (pollUntil ([&] { return input.getDisplay().showsPluginWindowAt (arrowNow(), hostWindow); },
                            std::chrono::milliseconds (reactionDeadlineMs), serveMessageLoop))
        << "the editor's window did not show";
    const auto arrow = arrowNow();
    input.moveTo (arrow);

    for (int click = 0; click < 4; ++click)
        input.clickWithoutDispatching (arrow);

    const auto lastDrive = [&] { return lastValueSent (jalv->getLog(), "drive"); };
    EXPECT_TRUE (pollUntil ([&] { return lastDrive() == drives[3]; }, std::chrono::milliseconds (reactionDeadlineMs),
                            serveMessageLoop))
        << "four clicks must end on the bank's fourth preset, with drive " << drives[3] << "; the plug-in last sent "
        << (lastDrive().has_value() ? juce::String (*lastDrive()) : juce::String ("no drive"));
}

// Writes a picture of a built Zorch2 VST3's editor, opened the way a host opens it:
//
//   zorch2-snapshot --plugin Zorch2.vst3 --out editor.png [--width 1050 --height 413] [--timeout 20]
//                   [--lfo-tab A|B] [--theme default|theme.xml]
//
// The editor is shown in a window on the X display named by DISPLAY and read back from the
// screen once it is painted and still. scripts/snapshot runs it on a virtual display of its own.
// Without --width and --height the editor keeps the size it opens with; a requested size goes
// through the editor's own size constraints, and the picture has the size the editor took.
// --lfo-tab selects the LFO tab the editor opens on, through the view state the plug-in keeps
// in the state a host saves.
// Without --theme the editor shows the theme the user's settings select; with it, the plug-in
// runs on settings of its own (a temporary folder, the user's left alone) that select the
// built-in theme or the given theme file.

#include "ScreenCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace juce
{
// JUCE's own step of the message loop (MessageManager::runDispatchLoopUntil needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct Options
{
    juce::File plugin, output;
    juce::String theme; // empty: the user's settings; "default" or a theme file otherwise
    int width = 0, height = 0;
    double timeoutSeconds = 20.0;
    int lfoTab = -1; // -1 keeps the plug-in's own
};

int fail (const juce::String& message)
{
    std::cerr << "zorch2-snapshot: " << message << std::endl;
    return 1;
}

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        const auto& flag = args[i];
        const auto& value = args[i + 1];

        if (flag == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--out")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--width")
            options.width = value.getIntValue();
        else if (flag == "--height")
            options.height = value.getIntValue();
        else if (flag == "--theme")
            options.theme = value == "default"
                                ? value
                                : juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (flag == "--timeout")
            options.timeoutSeconds = value.getDoubleValue();
        else if (flag == "--lfo-tab" && (value == "A" || value == "B"))
            options.lfoTab = value == "A" ? 0 : 1;
        else if (flag == "--lfo-tab")
        {
            error = "--lfo-tab takes A or B";
            return false;
        }
        else
        {
            error = "unknown argument: " + flag;
            return false;
        }
    }

    if (args.size() % 2 != 0)
        error = "missing value for " + args[args.size() - 1];
    else if (options.plugin == juce::File() || options.output == juce::File())
        error = "usage: zorch2-snapshot --plugin <Zorch2.vst3> --out <file.png> [--width W --height H] [--timeout s] "
                "[--lfo-tab A|B] [--theme default|<theme.xml>]";
    else if ((options.width > 0) != (options.height > 0) || options.width < 0 || options.height < 0)
        error = "--width and --height go together and must be positive";
    else if (options.timeoutSeconds <= 0.0)
        error = "--timeout must be positive";
    else if (options.theme.isNotEmpty() && options.theme != "default" && ! juce::File (options.theme).existsAsFile())
        error = "no theme file " + options.theme;

    return error.isEmpty();
}

/** Settings of the plug-in's own for one run, selecting a theme: the plug-in reads its
    settings file from $XDG_CONFIG_HOME/Vornak/Zorch2, here pointed at a temporary folder before
    the plug-in is loaded. The folder goes when the run ends.
*/
struct ThemeSettings
{
    explicit ThemeSettings (const juce::String& theme)
    {
        if (theme.isEmpty())
            return;

        folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zorch2-snapshot", {});
        const auto isFile = theme != "default";
        juce::XmlElement settings ("settings");
        settings.setAttribute ("selectedTheme",
                               isFile ? juce::File (theme).getFileNameWithoutExtension() : juce::String());
        settings.setAttribute ("selectedThemeFile", isFile ? theme : juce::String());

        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "settings");
        value->addChildElement (new juce::XmlElement (settings));

        const auto file = folder.getChildFile ("Vornak/Zorch2/Zorch2.settings");
        written = file.getParentDirectory().createDirectory() && properties.writeTo (file)
                  && setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1) == 0;
    }

    ~ThemeSettings() { folder.deleteRecursively(); }

    juce::File folder;
    bool written = true;
};

/** Runs the message loop until the condition holds or the deadline passes. */
bool runUntil (double deadline, const std::function<bool()>& condition)
{
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Before the plug-in has painted, the area shows only the plain fills of the windows in and
    around it (black, white): a painted editor has more colours than that.
*/
bool looksUnpainted (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (colours.insert (image.getPixelAt (x, y).getARGB()).second && colours.size() > 2)
                return false;

    return true;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pixelsA.getLinePointer (y), pixelsB.getLinePointer (y),
                         (size_t) (a.getWidth() * pixelsA.pixelStride))
            != 0)
            return false;

    return true;
}

/** Sets the LFO tab in the plug-in's view state, as a host restoring a project does. The value
    is rewritten in place in the plug-in's own state (one digit for another), so the wrapper's
    framing around it stays valid.
*/
bool selectLfoTab (juce::AudioPluginInstance& plugin, int tab, juce::String& error)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock componentState;

    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
    {
        error = "the plug-in's state has no component part";
        return false;
    }

    const std::string key = "SELECTED_LFO_TAB=\"";
    auto* begin = static_cast<char*> (componentState.getData());
    auto* end = begin + componentState.getSize();
    auto* found = std::search (begin, end, key.begin(), key.end());

    if (found == end || found + key.size() + 1 >= end || found[key.size() + 1] != '"')
    {
        error = "the plug-in's state has no LFO tab";
        return false;
    }

    found[key.size()] = (char) ('0' + tab);

    component->deleteAllTextElements();
    component->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock newState;
    juce::AudioProcessor::copyXmlToBinary (*head, newState);
    plugin.setStateInformation (newState.getData(), (int) newState.getSize());
    return true;
}

/** The host's window: the editor as its content, the window following the editor's size. */
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Zorch2", juce::Colours::black, 0, false)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (40, 40);
        addToDesktop();
        setVisible (true);
    }

    ~HostWindow() override { clearContentComponent(); }

    void closeButtonPressed() override {}
};

int takeSnapshot (const Options& options)
{
    const ScreenCapture screen;

    if (! screen.isOpen())
        return fail ("no X display: set DISPLAY, or use scripts/snapshot, which starts a virtual one");

    const ThemeSettings themeSettings (options.theme);

    if (! themeSettings.written)
        return fail ("could not write the settings that select the theme");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, options.plugin.getFullPathName());

    if (descriptions.isEmpty())
        return fail ("no VST3 plug-in in " + options.plugin.getFullPathName());

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);

    if (plugin == nullptr)
        return fail ("the plug-in did not load: " + error);

    plugin->prepareToPlay (48000.0, 512);

    if (options.lfoTab >= 0 && ! selectLfoTab (*plugin, options.lfoTab, error))
        return fail (error);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in has no editor");

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.timeoutSeconds * 1000.0;
    juce::Image picture;

    {
        HostWindow window (*editor);

        if (! runUntil (deadline, [&] { return window.getPeer() != nullptr && editor->isShowing(); }))
            return fail ("the editor's window did not show");

        if (options.width > 0)
            editor->setSize (options.width, options.height);

        const auto hostWindow = [&] {
            auto* peer = window.getPeer();
            return peer == nullptr ? 0ul : (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        };

        // The editor's area as the X server has it.
        const auto editorArea = [&]() -> std::optional<juce::Rectangle<int>> {
            auto* peer = window.getPeer();
            const auto position = screen.getWindowPosition (hostWindow());

            if (peer == nullptr || ! position.has_value())
                return {};

            return peer->getComponent().getLocalArea (editor.get(), editor->getLocalBounds()) + *position;
        };

        // Painted and still: two reads of the screen, apart in time, show the same picture.
        juce::Image previous;
        auto nextRead = 0.0;

        const auto settled = runUntil (deadline, [&] {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now < nextRead)
                return false;

            nextRead = now + 150.0;
            const auto area = editorArea();

            if (! area.has_value()
                || ! juce::Desktop::getInstance().getDisplays().getTotalBounds (false).contains (*area))
                return false;

            // The host's window (resized by the window manager at its own pace) and the
            // plug-in's own window in it have both taken the editor's whole area.
            const auto hostArea = screen.getVisibleArea (hostWindow());
            const auto pluginWindow = screen.getNestedWindowArea (area->getCentre(), hostWindow());

            if (! hostArea.has_value() || ! hostArea->contains (*area) || ! pluginWindow.has_value()
                || ! pluginWindow->contains (*area))
                return false;

            auto current = screen.capture (*area);
            const auto still = current.isValid() && ! looksUnpainted (current) && samePixels (current, previous);
            previous = current;
            picture = current;
            return still;
        });

        if (! settled)
            return fail (picture.isValid() ? "the editor did not settle into a still picture in time"
                                           : "the editor did not show on the screen in time");
    }

    editor.reset();
    plugin->releaseResources();

    options.output.deleteFile();
    options.output.getParentDirectory().createDirectory();
    juce::FileOutputStream stream (options.output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        return fail ("could not write " + options.output.getFullPathName());

    std::cout << "zorch2-snapshot: " << picture.getWidth() << " x " << picture.getHeight() << " written to "
              << options.output.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    juce::String error;

    if (! parseArguments (args, options, error))
        return fail (error);

    const juce::ScopedJuceInitialiser_GUI juce;
    return takeSnapshot (options);
}

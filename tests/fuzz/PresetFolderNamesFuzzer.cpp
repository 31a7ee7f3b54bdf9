// Names of files and folders in the preset banks, which the user or another program put there:
// the banks of the processor's own presets manager (below the fuzz run's own home folder) are
// filled afresh with them, and the presets bar lists them, builds its menu, steps through them
// with its arrows, loads them from the menu and names the current one; the host state keeps
// the current preset's location, and the USER presets are saved over. Each input runs in a
// working folder that is gone, so that a write meant for a bank that went elsewhere fails.
//
// Input: up to maxEntries entries separated by NUL bytes (which no name can hold). An entry's
// first byte picks the bank (bits 0-1: user, factory, designer, user) and the file's content
// (bit 2: a small preset, else empty); the rest is a path of at most maxDepth names separated
// by '/', the last one the file's, the ones before it folders. Empty names, "." and ".." are
// left out, and names are cut to what the file system takes.

#include "FuzzSupport.h"

#include "editor_framework/PresetsBar.h"
#include "presets/PresetLocation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxEntries = 12;
constexpr int maxDepth = 3;
constexpr std::size_t maxNameBytes = 255; // NAME_MAX of the usual Linux file systems

const char* const presetBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Zorch2 version=\"1.0.1\"><PARAMS><PARAM id=\"drive\" value=\"12.5\"/></PARAMS></Zorch2>\n";

std::vector<std::string> namesOf (const char* begin, const char* end)
{
    std::vector<std::string> names;

    for (const auto* next = begin; next < end && (int) names.size() < maxDepth;)
    {
        const auto* nameEnd = std::find (next, end, '/');
        std::string name (next, std::min<std::size_t> ((std::size_t) (nameEnd - next), maxNameBytes));
        next = nameEnd + 1;

        if (! name.empty() && name != "." && name != "..")
            names.push_back (std::move (name));
    }

    return names;
}

/** Creates the entry's folders and file below the bank, with the raw bytes of its names. */
void createEntry (const std::string& bank, const std::vector<std::string>& names, bool withPreset)
{
    auto path = bank;

    for (std::size_t i = 0; i + 1 < names.size(); ++i)
    {
        path += "/" + names[i];

        if (::mkdir (path.c_str(), 0755) != 0 && errno != EEXIST)
            return;
    }

    path += "/" + names.back();
    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (fd < 0)
        return;

    if (withPreset)
        (void) ! ::write (fd, presetBody, std::strlen (presetBody));

    ::close (fd);
}

/** Empties the folder by the bytes of its entries' names, which JUCE may not read. */
void emptyFolder (const juce::File& folder)
{
    std::error_code error;
    const std::filesystem::path path (folder.getFullPathName().toStdString());

    for (const auto& entry : std::filesystem::directory_iterator (path, error))
        std::filesystem::remove_all (entry.path(), error);

    std::filesystem::create_directories (path, error);
}

/** Whether JUCE's String holds the text as it is: valid UTF-8 whose characters take as many bytes. */
bool isTextAsStored (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    return juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes)
           && juce::CharPointer_UTF8::getBytesRequiredFor (juce::CharPointer_UTF8 (bytes)) == numBytes;
}

void checkMenu (const juce::PopupMenu& menu, const vn::pluginCore::PresetsBar& bar, int& expectedId)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (! isTextAsStored (item.text))
            vn::fuzz::fail ("menu text that is no UTF-8");

        if (item.subMenu != nullptr)
        {
            checkMenu (*item.subMenu, bar, expectedId);
            continue;
        }

        if (item.itemID < bar.firstPresetItemId || item.isSeparator || item.isSectionHeader)
            continue;

        if (item.itemID != expectedId)
            vn::fuzz::fail ("preset item " + juce::String (item.itemID) + " where " + juce::String (expectedId)
                            + " was due");

        const auto index = expectedId++ - bar.firstPresetItemId;
        const juce::File file (bar.presetPaths[index]);

        if (item.text != file.getFileNameWithoutExtension())
            vn::fuzz::fail ("preset item " + item.text.quoted() + " for " + file.getFullPathName().quoted());
    }
}

void checkPresetFile (const vn::pluginCore::PresetsManager& manager, const juce::File& file, const juce::String& what)
{
    if (! file.existsAsFile())
        vn::fuzz::fail (what + " " + file.getFullPathName().quoted() + " is no file");

    // As the host state and the default preset store it, and read it back.
    const vn::pluginCore::PresetLocation location (manager, file);
    juce::XmlElement stored ("lastPreset");
    vn::pluginCore::writePresetLocation (location, stored);

    vn::pluginCore::PresetLocation read (manager);
    vn::pluginCore::readPresetLocation (read, stored);

    if (read.getFile() != file)
        vn::fuzz::fail (what + " " + file.getFullPathName().quoted() + " is stored as "
                        + read.getFile().getFullPathName().quoted());
}

/** Lists, names, steps through, loads and saves the presets of the banks as they are now. */
void runThePresetsBar (vn::Zorch2::PluginAudioProcessor& processor, int numFiles)
{
    using namespace vn::pluginCore;
    auto& manager = processor.presetsManager;
    PresetsBar bar (processor);
    vn::fuzz::pumpMessages();

    if (bar.presetPaths.size() > numFiles)
        vn::fuzz::fail (juce::String (bar.presetPaths.size()) + " presets listed of " + juce::String (numFiles)
                        + " files");

    auto expectedId = bar.firstPresetItemId;
    checkMenu (bar.presetsMenu, bar, expectedId);

    if (expectedId - bar.firstPresetItemId != bar.presetPaths.size())
        vn::fuzz::fail ("the menu and the arrows' list differ in length");

    for (const auto& path : bar.presetPaths)
        checkPresetFile (manager, juce::File (path), "the listed preset");

    // Once round with the next arrow (back to the first preset), two steps back over the
    // start with the previous one, each step a load that can be undone; then the last menu
    // item and the id after it, which names no preset.
    const auto step = [&] (juce::Button& arrow) {
        bar.buttonClicked (&arrow);
        vn::fuzz::pumpMessages();

        if (const auto current = manager.getCurrentPresetFile(); current != juce::File())
            checkPresetFile (manager, current, "the current preset");
    };

    for (int i = 0; i <= bar.presetPaths.size(); ++i)
        step (bar.nextButton);

    for (int i = 0; i < 2; ++i)
        step (bar.previousButton);

    const auto afterLast = bar.firstPresetItemId + bar.presetPaths.size();

    if (! bar.presetPaths.isEmpty())
        PresetsBar::presetsMenuResult (afterLast - 1, &bar);

    PresetsBar::presetsMenuResult (afterLast, &bar);

    vn::fuzz::pumpMessages();
    bar.updatePresetName();

    if (! isTextAsStored (bar.nameButton.getButtonText()))
        vn::fuzz::fail ("a preset name that is no UTF-8");

    // "Save" over each USER preset; a name too long for the temporary file beside it fails.
    for (const auto& path : bar.presetPaths)
    {
        const juce::File file (path);

        if (file.isAChildOf (manager.userFolder) && file.getFileName().getNumBytesAsUTF8() + 16 <= maxNameBytes
            && ! manager.savePresetToFile (file, false))
            vn::fuzz::fail ("the preset " + path.quoted() + " could not be saved");
    }

    // The host keeps the state with the current preset's location and gives it back.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    vn::fuzz::pumpMessages();
}

/** Runs the function in a working folder that is gone, so that a write meant for a bank that
    went to a path relative to the working folder fails; libFuzzer's own paths may be relative.
*/
template <typename Function>
void withoutWorkingFolder (Function&& function)
{
    const auto previous = ::open (".", O_RDONLY | O_DIRECTORY);
    const auto gone = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("zorch2-fuzz-working-folder", {}, false);

    if (previous < 0 || ! gone.createDirectory() || ::chdir (gone.getFullPathName().toRawUTF8()) != 0
        || ! gone.deleteRecursively())
        vn::fuzz::fail ("no working folder to leave");

    function();

    if (::fchdir (previous) != 0)
        vn::fuzz::fail ("the working folder could not be entered again");

    ::close (previous);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vn::pluginCore;

    auto& processor = vn::fuzz::sharedProcessor();
    auto& manager = processor.presetsManager;
    const juce::File banks[] = { manager.userFolder, manager.factoryFolder, manager.designerFolder };

    for (const auto& bank : banks)
        emptyFolder (bank);

    manager.currentPresetPath.set ({});
    processor.undoManager.clearUndoHistory();

    const auto* end = reinterpret_cast<const char*> (data) + size;
    auto numFiles = 0;

    for (const auto* next = reinterpret_cast<const char*> (data); next < end && numFiles < maxEntries;)
    {
        const auto* entryEnd = std::find (next, end, '\0');
        const auto options = (std::uint8_t) *next;
        const auto names = namesOf (next + 1, entryEnd);
        next = entryEnd + 1;

        if (names.empty())
            continue;

        createEntry (banks[(options & 3) == 3 ? 0 : options & 3].getFullPathName().toStdString(), names,
                     (options & 4) != 0);
        ++numFiles;
    }

    withoutWorkingFolder ([&] { runThePresetsBar (processor, numFiles); });
    processor.undoManager.clearUndoHistory();
    return 0;
}

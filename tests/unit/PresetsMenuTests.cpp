/*
 * Builds the presets menu from real folders in a temporary place and compares it, turned into
 * lines of text, with the expected listing. The fixture has its own presets manager over three
 * empty banks; a test fills them with files or links, may set the current preset path, and then
 * calls build, which keeps the menu so that item ids can be traced back to files. The last two
 * tests go to the functions below the menu: the search that decides whether a folder holds
 * matching files, and the comparison that orders the entries.
 */
#include "ProcessorTestSupport.h"

#include "presets/PresetFolderScan.h"
#include "presets/PresetsMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vn::test;
using vn::pluginCore::createPresetsMenu;
using vn::pluginCore::folderHasMatchingFiles;
using Lines = std::vector<std::string>;

namespace
{

/** The menu as text, one line per item: "-" a separator, "# " a section header, "> " a
    sub-menu (its items indented below it), else the item id and text; " v" marks a tick and
    " (off)" a disabled entry.
*/
void describe (const juce::PopupMenu& menu, Lines& lines, const std::string& indent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string line = indent;

        // Separators and headers are sorted out first, so the id is printed only for plain
        // entries.
        if (item.isSeparator)
            line += "-";
        else if (item.isSectionHeader)
            line += "# " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            line += "> " + item.text.toStdString();
        else
            line += std::to_string (item.itemID) + " " + item.text.toStdString();

        if (item.isTicked)
            line += " v";
        // Separators and headers cannot be chosen in any case, so their enabled state is kept out
        // of the text.
        if (! item.isEnabled && ! item.isSeparator && ! item.isSectionHeader)
            line += " (off)";

        lines.push_back (line);

        // The sub-menu's lines follow straight after their parent, two spaces deeper, so order and
        // nesting can both be compared in one flat list.
        if (item.subMenu != nullptr)
            describe (*item.subMenu, lines, indent + "  ");
    }
}

Lines describe (const juce::PopupMenu& menu)
{
    Lines lines;
    describe (menu, lines);
    return lines;
}

class PresetsMenuTest : public ::testing::Test
{
protected:
    /** Creates the file, and its folders, with a little content. */
    static juce::File touch (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<Zorch2/>");
        return file;
    }

    // The target is what the link leads to and linkFile is where it is created. A failed ASSERT
    // returns from this helper only, so the test goes on with the failure recorded.
    static void link (const juce::File& target, const juce::File& linkFile)
    {
        linkFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (target.createSymbolicLink (linkFile, true));
    }

    // The menu is kept in a member so that a test can look up paths and ids of the menu it built
    // last. Without a processor there is no Manual item.
    Lines build (bool hideFileItems = false, const vn::pluginCore::PluginProcessor* withProcessor = nullptr)
    {
        menu = createPresetsMenu (manager, withProcessor, hideFileItems);
        return describe (menu.menu);
    }

    ScopedCleanSettings settings;
    ScopedTempFolder root;
    juce::File factory = root / "factory", user = root / "user", designer = root / "designer";
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    // This manager is separate from the processor's own and works on the temporary folders, which
    // are declared above it because it is constructed from them.
    vn::pluginCore::PresetsManager manager {
        *processor, factory, user, designer, factory.getChildFile ("Init.vnpreset"), ".vnpreset"
    };
    vn::pluginCore::PresetsMenu menu;
};

} // namespace

TEST_F (PresetsMenuTest, ListsTheBanksAsTreesInNaturalOrderWithTheFactoryLegacyFolderLast)
{
    for (const auto* path :
         { "Pad 2.vnpreset", "pad 10.vnpreset", "Pad 1.vnpreset", "Caps.VNPRESET", ".Hidden.vnpreset", "notes.txt",
           "Texts/readme.txt", "OnlyHidden/.x.vnpreset", "Sub/Deep.vnpreset" })
        touch (user.getChildFile (path));

    for (const auto* path :
         { "Init.vnpreset", "Pads/z.vnpreset", "Legacy/y.vnpreset", "Bass/x.vnpreset", "Zed.vnpreset" })
        touch (factory.getChildFile (path));

    // The designer bank holds a folder but no preset, so its section is left out altogether. The
    // same goes for Texts in the user bank.
    touch (designer.getChildFile ("Empty/readme.txt"));

    // The current preset lies in a sub-folder, so the tick has to appear on the file and on the
    // folder that leads to it.
    manager.currentPresetPath.set (user.getChildFile ("Sub/Deep.vnpreset").getFullPathName());

    // Preset ids start at 6 and run on across the banks: the user bank takes 6 to 10, the factory
    // bank 11 to 14. Folders use up no id. Init has its own item 3 and is not repeated among the
    // factory presets.
    const Lines expected { "1 Save",
                           "2 Save as...",
                           "-",
                           "3 Init",
                           "-",
                           "# User Presets",
                           "6 Caps",
                           "> OnlyHidden (off)", // counted by the scan, but hidden files get no item
                           "7 Pad 1",
                           "8 Pad 2",
                           "9 pad 10",
                           "> Sub v",
                           "  10 Deep v",
                           "# Vornak Presets",
                           "> Bass",
                           "  11 x",
                           "> Pads",
                           "  12 z",
                           "13 Zed",
                           "-",
                           "> Legacy",
                           "  14 y" };
    EXPECT_EQ (build(), expected);

    // Item n is entry n - 6 of the flat list, in the same order.
    ASSERT_EQ (menu.presetPaths.size(), 9);
    // Five user presets and four factory ones make nine paths, so id 14 is entry 8, the last.
    EXPECT_EQ (menu.firstPresetItemId, 6);
    EXPECT_EQ (menu.getPresetFile (6), user.getChildFile ("Caps.VNPRESET"));
    EXPECT_EQ (menu.getPresetFile (10), user.getChildFile ("Sub/Deep.vnpreset"));
    EXPECT_EQ (menu.getPresetFile (14), factory.getChildFile ("Legacy/y.vnpreset"));
    // Id 15 would be entry 9 and id 5 entry -1; both lie outside the list and give an empty File.
    EXPECT_EQ (menu.getPresetFile (15), juce::File());
    EXPECT_EQ (menu.getPresetFile (5), juce::File());

    // A current preset outside every bank ticks nothing.
    manager.currentPresetPath.set (touch (root / "Loose.vnpreset").getFullPathName());
    for (const auto& line : build())
        EXPECT_EQ (line.find (" v"), std::string::npos) << line;
}

TEST_F (PresetsMenuTest, FileItemsDependOnTheCurrentPresetTheInitPresetAndTheManual)
{
    const auto userPreset = touch (user.getChildFile ("Mine.vnpreset"));
    const auto factoryPreset = touch (factory.getChildFile ("Theirs.vnpreset"));

    // The dirty flag plays no part: a clean user preset can be saved over.
    manager.currentPresetPath.set (userPreset.getFullPathName());
    EXPECT_EQ (build(),
               (Lines { "1 Save", "2 Save as...", "-", "# User Presets", "6 Mine v", "# Vornak Presets", "7 Theirs" }));

    // A current preset in the factory bank cannot be saved over, and with no current preset there
    // is nothing to save over, so Save is disabled in both cases.
    manager.currentPresetPath.set (factoryPreset.getFullPathName());
    EXPECT_EQ (build()[0], "1 Save (off)");

    manager.currentPresetPath.set ({});
    EXPECT_EQ (build()[0], "1 Save (off)");

    // The manual comes with a processor that has one.
    touch (factory.getChildFile ("Init.vnpreset"));
    const auto withManual = build (false, processor.get());
    ASSERT_GE (withManual.size(), 7u);
    // Only the first seven lines are compared, the part above the bank sections; Manual takes id 4
    // between Init and the banks.
    EXPECT_EQ (Lines (withManual.begin(), withManual.begin() + 7),
               (Lines { "1 Save (off)", "2 Save as...", "-", "3 Init", "-", "4 Manual", "-" }));
}

TEST_F (PresetsMenuTest, HiddenFileItemsLeaveOnlyTheBankSections)
{
    // The banks are still empty, so nothing is left once the file items are hidden. Ids for
    // presets start at 6 even then, so hiding items does not shift them.
    EXPECT_TRUE (build (true).empty());
    EXPECT_TRUE (menu.presetPaths.isEmpty());
    EXPECT_EQ (menu.firstPresetItemId, 6);

    touch (designer.getChildFile ("D.vnpreset"));
    touch (factory.getChildFile ("Init.vnpreset"));
    // The scan counts the Init preset, the listing leaves it to its own item: its bank keeps
    // an empty section.
    EXPECT_EQ (build (true), (Lines { "# Vornak Presets", "# Designer Presets", "6 D" }));
}

TEST_F (PresetsMenuTest, LinksAreFollowedWithoutGoingRoundInCircles)
{
    const auto outside = root / "Outside";
    touch (outside.getChildFile ("Far.vnpreset"));
    // This link must be made before the next one: link() creates the parent folder, so the other
    // order would put a plain folder at Linked.
    link (outside, user.getChildFile ("Linked"));
    // Linked is itself a link, so Back really ends up inside Outside, and the circle runs from
    // user through Outside to user again.
    link (user, user.getChildFile ("Linked/Back")); // user/Linked/Back leads to user again
    link (user, user.getChildFile ("Loop"));

    // A link to a preset under a name without the extension makes its folder count but is
    // not listed itself.
    const auto aliasFolder = factory.getChildFile ("Aliased");
    link (outside.getChildFile ("Far.vnpreset"), aliasFolder.getChildFile ("shortcut"));

    // Far appears once, and neither Back nor Loop gets an entry, as both lead back to a folder
    // already being listed.
    EXPECT_EQ (build (true),
               (Lines { "# User Presets", "> Linked", "  6 Far", "# Vornak Presets", "> Aliased (off)" }));
}

TEST_F (PresetsMenuTest, NamesThatAreNoUtf8AreLeftOut)
{
    // JUCE's directory listing read such names past their end, or wrote its copy of them past
    // the copy's end; no juce::File could name them anyway.
    const std::string bank = user.getFullPathName().toStdString();
    const auto create = [&] (const std::string& name, bool folder) {
        const auto path = bank + "/" + name;
        // Both branches give 0 on success. If creat fails it returns -1, and closing that fails
        // too, so one comparison covers either call.
        ASSERT_EQ (folder ? ::mkdir (path.c_str(), 0755) : ::close (::creat (path.c_str(), 0644)), 0) << name;
    };

    // These names have to be deleted by their raw bytes. As a local object it is destroyed before
    // the fixture's members, so the entries are gone when the temporary folder is cleaned up.
    struct RemovedByItsBytes
    {
        ~RemovedByItsBytes()
        {
            // The overload that takes an error code reports failure without throwing, which
            // matters inside a destructor.
            std::error_code error;
            std::filesystem::remove_all (folder, error);
        }
        std::filesystem::path folder;
    } removed { bank };

    create ("Cut \xc3.vnpreset", false); // ends inside a character
    create ("Zero \xe0 lead byte of a longer name.vnpreset", false); // a lead byte that decodes to zero
    // These two bytes are a longer spelling of character zero, which UTF-8 does not allow.
    create ("Overlong \xc0\x80 zero of a longer name.vnpreset", false);
    create ("Folder \xe0 of a longer name", true);
    // The file's own name is fine, but it can be reached only through a folder whose name is not,
    // so it is left out with that folder.
    create ("Folder \xe0 of a longer name/Inside.vnpreset", false);
    touch (user.getChildFile (juce::String::fromUTF8 ("Caf\xc3\xa9.vnpreset"))); // well-formed: listed as ever
    touch (user.getChildFile ("Sub/Deep.vnpreset"));

    EXPECT_EQ (build (true), (Lines { "# User Presets", "6 Caf\xc3\xa9", "> Sub", "  7 Deep" }));
}

TEST (PresetFolderScan, FolderHasMatchingFiles)
{
    const ScopedTempFolder root;
    const auto touch = [] (const juce::File& file) {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
    };

    // The preset lies three folders down and has its extension in capitals; neither may hide it
    // from the search.
    touch (root / "deep/a/b/c/P.VNPRESET");
    touch (root / "hidden/.secret.vnpreset");
    touch (root / "only-hidden-file/.dotfile");
    touch (root / "other/readme.txt");
    (root / "named.vnpreset/inner").createDirectory(); // a folder with the extension in its name
    (root / "empty/sub").createDirectory();
    (root / "self").createDirectory();
    // The link leads back to its own folder, so the search must notice the circle and still answer
    // false.
    ASSERT_TRUE ((root / "self").createSymbolicLink (root / "self/again", true));

    struct Case
    {
        const char* folder;
        const char* wildcard;
        bool expected;
    };

    // Hidden files count as matches, but folders do not, whatever their name. A path that is
    // missing or is a plain file gives false even for "*".
    for (const auto& c : { Case { "deep", "*.vnpreset", true }, Case { "hidden", "*.vnpreset", true },
                           Case { "other", "*.vnpreset", false }, Case { "named.vnpreset", "*.vnpreset", false },
                           Case { "", "*.vnpreset", true }, // the folder itself holds one named so
                           Case { "self", "*.vnpreset", false }, Case { "missing", "*.vnpreset", false },
                           Case { "other/readme.txt", "*", false }, Case { "only-hidden-file", "*", true },
                           Case { "empty", "*", false }, Case { "self", "*", false }, Case { "deep", "*", true } })
    {
        // An empty name stands for the temporary root itself.
        const auto folder = juce::String (c.folder).isEmpty() ? root.get() : root / c.folder;
        EXPECT_EQ (folderHasMatchingFiles (folder, c.wildcard), c.expected) << c.folder << " " << c.wildcard;
    }
}

TEST (PresetFolderScan, OnlyTheLegacyFolderOfTheRootGoesLast)
{
    const ScopedTempFolder root;
    for (const auto* name : { "Legacy", "Sub/Legacy" })
        (root / name).createDirectory();
    (root / "legacy.vnpreset").replaceWithText ("x");

    using vn::pluginCore::comparePresetEntries;
    using vn::pluginCore::isLegacyFolder;

    // The rule needs an existing folder directly below the root: the next three cases fail by
    // lying deeper, by being a file, and by not existing.
    EXPECT_TRUE (isLegacyFolder (root.get(), root / "Legacy"));
    EXPECT_FALSE (isLegacyFolder (root.get(), root / "Sub/Legacy"));
    EXPECT_FALSE (isLegacyFolder (root.get(), root / "legacy.vnpreset"));
    EXPECT_FALSE (isLegacyFolder (root.get(), root / "Missing/Legacy"));

    // A positive result puts the first entry after the second. By name alone Legacy would come
    // before Zzz, so the special rule decides here, and swapping the two must turn the sign round.
    EXPECT_GT (comparePresetEntries (root.get(), root / "Legacy", root / "Zzz"), 0);
    EXPECT_LT (comparePresetEntries (root.get(), root / "Zzz", root / "Legacy"), 0);
    // The digits are compared as numbers, so 9 comes before 10 although the character 1 sorts
    // before 9.
    EXPECT_LT (comparePresetEntries (root.get(), root / "Item 9", root / "item 10"), 0);
    // Inside Sub the name has no special standing, so plain order applies and Legacy comes before
    // Zzz.
    EXPECT_LT (comparePresetEntries (root.get(), root / "Sub/Legacy", root / "Sub/Zzz"), 0);
}

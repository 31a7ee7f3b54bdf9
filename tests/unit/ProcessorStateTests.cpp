/*
 * Pins down what the processor writes into its saved state and what it does with a state handed
 * back, from its own output to damaged, foreign or hand-edited XML. The usual path is to set
 * fields on a processor, take XML from createStateXml, change attributes or children, and feed it
 * back through restoreStateFromXml or, packed as a blob, through restoreState. The flag given to
 * createStateXml decides whether editor size, locks, settings and last preset are written besides
 * the parameters and data. Tests on the fixture share its processor, which is built after the
 * settings guard, and its list of preset files to delete.
 */
#include "ProcessorTestSupport.h"

#include "presets/PresetLocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vn::test;
using vn::Zorch2::PluginAudioProcessor;

namespace
{

// Keeps the order in which the attributes were written, so comparing the result with a literal
// list pins the order as well as the set of names.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));
    return names;
}

// Looks at direct children only and lists a repeated tag twice, so a stray second element fails a
// comparison too.
juce::StringArray childNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (auto* child : xml.getChildIterator())
        names.add (child->getTagName());
    return names;
}

// The pointer leads into the given tree, so setting an attribute through it edits that state in
// place. It is null without a PARAMS element or a matching id, and the tests use it unchecked, so
// they must ask for ids the processor has.
juce::XmlElement* paramElement (juce::XmlElement& state, const juce::String& id)
{
    if (auto* params = state.getChildByName ("PARAMS"))
        return params->getChildByAttribute ("id", id);
    return nullptr;
}

// Packs edited XML with JUCE's own framing, which lets a test send it in by the route a host's
// saved state takes.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

class ProcessorState : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so the files go while the processor still
    // exists. Deleting one that was never written does no harm, which matters because several
    // tests register a path without creating the file.
    ~ProcessorState() override
    {
        for (const auto& file : createdFiles)
            file.deleteFile();
    }

    // Only builds the path inside the user bank and notes it for deletion. Writing the file is
    // left to the caller, and tests that need just a name skip it.
    juce::File userPreset (const juce::String& relativePath)
    {
        auto file = processor->presetsManager.userFolder.getChildFile (relativePath);
        createdFiles.add (file);
        return file;
    }

    // Must stay declared before the processor: members are built in this order and destroyed in
    // reverse, so the settings guard is in place for the processor's whole life.
    ScopedCleanSettings settings;
    std::unique_ptr<PluginAudioProcessor> processor = makeProcessor();
    juce::Array<juce::File> createdFiles;
};

} // namespace

TEST_F (ProcessorState, SaveRestoreSaveGivesTheSameState)
{
    setPlain (*processor, "drive", 42.0f);
    setPlain (*processor, "filterFreq", 1234.0f);
    setPlain (*processor, "filterType", 3.0f);
    setPlain (*processor, "compEnabled", 1.0f);

    const auto preset = userPreset ("Bass/Fat Bass.vnpreset");
    writePreset (*processor, preset);
    // Loading makes this the current preset with drive at 42. The change to 43 must come
    // afterwards, so that the saved state carries both a preset path and a raised dirty flag.
    processor->presetsManager.loadPresetFile (preset, nullptr);
    setPlain (*processor, "drive", 43.0f); // dirty

    processor->lockedParams.addArray ({ "dry", "wet" });
    processor->savedEditorWidth = 1200;
    processor->savedEditorHeight = 480;
    processor->uiView.selectedLfoTab = 1;
    processor->dataTree.setProperty ("note", "kept", nullptr);

    const auto saved = saveState (*processor);

    auto restored = makeProcessor();
    restoreState (*restored, saved);

    // The text comparison shows what differs when it fails. The comparison of the blobs after it
    // is exact but could report no more than false.
    EXPECT_EQ (textOf (saveState (*restored)), textOf (saved));
    EXPECT_TRUE (saveState (*restored) == saved);
    EXPECT_EQ (restored->presetsManager.getCurrentPresetFile(), preset);
    EXPECT_TRUE (restored->presetsManager.isDirty());
    EXPECT_EQ ((int) restored->uiView.selectedLfoTab.get(), 1);
}

TEST_F (ProcessorState, StateWithEditorStateHasTheStoredLayout)
{
    processor->savedEditorWidth = 1200;
    processor->savedEditorHeight = 480;
    processor->lockedParams.addArray ({ "dry", "wet" });
    // The path is set directly instead of by loading, so no such file is needed. What counts is
    // that it lies below factoryFolder: it is then stored as root FACTORY plus the remainder
    // Legacy/Old.vnpreset.
    processor->presetsManager.currentPresetPath.set (
        processor->presetsManager.factoryFolder.getChildFile ("Legacy/Old.vnpreset").getFullPathName());
    processor->presetsManager.setDirty (true);

    const auto xml = processor->createStateXml (true);

    EXPECT_EQ (xml->getTagName(), "Zorch2");
    EXPECT_EQ (attributeNames (*xml),
               juce::StringArray ({ "version", "pluginEditorWidth", "pluginEditorHeight", "lockedParams" }));
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.1");
    EXPECT_EQ (xml->getStringAttribute ("pluginEditorWidth"), "1200");
    EXPECT_EQ (xml->getStringAttribute ("pluginEditorHeight"), "480");
    EXPECT_EQ (xml->getStringAttribute ("lockedParams"), "dry;wet");
    EXPECT_EQ (childNames (*xml), juce::StringArray ({ "PARAMS", "Settings", "lastPreset" }));

    const auto* params = xml->getChildByName ("PARAMS");
    EXPECT_EQ (params->getNumChildElements(), processor->getParameters().size());
    for (auto* param : params->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_EQ (attributeNames (*param), juce::StringArray ({ "id", "value" }));
        // Values are stored in the parameter's own units, such as 1234 for filterFreq, not
        // normalised to 0..1. They pass through text, hence the comparison with a float tolerance.
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"),
                         getPlain (*processor, param->getStringAttribute ("id")));
    }

    const auto* view = xml->getChildByName ("Settings")->getChildByName ("UIVIEW");
    // Has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE (view, nullptr);
    // A tab nobody touched is still written out as 0 instead of being left out as a default.
    EXPECT_EQ (view->getStringAttribute ("SELECTED_LFO_TAB"), "0");

    const auto* lastPreset = xml->getChildByName ("lastPreset");
    EXPECT_EQ (attributeNames (*lastPreset), juce::StringArray ({ "root", "path", "dirty" }));
    EXPECT_EQ (lastPreset->getStringAttribute ("root"), "FACTORY");
    EXPECT_EQ (lastPreset->getStringAttribute ("path"), "Legacy/Old.vnpreset");
    EXPECT_EQ (lastPreset->getStringAttribute ("dirty"), "1");
}

TEST_F (ProcessorState, StateWithoutEditorStateHoldsOnlyVersionParametersAndData)
{
    // Size, lock and preset path are given values here so that their absence below comes from the
    // flag and not from there being nothing to save.
    processor->savedEditorWidth = 1200;
    processor->lockedParams.add ("dry");
    processor->presetsManager.currentPresetPath.set (userPreset ("x.vnpreset").getFullPathName());

    auto xml = processor->createStateXml (false);
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "version" }));
    EXPECT_EQ (childNames (*xml), juce::StringArray ({ "PARAMS" }));

    // An empty data tree leaves no element behind; one property is enough to make Data appear, as
    // the last child in both forms.
    processor->dataTree.setProperty ("note", "x", nullptr);
    EXPECT_EQ (childNames (*processor->createStateXml (false)), juce::StringArray ({ "PARAMS", "Data" }));
    EXPECT_EQ (childNames (*processor->createStateXml (true)),
               juce::StringArray ({ "PARAMS", "Settings", "lastPreset", "Data" }));
}

TEST_F (ProcessorState, FreshStateHasNoSizeAndAnEmptyLockList)
{
    const auto xml = processor->createStateXml (true);
    // The two kinds of nothing differ: a size that was never set has no attribute at all, while an
    // empty lock list is written as an empty string.
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "version", "lockedParams" }));
    EXPECT_EQ (xml->getStringAttribute ("lockedParams"), "");
    EXPECT_EQ (xml->getChildByName ("lastPreset"), nullptr);
}

TEST_F (ProcessorState, HostBlobIsBinaryXmlOnOneLine)
{
    const auto block = saveState (*processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();

    // The 9 bytes around the text are a 4-byte marker, a 4-byte little-endian length and a closing
    // zero, so a blob of 1009 bytes announces 1000. The check comes first because size is unsigned
    // and size - 9 would wrap round for a shorter block.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The plain toString would break the text into lines, so the expected text needs the
    // single-line format to match.
    EXPECT_EQ (text, processor->createStateXml (true)->toString (juce::XmlElement::TextFormat().singleLine()));
}

TEST_F (ProcessorState, EditorSizeIsReadAsCDoes)
{
    struct Case
    {
        const char* width;
        int expected;
    };

    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 800px" gives 800 and "abc" gives 0. A missing attribute is a different case and gives -1.
    for (const auto& c : { Case { nullptr, -1 }, Case { "abc", 0 }, Case { " 800px", 800 }, Case { "0", 0 } })
    {
        auto xml = processor->createStateXml (true);
        xml->removeAttribute ("pluginEditorWidth");
        if (c.width != nullptr)
            xml->setAttribute ("pluginEditorWidth", c.width);

        // None of the cases expects 555, so a restore that left the width alone would fail in
        // every round.
        processor->savedEditorWidth = 555;
        processor->restoreStateFromXml (*xml, true);
        EXPECT_EQ (processor->savedEditorWidth, c.expected) << (c.width == nullptr ? "absent" : c.width);
    }
}

TEST_F (ProcessorState, NonFiniteValuesFromOutsideAreIgnored)
{
    setPlain (*processor, "drive", 30.0f);
    setPlain (*processor, "filterFreq", 500.0f);

    // The parameters are not set again between rounds, so each spelling has to leave 30 and 500
    // standing for the next one.
    for (const auto* text : { "nan", "inf", "-inf", "NaN" })
    {
        auto xml = processor->createStateXml (true);
        paramElement (*xml, "drive")->setAttribute ("value", text);
        paramElement (*xml, "filterFreq")->setAttribute ("value", text);

        // Host state, preset body and clipboard text all come through these two paths.
        restoreState (*processor, blobOf (*xml));
        processor->restoreStateFromXml (*juce::parseXML (xml->toString()), false);

        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 30.0f) << text;
        EXPECT_FLOAT_EQ (getPlain (*processor, "filterFreq"), 500.0f) << text;
        // Looks at the normalised value as well, the form in which a host reads the parameter.
        EXPECT_TRUE (std::isfinite (parameter (*processor, "drive").getValue()));
    }
}

TEST_F (ProcessorState, ValuesThatAreNoNumberReadAsZeroAndOutOfRangeOnesAreClamped)
{
    setPlain (*processor, "drive", 30.0f);
    setPlain (*processor, "filterFreq", 500.0f);

    auto xml = processor->createStateXml (false);
    // Unlike "nan", which leaves the parameter as it was, text without a number counts as 0 and
    // replaces the 30. The 99999 is a valid number and is pulled down to the top of the range,
    // 20000.
    paramElement (*xml, "drive")->setAttribute ("value", "loud");
    paramElement (*xml, "filterFreq")->setAttribute ("value", "99999");
    processor->restoreStateFromXml (*xml, false);

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 0.0f);
    EXPECT_FLOAT_EQ (getPlain (*processor, "filterFreq"), 20000.0f);
}

TEST_F (ProcessorState, FirstOfTwoParamsWithTheSameIdWinsAndTagCaseDoesNotMatter)
{
    auto xml = processor->createStateXml (false);
    xml->setTagName ("ZORCH2");
    paramElement (*xml, "drive")->setAttribute ("value", 11.0);
    // Appended at the end, so it comes second in document order: 11 is found first and the 77 has
    // no effect.
    auto* duplicate = xml->getChildByName ("PARAMS")->createNewChildElement ("PARAM");
    duplicate->setAttribute ("id", "drive");
    duplicate->setAttribute ("value", 77.0);

    processor->restoreStateFromXml (*xml, false);
    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 11.0f);
}

TEST_F (ProcessorState, StateOfAnotherPluginIsIgnoredAsAWhole)
{
    setPlain (*processor, "drive", 25.0f);
    processor->lockedParams.add ("wet");
    const auto currentPath = userPreset ("Current.vnpreset").getFullPathName();
    processor->presetsManager.currentPresetPath.set (currentPath);
    processor->savedEditorWidth = 900;
    processor->aIsActive = false;
    processor->presetsManager.setDirty (false);

    // Whatever a restore could take over is given a value other than the processor's own, so a
    // part that slipped through despite the wrong root tag would show below.
    auto xml = processor->createStateXml (true);
    xml->setTagName ("OtherPlugin");
    paramElement (*xml, "drive")->setAttribute ("value", 99.0);
    xml->setAttribute ("lockedParams", "drive;dry");
    xml->setAttribute ("pluginEditorWidth", 300);
    auto* lastPreset = xml->createNewChildElement ("lastPreset");
    lastPreset->setAttribute ("root", "USER");
    lastPreset->setAttribute ("path", "Other.vnpreset");
    lastPreset->setAttribute ("dirty", "1");

    // Created after the set-up, so the events that setting the path and the flag may cause are not
    // recorded and an empty list speaks for the restore alone.
    RecordingPresetsListener listener (processor->presetsManager);
    restoreState (*processor, blobOf (*xml));

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 25.0f);
    EXPECT_EQ (processor->lockedParams, juce::StringArray ({ "wet" }));
    EXPECT_EQ (processor->presetsManager.currentPresetPath.get(), currentPath);
    EXPECT_FALSE (processor->presetsManager.isDirty());
    EXPECT_EQ (processor->savedEditorWidth, 900);
    EXPECT_TRUE (listener.events.empty());
    EXPECT_TRUE (processor->aIsActive); // the slots are reset in every case
}

TEST_F (ProcessorState, UnreadableBlobKeepsTheStateAndResetsTheSlots)
{
    setPlain (*processor, "drive", 25.0f);
    processor->lockedParams.add ("wet");
    processor->aIsActive = false;
    processor->slotA.reset();

    // The marker is right and the length of 5 covers "<not" and its terminating zero, so the blob
    // passes as framed data and is refused only when the XML is parsed.
    const char garbage[] = "VC2!\x05\x00\x00\x00<not";
    processor->setStateInformation (garbage, (int) sizeof (garbage));
    processor->setStateInformation (nullptr, 0);

    EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 25.0f);
    EXPECT_EQ (processor->lockedParams, juce::StringArray ({ "wet" }));
    EXPECT_TRUE (processor->aIsActive);
    EXPECT_TRUE (processor->slotA == processor->slotB);
    // Both slots are refilled from the current state in its form without editor state, so
    // switching slots after a failed restore has something valid to go to.
    EXPECT_EQ (textOf (processor->slotA), processor->createStateXml (false)->toString());
}

TEST_F (ProcessorState, DirtyAttributeIsTrueOnlyForItsFirstCharacter)
{
    struct Case
    {
        const char* text;
        bool dirty;
    };

    const auto path = userPreset ("Any.vnpreset");

    // Leading blanks are skipped and one character decides: "true" counts through its t and " y"
    // through its y, whereas "2" is false although it is not zero.
    for (const auto& c :
         { Case { "1", true }, Case { "t", true }, Case { "Y", true }, Case { " y", true }, Case { "true", true },
           Case { "0", false }, Case { "", false }, Case { "no", false }, Case { "2", false } })
    {
        // Starts from the opposite value, so each case must really change the flag to pass.
        processor->presetsManager.setDirty (! c.dirty);

        auto xml = processor->createStateXml (true);
        // From the second round on a current preset is set and createStateXml writes this element
        // itself. Removing it leaves the one built here as the only candidate.
        xml->deleteAllChildElementsWithTagName ("lastPreset");
        auto* lastPreset = xml->createNewChildElement ("lastPreset");
        lastPreset->setAttribute ("root", "USER");
        lastPreset->setAttribute ("path", "Any.vnpreset");
        lastPreset->setAttribute ("dirty", c.text);

        restoreState (*processor, blobOf (*xml));
        EXPECT_EQ (processor->presetsManager.isDirty(), c.dirty) << '"' << c.text << '"';
        EXPECT_EQ (processor->presetsManager.getCurrentPresetFile(), path);
    }
}

TEST_F (ProcessorState, BlobWithoutLastPresetKeepsTheCurrentPresetAndDirtyFlag)
{
    const auto path = userPreset ("Default.vnpreset").getFullPathName();
    processor->presetsManager.currentPresetPath.set (path);
    processor->presetsManager.setDirty (true);

    // A new processor has no current preset, so its blob holds no lastPreset element. That absence
    // means "leave it", not "clear it".
    auto other = makeProcessor();
    restoreState (*processor, saveState (*other));

    EXPECT_EQ (processor->presetsManager.currentPresetPath.get(), path);
    EXPECT_TRUE (processor->presetsManager.isDirty());
}

TEST_F (ProcessorState, PresetReferencesOutsideTheirBankNameNoFile)
{
    struct Case
    {
        const char* root;
        juce::String path;
        bool namesFile;
    };

    const auto outside = getTestHome().getChildFile ("elsewhere/x.vnpreset").getFullPathName();
    const auto kept = userPreset ("Kept.vnpreset").getFullPathName();

    // What counts is where the path ends up, not whether it contains "..": "sub/../x.vnpreset"
    // goes down one and up one and stays in the bank, "a/../../x.vnpreset" goes up once more and
    // leaves it. The root must match in case too, so "user" names no bank.
    for (const auto& c :
         { Case { "USER", "Bass/x.vnpreset", true }, Case { "USER", "sub/../x.vnpreset", true },
           Case { "USER", outside, false }, Case { "USER", "~/x.vnpreset", true }, // "~": a folder in the bank
           Case { "USER", "../x.vnpreset", false }, Case { "USER", "a/../../x.vnpreset", false },
           Case { "USER", "", false }, Case { "user", "x.vnpreset", false }, Case { nullptr, "x.vnpreset", false } })
    {
        // Reset in every round, so a refused reference is recognised by this path still being
        // there.
        processor->presetsManager.currentPresetPath.set (kept);

        auto xml = processor->createStateXml (true);
        xml->deleteAllChildElementsWithTagName ("lastPreset");
        auto* lastPreset = xml->createNewChildElement ("lastPreset");
        if (c.root != nullptr)
            lastPreset->setAttribute ("root", c.root);
        lastPreset->setAttribute ("path", c.path);
        restoreState (*processor, blobOf (*xml));

        // The string is joined by hand because getChildFile takes a path starting with "~" as
        // absolute on macOS and Linux, which would lose the folder of that name inside the bank.
        const auto expected =
            c.namesFile
                ? juce::File (processor->presetsManager.userFolder.getFullPathName() + "/" + c.path).getFullPathName()
                : kept;
        EXPECT_EQ (processor->presetsManager.currentPresetPath.get(), expected) << c.path;
    }
}

TEST_F (ProcessorState, LockedListIsReplacedAfterTheStateWasApplied)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };

    // A missing and an empty attribute both clear the list. The text is split at each semicolon
    // and empty parts are kept, so "drive;dry;" gives three entries, the last one empty.
    for (const auto& c : { Case { nullptr, {} }, Case { "", {} }, Case { "drive", { "drive" } },
                           Case { "drive;dry;", { "drive", "dry", "" } } })
    {
        setPlain (*processor, "drive", 10.0f);
        processor->lockedParams = { "drive" };

        auto xml = processor->createStateXml (true);
        paramElement (*xml, "drive")->setAttribute ("value", 60.0);
        xml->removeAttribute ("lockedParams");
        if (c.text != nullptr)
            xml->setAttribute ("lockedParams", c.text);

        restoreState (*processor, blobOf (*xml));

        // The state was applied with the locks in force before the call.
        EXPECT_FLOAT_EQ (getPlain (*processor, "drive"), 10.0f);
        EXPECT_EQ (processor->lockedParams, c.expected);
    }
}

TEST_F (ProcessorState, DataTreeIsMergedInPlace)
{
    auto& data = processor->dataTree;
    data.setProperty ("a", 1, nullptr);
    data.setProperty ("b", 2, nullptr);
    juce::ValueTree keep ("Keep");
    keep.setProperty ("x", 1, nullptr);
    data.appendChild (keep, nullptr);
    data.appendChild (juce::ValueTree ("Gone"), nullptr);
    // The loaded tree has a single Keep, which is matched with the first one here. This second one
    // finds no partner and is removed like Gone, which leaves Keep and New.
    data.appendChild (juce::ValueTree ("Keep"), nullptr);

    juce::ValueTree loaded ("Data");
    loaded.setProperty ("b", 3, nullptr);
    juce::ValueTree loadedKeep ("Keep");
    loadedKeep.setProperty ("x", 5, nullptr);
    loaded.appendChild (loadedKeep, nullptr);
    loaded.appendChild (juce::ValueTree ("New"), nullptr);

    auto xml = processor->createStateXml (false);
    xml->deleteAllChildElementsWithTagName ("Data");
    // addChildElement takes ownership of the raw pointer, so the unique_ptr has to give it up.
    xml->addChildElement (loaded.createXml().release());
    processor->restoreStateFromXml (*xml, false);

    EXPECT_FALSE (data.hasProperty ("a"));
    EXPECT_EQ ((int) data.getProperty ("b"), 3);
    EXPECT_EQ (data.getNumChildren(), 2);
    // ValueTree's equality asks whether both handles refer to the same shared node, not whether
    // the contents match. A copy with equal values would fail here, and code holding on to the old
    // node would miss later changes.
    EXPECT_EQ (data.getChild (0), keep); // the same object, merged
    EXPECT_EQ ((int) keep.getProperty ("x"), 5);
    EXPECT_TRUE (data.getChild (1).hasType ("New"));
}

TEST_F (ProcessorState, ViewStateIsSavedWithTheHostStateOnly)
{
    processor->uiView.selectedLfoTab = 1;

    auto restored = makeProcessor();
    EXPECT_EQ ((int) restored->uiView.selectedLfoTab.get(), 0);
    restoreState (*restored, saveState (*processor));
    EXPECT_EQ ((int) restored->uiView.selectedLfoTab.get(), 1);

    // Presets and A/B never carry it.
    const auto preset = userPreset ("View.vnpreset");
    writePreset (*processor, preset);
    restored->presetsManager.loadPresetFile (preset, nullptr);
    // Going to the other slot and back applies a stored slot state each time, and neither may
    // touch the tab.
    restored->switchToSlot (false);
    restored->switchToSlot (true);
    EXPECT_EQ ((int) restored->uiView.selectedLfoTab.get(), 1);
}

TEST_F (ProcessorState, ViewStateWithoutTheTabPropertyShowsTheFirstTab)
{
    processor->uiView.selectedLfoTab = 1;

    auto xml = processor->createStateXml (true);
    xml->getChildByName ("Settings")->getChildByName ("UIVIEW")->removeAttribute ("SELECTED_LFO_TAB");
    restoreState (*processor, blobOf (*xml));

    // A missing property falls back to the first tab and does not keep the 1 from before the
    // restore.
    EXPECT_EQ ((int) processor->uiView.selectedLfoTab.get(), 0);
    EXPECT_EQ (processor->uiView.state.getParent(), processor->settingsTree);
}

TEST_F (ProcessorState, ViewStateStaysAttachedAfterARestoreWithoutIt)
{
    processor->uiView.selectedLfoTab = 1;

    auto xml = processor->createStateXml (true);
    xml->getChildByName ("Settings")->deleteAllChildElements();
    restoreState (*processor, blobOf (*xml));

    EXPECT_EQ (processor->uiView.state.getParent(), processor->settingsTree);
    // Exactly one child shows that the view was neither dropped with the empty Settings element
    // nor added a second time.
    EXPECT_EQ (processor->settingsTree.getNumChildren(), 1);

    // Writing 0 first makes the 1 a real change whatever the restore left behind. If uiView were
    // bound to a detached tree, that change would not reach the saved XML.
    processor->uiView.selectedLfoTab = 0;
    processor->uiView.selectedLfoTab = 1;
    const auto saved = processor->createStateXml (true);
    const auto* view = saved->getChildByName ("Settings")->getChildByName ("UIVIEW");
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getStringAttribute ("SELECTED_LFO_TAB"), "1");
}

TEST (UIView, ANewViewSelectsTheFirstTab)
{
    juce::ValueTree tree ("UIVIEW");
    tree.setProperty ("SELECTED_LFO_TAB", 1, nullptr);

    // Building the view writes 0 over the stored 1. A saved tab therefore survives only if the
    // state is loaded after the view has been made.
    const vn::Zorch2::data::UIView view (tree, nullptr);
    EXPECT_EQ ((int) tree.getProperty ("SELECTED_LFO_TAB"), 0);
    EXPECT_EQ ((int) view.selectedLfoTab.get(), 0);
}

// The question that offers to import first-generation presets, answered with real clicks on
// a real display: the setting it stores, the conversion behind its progress window, and
// cancelling that conversion from the window or by closing the editor.

#include "PeerMouseDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor_framework/LookAndFeel.h"
#include "presets/ZorchPresetConverterComponent.h"

#include <gtest/gtest.h>

using namespace vn::test;
using namespace vn::test::gui;
using vn::Zorch2::ZorchPresetConverterComponent;

namespace
{
// Runs the import panel against two temporary folders of the test's own, legacy as the source of
// old presets and user as the destination of the converted ones. The settings come from
// getInstance() and are what each new panel consults too, so a value stored by one panel decides
// whether the next one asks.
class ImportQuestionOnDisplay : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed: the setting is removed while the settings
    // are still held, and JUCE's own default look is back before lookAndFeel goes.
    void TearDown() override
    {
        settings->settings.removeProperty (ZorchPresetConverterComponent::dontImportSettingId, nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Spreads the files over at most four bank folders by i % 4, with i in the name to keep each
    // one unique: i = 11 gives Bank3/Old11.vnpreset with drive 11. The drive value wraps at 100,
    // so file 250 holds 50.
    void writeLegacyPresets (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            (legacy / ("Bank" + juce::String (i % 4))).createDirectory();
            (legacy / ("Bank" + juce::String (i % 4) + "/Old" + juce::String (i) + ".vnpreset"))
                .replaceWithText ("<?xml version=\"1.0\"?>\n<Zorch version=\"1.2.0\"><PARAMS drive=\""
                                  + juce::String (i % 100) + "\"/></Zorch>\n");
        }
    }

    // The panel only borrows the processor and lookAndFeel, so it has to go before the fixture
    // does; as a local of the test body it will.
    std::unique_ptr<ZorchPresetConverterComponent> makePanel()
    {
        auto panel = std::make_unique<ZorchPresetConverterComponent> (*processor, legacy.get(), user.get());
        panel->setLookAndFeel (&lookAndFeel);
        // The bounds expected in TextsLayoutAndWhenItAsks hold for this size only.
        panel->setSize (1557, 490);
        return panel;
    }

    /** Every converted file is whole: it reads as a state of this plug-in. */
    void expectOnlyWholeFiles()
    {
        // Goes through the subfolders and takes files of any name, so a half-written file left
        // under another extension would be caught as well. An empty folder passes.
        for (const auto& entry : juce::RangedDirectoryIterator (user.get(), true, "*", juce::File::findFiles))
        {
            // parseXML gives null for text that is not well formed, which is how a file cut off in
            // the middle shows up.
            const auto xml = juce::parseXML (entry.getFile());
            ASSERT_NE (xml, nullptr) << entry.getFile().getFullPathName();
            EXPECT_EQ (xml->getTagName(), "Zorch2");
        }
    }

    std::shared_ptr<vn::pluginCore::PluginGlobalSettings::InnerData> settings =
        vn::pluginCore::PluginGlobalSettings::getInstance();
    std::unique_ptr<vn::Zorch2::PluginAudioProcessor> processor = makeProcessor();
    vn::pluginCore::LookAndFeel lookAndFeel;
    ScopedTempFolder legacy, user;
};

// Searches depth first below parent, not parent itself, and returns the first button whose text
// matches exactly, case included, or null when there is none.
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

TEST_F (ImportQuestionOnDisplay, TextsLayoutAndWhenItAsks)
{
    writeLegacyPresets (2);
    auto panel = makePanel();

    EXPECT_EQ (panel->questionDialog->getMessageLabel().getText(), "Do you want to import your Zorch 1 presets ?");
    EXPECT_EQ (panel->questionDialog->getFirstButton().getButtonText(), "no");
    EXPECT_EQ (panel->questionDialog->getSecondButton().getButtonText(), "yes");
    EXPECT_EQ (panel->dontAskAgainToggle.getButtonText(), "Don't ask me again.");
    EXPECT_EQ (panel->questionDialog->getBounds(), juce::Rectangle<int> (0, 77, 1557, 331));
    // The toggle starts where the question ends, 77 + 331 = 408, and its own 77 pixels end at 485,
    // five short of the panel's height of 490.
    EXPECT_EQ (panel->dontAskAgainToggle.getBounds(), juce::Rectangle<int> (5, 408, 774, 77));

    // A void setting stands for one never stored. The texts show that the value is read as a whole
    // number: "true" becomes 0 and still asks, though JUCE would read it as true for a bool, while
    // "7" becomes 7 and silences the question.
    const struct
    {
        juce::var setting;
        bool asks;
    } cases[] = { { {}, true }, { 0, true }, { "true", true }, { 1, false }, { 5, false }, { "7", false } };

    for (const auto& c : cases)
    {
        if (c.setting.isVoid())
            settings->settings.removeProperty (ZorchPresetConverterComponent::dontImportSettingId, nullptr);
        else
            settings->settings.setProperty (ZorchPresetConverterComponent::dontImportSettingId, c.setting, nullptr);
        EXPECT_EQ (panel->shouldOfferLegacyImport(), c.asks) << c.setting.toString();
    }

    // The last case left "7" behind, which alone would keep the panel below from asking; with it
    // removed, that answer depends on the folder.
    settings->settings.removeProperty (ZorchPresetConverterComponent::dontImportSettingId, nullptr);
    // The question has been put six times by now, and the list still holds each of the two files
    // once.
    EXPECT_EQ (panel->pendingFiles.size(), 2);

    // Nothing to import: no question.
    legacy.get().deleteRecursively();
    // The folder itself was deleted with its contents, so it is made again before a file goes in.
    legacy.get().createDirectory();
    (legacy / "notes.txt").replaceWithText ("not a preset");
    EXPECT_FALSE (makePanel()->shouldOfferLegacyImport());
}

TEST_F (ImportQuestionOnDisplay, NoStoresTheToggleAndImportsNothing)
{
    writeLegacyPresets (3);

    // The unticked round has to come first: the ticked one stores 1, after which a new panel no
    // longer asks and the assertion at the top of the loop would fail.
    for (const auto tick : { false, true })
    {
        auto panel = makePanel();
        ASSERT_TRUE (panel->shouldOfferLegacyImport());
        TestWindow window (*panel);
        ASSERT_TRUE (window.waitUntilShowing());
        PeerMouseDriver mouse (*panel);

        if (tick)
        {
            mouse.click (mouse.centreOf (panel->dontAskAgainToggle));
            // The tick must have arrived before "no" is clicked, since the answer stores the
            // toggle's state.
            ASSERT_TRUE (pollUntil ([&] { return panel->dontAskAgainToggle.getToggleState(); }, messageLoopDeadline,
                                    serveMessageLoop));
        }

        mouse.click (mouse.centreOf (panel->questionDialog->getFirstButton()));
        ASSERT_TRUE (pollUntil ([&] { return ! panel->isVisible(); }, messageLoopDeadline, serveMessageLoop)) << tick;
        EXPECT_EQ ((int) settings->settings[ZorchPresetConverterComponent::dontImportSettingId], tick ? 1 : 0);
        EXPECT_EQ (panel->converter, nullptr) << "no converter without a yes";
        EXPECT_EQ (makePanel()->shouldOfferLegacyImport(), ! tick);
        panel->setLookAndFeel (nullptr);
    }

    EXPECT_TRUE (user.get().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (ImportQuestionOnDisplay, YesConvertsEverythingBehindTheProgressWindow)
{
    // Twelve files fill each of the four banks with three; the last is Old11 in Bank3, looked for
    // below.
    writeLegacyPresets (12);
    auto panel = makePanel();
    ASSERT_TRUE (panel->shouldOfferLegacyImport());
    TestWindow window (*panel);
    ASSERT_TRUE (window.waitUntilShowing());
    PeerMouseDriver mouse (*panel);

    mouse.click (mouse.centreOf (panel->dontAskAgainToggle));
    mouse.click (mouse.centreOf (panel->questionDialog->getSecondButton()));
    ASSERT_TRUE (pollUntil ([&] { return ! panel->isVisible(); }, messageLoopDeadline, serveMessageLoop));

    EXPECT_EQ (panel->converter->getAlertWindow()->getName(), "Importing your Zorch Presets...");

    // The window closes once the walk has ended.
    ASSERT_TRUE (pollUntil (
        [&] { return ! panel->converter->isThreadRunning() && ! panel->converter->getAlertWindow()->isVisible(); },
        messageLoopDeadline, serveMessageLoop));
    // Safe to compare the folders only now that the thread has stopped; an empty result means that
    // all twelve have a counterpart.
    EXPECT_TRUE (vn::Zorch2::findPendingLegacyPresets (legacy.get(), user.get(), ".vnpreset").isEmpty());
    EXPECT_TRUE ((user / "Bank3/Old11.vnpreset").existsAsFile());
    expectOnlyWholeFiles();
    EXPECT_EQ ((int) settings->settings[ZorchPresetConverterComponent::dontImportSettingId], 1);

    // Every old preset has its counterpart now: no question, even with the setting cleared.
    settings->settings.removeProperty (ZorchPresetConverterComponent::dontImportSettingId, nullptr);
    EXPECT_FALSE (makePanel()->shouldOfferLegacyImport());
    panel->setLookAndFeel (nullptr);
}

// Destroying the panel has to stop the conversion thread and wait for it, because the folders are
// read right after. The large count keeps the walk busy long enough to be interrupted.
TEST_F (ImportQuestionOnDisplay, ClosingTheEditorStopsTheImportAfterTheFileInHand)
{
    constexpr int count = 3000;
    writeLegacyPresets (count);
    auto panel = makePanel();
    ASSERT_TRUE (panel->shouldOfferLegacyImport());

    panel->answer (true);
    ASSERT_TRUE (panel->converter->isThreadRunning());
    panel.reset(); // the editor closes

    expectOnlyWholeFiles();
    const auto pending = vn::Zorch2::findPendingLegacyPresets (legacy.get(), user.get(), ".vnpreset").size();
    EXPECT_GT (pending, 0);
    // A stop before the first file leaves all 3000 pending, which is allowed too.
    EXPECT_LT (pending, count + 1);
}

TEST_F (ImportQuestionOnDisplay, TheProgressWindowsCancelButtonStopsTheImport)
{
    constexpr int count = 3000;
    writeLegacyPresets (count);
    auto panel = makePanel();
    ASSERT_TRUE (panel->shouldOfferLegacyImport());

    panel->answer (true);
    auto* alert = panel->converter->getAlertWindow();
    auto* cancel = findButton (*alert, "Cancel");
    ASSERT_NE (cancel, nullptr);
    // The mouse driver below works on the alert's native window, so that has to exist and show
    // first.
    ASSERT_TRUE (pollUntil ([&] { return alert->isShowing() && alert->getPeer() != nullptr; }, messageLoopDeadline,
                            serveMessageLoop));

    PeerMouseDriver mouse (*alert);
    mouse.click (mouse.centreOf (*cancel));
    ASSERT_TRUE (pollUntil ([&] { return ! panel->converter->isThreadRunning() && ! alert->isVisible(); },
                            messageLoopDeadline, serveMessageLoop));

    expectOnlyWholeFiles();
    const auto pending = vn::Zorch2::findPendingLegacyPresets (legacy.get(), user.get(), ".vnpreset").size();
    EXPECT_GT (pending, 0) << "the walk ended before the cancel arrived";

    // The rest stays pending: the question comes again.
    settings->settings.removeProperty (ZorchPresetConverterComponent::dontImportSettingId, nullptr);
    // With the setting cleared, only the files still unconverted can bring the question back.
    EXPECT_TRUE (makePanel()->shouldOfferLegacyImport());
    panel->setLookAndFeel (nullptr);
}

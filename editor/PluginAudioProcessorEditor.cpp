#include "editor/PluginAudioProcessorEditor.h"

#include "engine/PluginAudioProcessor.h"

#include <BinaryData.h>

namespace vn::Zorch2
{

namespace
{
    std::shared_ptr<PluginAudioProcessorEditor::DefaultPluginLookAndFeel> getSharedProductLookAndFeel()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<PluginAudioProcessorEditor::DefaultPluginLookAndFeel> shared;

        const juce::SpinLock::ScopedLockType sl (lock);
        auto holder = shared.lock();
        if (holder == nullptr)
        {
            holder = std::make_shared<PluginAudioProcessorEditor::DefaultPluginLookAndFeel>();
            shared = holder;
        }
        return holder;
    }
} // namespace

PluginAudioProcessorEditor::DefaultPluginLookAndFeel::DefaultPluginLookAndFeel()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
}

PluginAudioProcessorEditor::DefaultPluginLookAndFeel::~DefaultPluginLookAndFeel()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

std::unique_ptr<juce::Drawable> PluginAudioProcessorEditor::createTitleDrawing()
{
    return juce::Drawable::createFromImageData (BinaryData::title_svg, (size_t) BinaryData::title_svgSize);
}

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p)
    : pluginCore::PluginEditor (p),
      productLookAndFeel (getSharedProductLookAndFeel()),
      productProcessor (p),
      mainComponent (p),
      footer (p),
      header (p, true),
      timedCallback ([this] { footer.tooltipArea.setVisible (getShowTooltips (productProcessor)); }),
      aboutComponent (p),
      themeMenuController (p.theme, [this] { onThemeChanged(); })
{
    setLookAndFeel (&themedLookAndFeel);
    setOpaque (true);

    addAndMakeVisible (mainComponent);
    addAndMakeVisible (footer);
    footer.tooltipArea.setFonts (themedLookAndFeel.textFont, themedLookAndFeel.boldTextFont);
    footer.tooltipArea.setVisible (getShowTooltips (productProcessor));

    addAndMakeVisible (header);

    addChildComponent (aboutComponent);
    aboutComponent.setAlwaysOnTop (true);

    if (auto& hooks = header.burgerMenuHooks)
    {
        hooks->addExtraItems = [this] (juce::PopupMenu& menu, int& nextItemId, pluginCore::PluginProcessor&) {
            // Drawn in this instance's theme, so that a preview recolours the open menu too.
            menu.setLookAndFeel (&themedLookAndFeel);
            themeMenuController.rebuildThemesSubMenu (menu, nextItemId);
        };
        hooks->extraItemChosen = [this] (int itemId, pluginCore::PluginProcessor&) {
            return themeMenuController.itemChosen (itemId);
        };
        hooks->menuClosed = [this] (int result, pluginCore::PluginProcessor&) {
            themeMenuController.menuClosed (result);
        };
    }

    if (auto title = createTitleDrawing())
        header.titleButton.setImages (title.get());
    header.onTitleClicked = [this] { aboutComponent.setVisible (true); };

    // The question owns the converter's progress window, which cannot be made without a
    // display (a headless host or validator): there it is left out.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        presetConverterComponent = std::make_unique<ZorchPresetConverterComponent> (p);
        addChildComponent (*presetConverterComponent);
        if (presetConverterComponent->shouldOfferLegacyImport())
            presetConverterComponent->setVisible (true);
    }

    overwriteOverlay.setAlwaysOnTop (true);
    addChildComponent (overwriteOverlay);
    overwriteOverlay.onAnswered = [this] { showWaitingOverlay(); };

    // The change log's buttons hide it; an overwrite question that came meanwhile shows then.
    for (auto* callback : { &changeLogOverlay.onClose, &changeLogOverlay.onProceed })
        *callback = [this, hide = *callback] {
            if (hide)
                hide();
            showWaitingOverlay();
        };

    productProcessor.presetsManager.overwriteConfirmationHook =
        [this] (const juce::String& presetName, std::function<void()> save) {
        askBeforeOverwriting (presetName, std::move (save));
    };

    timedCallback.start (10000);

    copyThemeIntoLookAndFeel();
    sendLookAndFeelChange();
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    // Nothing below may call back into members that are going: no menu stays open on this
    // editor, no child is reachable any more, and the look-and-feel changes that follow (this
    // editor's own, the shared default's when this is the last editor) find nothing to restyle.
    productProcessor.presetsManager.overwriteConfirmationHook = nullptr;

    // A preview never outlives the editor: the theme of before the menu goes back into the
    // processor's record, and the menu's entries stop before the menu lets go of them.
    themeMenuController.abandonMenu();

    tearingDown = true;
    juce::PopupMenu::dismissAllActiveMenus();
    timedCallback.stop();
    removeAllChildren();
    setLookAndFeel (nullptr);
}

void PluginAudioProcessorEditor::copyThemeIntoLookAndFeel()
{
    const auto& colours = productProcessor.theme.colours;
    themedLookAndFeel.mainColour = juce::Colour (colours.main).withMultipliedSaturation (1.0f);
    themedLookAndFeel.lfoAColour = juce::Colour (colours.lfoA).withMultipliedSaturation (1.0f);
    themedLookAndFeel.lfoBColour = juce::Colour (colours.lfoB).withMultipliedSaturation (1.0f);
    themedLookAndFeel.applyThemeColours();
}

void PluginAudioProcessorEditor::onThemeChanged()
{
    if (tearingDown)
        return;

    copyThemeIntoLookAndFeel();
    sendLookAndFeelChange();
    repaint();
}

void PluginAudioProcessorEditor::askBeforeOverwriting (const juce::String& presetName, std::function<void()> save)
{
    // One question at a time; the presets manager asks again once this one is answered.
    if (overwriteOverlay.isVisible() || waitingOverwriteQuestion.has_value())
        return;

    if (changeLogOverlay.isVisible())
    {
        waitingOverwriteQuestion = WaitingOverwriteQuestion { presetName, std::move (save) };
        return;
    }

    overwriteOverlay.pendingAction = std::move (save);

    const auto message = TRANS ("The preset \"%preset%\" already exists.").replace ("%preset%", presetName) + "\n\n"
                         + TRANS ("Do you want to replace it?");
    overwriteOverlay.messageLabel.setText (message, juce::dontSendNotification);
    overwriteOverlay.setVisible (true);
    overwriteOverlay.toFront (false);
}

void PluginAudioProcessorEditor::changeLogReceived (pluginCore::UpdateChecker& checker, const juce::String& changeLog)
{
    // Shown over the question, the change log would be disabled beneath its always-on-top veil
    // and neither could be answered.
    if (overwriteOverlay.isVisible() && changeLog.isNotEmpty())
    {
        waitingChangeLog = changeLog;
        return;
    }

    pluginCore::PluginEditor::changeLogReceived (checker, changeLog);
}

void PluginAudioProcessorEditor::showWaitingOverlay()
{
    if (tearingDown || overwriteOverlay.isVisible() || changeLogOverlay.isVisible())
        return;

    if (auto question = std::exchange (waitingOverwriteQuestion, std::nullopt))
    {
        askBeforeOverwriting (question->presetName, std::move (question->save));
        return;
    }

    if (auto changeLog = std::exchange (waitingChangeLog, std::nullopt);
        changeLog.has_value() && updateChecker != nullptr)
        pluginCore::PluginEditor::changeLogReceived (*updateChecker, *changeLog);
}

void PluginAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff171616)); }

void PluginAudioProcessorEditor::resized()
{
    const auto W = getWidth(), H = getHeight();

    if (presetConverterComponent != nullptr)
        presetConverterComponent->setBounds ((int) (0.25f * (float) W), (int) (0.3f * (float) H),
                                             (int) (0.5f * (float) W), (int) (0.4f * (float) H));
    aboutComponent.setBounds (0, 0, W, H);
    overwriteOverlay.setBounds (0, 0, W, H);
    if (overwriteOverlay.isVisible())
        overwriteOverlay.toFront (false);

    const auto headerHeight = juce::jmin (H, (int) (0.15f * (float) H));
    const auto rest = H - headerHeight;
    header.setBounds (0, 0, W, headerHeight);

    const auto footerHeight = juce::jmin (rest, (int) (0.08f * (float) H));
    const auto mainHeight = rest - footerHeight;
    footer.setBounds (0, headerHeight + mainHeight, W, footerHeight);
    mainComponent.setBounds (0, headerHeight, W, mainHeight);
}

void PluginAudioProcessorEditor::colourChanged()
{
    if (tearingDown)
        return;

    copyThemeIntoLookAndFeel();
    header.setColour (juce::PopupMenu::highlightedTextColourId, themedLookAndFeel.mainColour);
}

std::pair<juce::Point<int>, juce::Point<int>> PluginAudioProcessorEditor::getResizeLimits() const
{
    return { { 200, 200 }, { 10000, 10000 } };
}

} // namespace vn::Zorch2

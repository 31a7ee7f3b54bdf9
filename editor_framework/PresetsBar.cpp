/*
 * Shows the current preset's name between two arrows and offers two menus, one for presets and one
 * for clipboard, default and reveal actions. createPresetsMenu() fills the menu, the list of
 * preset paths and the first preset's item ID together; the arrows step through that list and the
 * menu result indexes it. Loading goes through the presets manager, whose callbacks only schedule
 * an update, and that update refreshes the name. The manager is used without a null check
 * throughout, so it has to outlive the bar.
 */
#include "PresetsBar.h"

#include "DrawableButtonPaths.h"
#include "HeaderIcons.h"
#include "core/ExternalText.h"
#include "core/Identifiers.h"
#include "core/PluginProcessor.h"
#include "core/platform/DesktopServices.h"
#include "presets/PresetLocation.h"
#include "presets/PresetsMenu.h"

namespace vn::pluginCore
{

namespace
{
    // Null while the component is not inside an editor.
    juce::AudioProcessorEditor* findEditor (juce::Component& c)
    {
        return c.findParentComponentOfClass<juce::AudioProcessorEditor>();
    }

    /** True when the element is a state of this plug-in naming at least one of its parameters:
        only such a text may replace the current state. */
    bool holdsParametersOf (PluginProcessor& processor, const juce::XmlElement& xml)
    {
        if (! processor.isStateOfThisPlugin (xml))
            return false;

        const auto paramsTag = processor.parameters.state.getType().toString();

        // The parameter tree may be any direct child whose tag matches, ignoring case. One known
        // ID is enough, and unknown IDs beside it do no harm to the answer.
        for (auto* params : xml.getChildIterator())
            if (params->getTagName().equalsIgnoreCase (paramsTag))
                for (auto* param : params->getChildIterator())
                    if (processor.parameters.getParameter (param->getStringAttribute ("id")) != nullptr)
                        return true;

        return false;
    }
} // namespace

//==============================================================================
PresetsBar::PresetNameButton::PresetNameButton()
    : juce::TextButton ("Presets...")
{}

void PresetsBar::PresetNameButton::clicked (const juce::ModifierKeys& modifiers)
{
    // A popup click with no popupCallback set is treated as an ordinary click.
    if (modifiers.isPopupMenu() && popupCallback)
        popupCallback();
    else if (clickCallback)
        clickCallback();
}

//==============================================================================
PresetsBar::PresetsBar (PluginProcessor& p)
    : processor (&p),
      manager (&p.presetsManager),
      undoManager (&p.undoManager)
{
    // The menus open on the press, not on the release.
    nameButton.setTriggeredOnMouseDown (true);
    setOpaque (true);

    for (auto* arrow : { &previousButton, &nextButton })
    {
        arrow->addListener (this);
        addAndMakeVisible (*arrow);
    }

    // The menus keep the bar only through safe pointers: the editor may close while one is open.
    nameButton.clickCallback = [safe = juce::Component::SafePointer<PresetsBar> (this)] {
        if (safe != nullptr)
            safe->showPresetsMenu();
    };
    nameButton.popupCallback = [safe = juce::Component::SafePointer<PresetsBar> (this)] {
        if (safe != nullptr)
            safe->showRightClickMenu();
    };
    addAndMakeVisible (nameButton);

    manager->addPresetsManagerListener (this);
    // Built here already because the arrows need the path list before a menu has ever been opened.
    createPresetsMenu();
    colourChanged();
    triggerAsyncUpdate();
}

PresetsBar::~PresetsBar()
{
    // Deregistering comes first, so no callback can schedule another update after the pending one
    // is cancelled.
    manager->removePresetsManagerListener (this);
    cancelPendingUpdate();
}

void PresetsBar::paint (juce::Graphics& g) { g.fillAll (findColour (backgroundColourId)); }

void PresetsBar::resized()
{
    // A look and feel with these methods takes over the whole layout; the code below is the
    // fallback.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->layoutPresetsBar (*this, nameButton, previousButton, nextButton);
        return;
    }

    // At 300 by 30, each arrow is 30 wide and 20 high, set 5 down, and the name gets the 240
    // between them. When space is short the next arrow shrinks first: a width of 40 leaves it 10
    // and the name nothing.
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (w, h);
    const auto q = h / 6;
    previousButton.setBounds (0, q, juce::jmax (s, 0), juce::jmax (h - 2 * q, 0));
    const auto n = juce::jmin (w - s, h);
    nextButton.setBounds (w - n, q, juce::jmax (n, 0), juce::jmax (h - 2 * q, 0));
    nameButton.setBounds (s, 0, w - s - n, h);
}

// The arrow drawables hold fixed colours, so they are rebuilt whenever the background changes.
// Deriving each shade by contrast with it keeps the arrows visible on light and dark bars alike.
void PresetsBar::colourChanged()
{
    const auto base = findColour (backgroundColourId);
    const auto c30 = base.contrasting (0.3f), c50 = base.contrasting (0.5f), c70 = base.contrasting (0.7f);

    const auto arrow = HeaderIcons::arrowRight();
    setDrawableButtonPaths (nextButton, arrow, c30, arrow, c70, c50, c50);

    auto left = arrow;
    // Half a turn makes the left arrow from the right one, so a single icon serves both buttons.
    left.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    setDrawableButtonPaths (previousButton, left, c30, left, c70, c50, c50);
}

void PresetsBar::buttonClicked (juce::Button* button)
{
    if (button != &previousButton && button != &nextButton)
        return;

    const auto n = presetPaths.size();
    if (n < 1)
        return;

    const auto step = button == &nextButton ? 1 : -1;
    const auto current = presetPaths.indexOf (manager->currentPresetPath.get(), false);
    // Steps wrap at both ends. With 5 presets, going back from 0 gives -1, then 4 after adding 5;
    // going on from 4 gives 5, then 0. The added n is needed because % keeps the sign in C++. A
    // current preset that is not in the list makes either arrow load the first one.
    const auto target = current < 0 ? 0 : ((current + step) % n + n) % n;

    manager->loadPresetFile (juce::File (presetPaths[target]), undoManager);
}

// Loading a preset may cause several of these callbacks; the async update merges those still
// pending into one refresh on the message thread.
void PresetsBar::presetChanged (PresetsManager&, const juce::File&) { triggerAsyncUpdate(); }

void PresetsBar::dirtyChanged (PresetsManager&, bool) { triggerAsyncUpdate(); }

void PresetsBar::stateReplaced (PresetsManager&) { triggerAsyncUpdate(); }

void PresetsBar::handleAsyncUpdate() { updatePresetName(); }

void PresetsBar::updatePresetName()
{
    const auto path = manager->currentPresetPath.get();
    // Without a current preset the button keeps the text it has, which is "Presets..." at first.
    if (path.isEmpty())
        return;

    auto text = juce::File (path).getFileNameWithoutExtension();
    // An unsaved change to a preset named Bass shows as "Bass*".
    if (manager->isDirty())
        text << "*";

    if (text != nameButton.getButtonText())
        nameButton.setButtonText (text);
}

// The three results belong together: an item ID minus firstPresetItemId is an index into
// presetPaths. Replacing one without the others would make a menu choice load the wrong preset.
void PresetsBar::createPresetsMenu()
{
    auto built = pluginCore::createPresetsMenu (*manager, processor, hideFileItems);
    presetsMenu = std::move (built.menu);
    presetPaths = std::move (built.presetPaths);
    firstPresetItemId = built.firstPresetItemId;
}

juce::PopupMenu::Options PresetsBar::getMenuOptions()
{
    // Giving the editor as parent keeps the menu inside the plug-in's window. Items scale with the
    // bar: a button 30 high gives items of 21.
    return juce::PopupMenu::Options()
        .withTargetComponent (&nameButton)
        .withParentComponent (findEditor (*this))
        .withStandardItemHeight (juce::roundToInt ((float) nameButton.getHeight() * 0.7f))
        .withMinimumWidth (nameButton.getWidth());
}

void PresetsBar::showPresetsMenu()
{
    // Rebuilding on each opening picks up presets added or removed since, and the arrows get the
    // new list too.
    createPresetsMenu();
    presetsMenu.showMenuAsync (getMenuOptions(), juce::ModalCallbackFunction::forComponent (presetsMenuResult, this));
}

void PresetsBar::presetsMenuResult (int result, PresetsBar* bar)
{
    // Zero means the menu was dismissed. The bar is null if it was deleted while the menu was
    // open, as forComponent() tracks it weakly.
    if (result < 1 || bar == nullptr)
        return;

    auto& manager = *bar->manager;

    switch (result)
    {
        case PresetsMenuIds::save:
            manager.resaveCurrentPreset();
            break;
        case PresetsMenuIds::saveAs:
            manager.savePresetAs (true);
            break;
        case PresetsMenuIds::init:
            manager.loadPresetFile (manager.initPresetFile, bar->undoManager);
            break;
        case PresetsMenuIds::manual:
            if (bar->processor != nullptr)
                platform::openInBrowser (bar->processor->getManualUrl());
            break;
        case PresetsMenuIds::revealUserFolder:
            platform::revealInFileManager (manager.userFolder);
            break;
        default:
        {
            // With a first ID of 100, result 103 means index 3. An ID outside the list passes an
            // empty File on.
            const auto index = result - bar->firstPresetItemId;
            manager.loadPresetFile (juce::isPositiveAndBelow (index, bar->presetPaths.size())
                                        ? juce::File (bar->presetPaths[index])
                                        : juce::File(),
                                    bar->undoManager);
            break;
        }
    }
}

//==============================================================================
juce::String PresetsBar::getRevealItemText()
{
#if JUCE_MAC
    return TRANS ("Show preset in Finder");
#else
    return TRANS ("Show preset in file manager");
#endif
}

// Shared by the menu, to enable its default item, and by setAsDefaultPreset(), which checks again
// because the file may have changed while the menu was open.
bool PresetsBar::isUsablePresetFile (const juce::File& file) const
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile() && ! platform::isHiddenFile (file)
           && file.hasFileExtension (manager->presetExtension);
}

juce::PopupMenu PresetsBar::createRightClickMenu() const
{
    const auto path = manager->currentPresetPath.get();

    juce::PopupMenu menu;
    menu.addItem (copyItemId, TRANS ("Copy to clipboard"));
    // This only asks whether there is any text; whether it is a usable state is decided when
    // pasting.
    menu.addItem (pasteItemId, TRANS ("Paste from clipboard"), platform::getTextFromClipboard().isNotEmpty());
    menu.addSeparator();
    menu.addItem (setAsDefaultItemId, TRANS ("Set as Default Preset"),
                  path.isNotEmpty() && isUsablePresetFile (juce::File (path)));
    menu.addItem (revealItemId, getRevealItemText());
    return menu;
}

void PresetsBar::showRightClickMenu()
{
    // The actions use the preset that was current when the menu opened.
    const auto path = manager->currentPresetPath.get();

    // The path is captured by value, so a preset change while the menu is open does not alter what
    // the actions work on.
    createRightClickMenu().showMenuAsync (getMenuOptions(),
                                          [safe = juce::Component::SafePointer<PresetsBar> (this), path] (int result) {
        if (safe != nullptr)
            safe->rightClickMenuResult (result, path);
    });
}

void PresetsBar::rightClickMenuResult (int result, const juce::String& presetPath)
{
    const auto file = presetPath.isEmpty() ? juce::File() : juce::File (presetPath);

    switch (result)
    {
        case copyItemId:
            copyStateToClipboard();
            break;
        case pasteItemId:
            pasteStateFromClipboard();
            break;
        case setAsDefaultItemId:
            setAsDefaultPreset (file);
            break;
        case revealItemId:
            revealPreset (file);
            break;
        default:
            break;
    }
}

void PresetsBar::copyStateToClipboard()
{
    // If no state is produced, the clipboard keeps its contents.
    if (const auto xml = processor->createStateXml (false))
        platform::copyTextToClipboard (xml->toString());
}

// Returns true only if the state was replaced. All checks come before the first change, so a
// refused text leaves the state, the A/B slots and the dirty flag as they were.
bool PresetsBar::pasteStateFromClipboard()
{
    const auto text = platform::getTextFromClipboard();
    if (text.isEmpty())
        return false;

    // Clipboard text comes from anywhere: it goes through the reader made for outside XML.
    const auto xml = parseXmlText (text);

    // A text of another plug-in, or one naming none of our parameters, changes nothing at all.
    if (xml == nullptr || ! holdsParametersOf (*processor, *xml))
        return false;

    processor->restoreStateFromXml (*xml, false);
    processor->resetABSlots();
    // The pasted state did not come from the current preset's file, so the name has to carry its
    // unsaved mark.
    manager->markDirty();

    // The A/B toggles follow the reset slots.
    manager->notifyStateReplaced();
    return true;
}

bool PresetsBar::setAsDefaultPreset (const juce::File& presetFile)
{
    if (! isUsablePresetFile (presetFile))
        return false;

    // Files in subfolders of these three count as well; a preset from anywhere else is refused and
    // the stored default stays.
    if (! (presetFile.isAChildOf (manager->factoryFolder) || presetFile.isAChildOf (manager->userFolder)
           || presetFile.isAChildOf (manager->designerFolder)))
        return false;

    juce::XmlElement element ("defaultPreset");
    writePresetLocation (PresetLocation (*manager, presetFile), element);

    auto settings = PluginGlobalSettings::getInstance();
    // The location is stored as XML text in a single property. With no undo manager given, undo
    // does not bring back the previous default.
    settings->settings.setProperty (SettingsIds::defaultPreset, element.toString(), nullptr);
    return true;
}

void PresetsBar::revealPreset (const juce::File& presetFile)
{
    // With no current preset, or one whose file has been deleted, the user folder is shown
    // instead.
    if (presetFile.getFullPathName().isNotEmpty() && presetFile.exists() && ! presetFile.isDirectory())
        platform::revealInFileManager (presetFile);
    else
        platform::revealInFileManager (manager->userFolder);
}

} // namespace vn::pluginCore

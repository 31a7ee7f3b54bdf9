/*
 * Connects the header's buttons to the processor, its undo history and its presets manager, and
 * lays them out. Clicks go out through callbacks, while change messages and preset notifications
 * come back and set the buttons without notification, so a refresh never triggers another slot
 * switch. The manager, undo manager and randomiser are borrowed from the processor, which must
 * outlive this component. The file menu runs asynchronously, and its result passes through
 * burgerMenuResult, which carries out the choice before the closing hook runs.
 */
#include "PluginHeaderComponent.h"

#include "DrawableButtonPaths.h"
#include "HeaderIcons.h"
#include "core/ParameterRandomiser.h"
#include "core/PluginProcessor.h"
#include "core/platform/DesktopServices.h"

namespace vn::pluginCore
{

PluginHeaderComponent::PluginHeaderComponent (PluginProcessor& p, bool withBurger)
    : manager (&p.presetsManager),
      undoManager (&p.undoManager),
      presetsBar (p),
      withBurgerButton (withBurger),
      randomiser (p.randomiser.get()),
      randomizeButton ({}, HeaderIcons::randomise()),
      processor (p)
{
    // JUCE paints nothing behind an opaque component, so paint has to cover the whole area, and
    // the background colour must itself be opaque.
    setOpaque (true);

    addAndMakeVisible (presetsBar);
    if (! presetsBar.hideFileItems)
    {
        // The flag is set before the menu is built again, so that the new menu is made with it in
        // place.
        presetsBar.hideFileItems = true;
        presetsBar.createPresetsMenu();
    }

    for (auto* button : { &aButton, &bButton })
    {
        button->setClickingTogglesState (true);
        // Sharing a radio group makes the two exclusive: switching one on switches the other off.
        button->setRadioGroupId (2);
        button->setTriggeredOnMouseDown (true);
        button->addListener (this);
    }

    addAndMakeVisible (aButton);
    copyABButton.setTriggeredOnMouseDown (true);
    copyABButton.setTooltip (TRANS ("Copy the active state to the inactive one"));
    addAndMakeVisible (copyABButton);
    addAndMakeVisible (bButton);

    abSwitchCallback = [this] (bool isA) { processor.switchToSlot (isA); };
    setABCopyCallback ([this] { processor.copyToInactiveSlot(); });

    // The processor keeps the active slot while no editor is open, so a new header takes it from
    // there. Without notification, opening the editor does not count as a user's switch.
    aButton.setToggleState (processor.aIsActive, juce::dontSendNotification);
    bButton.setToggleState (! processor.aIsActive, juce::dontSendNotification);

    // The parameter tree takes the values on a timer, and an undo or redo sets it to a step's
    // values: brought up to date first, it has recorded the user's last edit, and holds the
    // host's latest values, so a step's value that a host wrote over meanwhile is set again.
    undoButton.onClick = [this] {
        if (undoManager != nullptr)
        {
            processor.parameters.copyState();
            undoManager->undo();
        }
    };
    redoButton.onClick = [this] {
        if (undoManager != nullptr)
        {
            processor.parameters.copyState();
            undoManager->redo();
        }
    };
    // The hook is tested at the click, not here, so a product may set it after construction.
    titleButton.onClick = logoButton.onClick = [this] {
        if (onTitleClicked)
            onTitleClicked();
    };

    for (auto* button : { &undoButton, &redoButton, &logoButton, &titleButton })
    {
        button->setTriggeredOnMouseDown (true);
        addAndMakeVisible (*button);
    }

    // Made even without a burger button, so a product can fill in the hooks in either case.
    burgerMenuHooks = std::make_unique<BurgerMenuHooks> (p, p.presetsManager);

    if (withBurgerButton)
    {
        burgerButton.setTriggeredOnMouseDown (true);
        burgerButton.onClick = [this] { showBurgerMenu(); };
        addAndMakeVisible (burgerButton);
    }

    rebuildButtons();

    if (undoManager != nullptr)
    {
        undoManager->addChangeListener (this);
        // A change message only comes with a later change, so the first enabled state of undo and
        // redo is set by a direct call.
        changeListenerCallback (undoManager);
    }

    manager->addPresetsManagerListener (this);
}

PluginHeaderComponent::~PluginHeaderComponent()
{
    // Both broadcasters belong to the processor and live on after the header, so they would
    // otherwise call a deleted listener.
    if (undoManager != nullptr)
        undoManager->removeChangeListener (this);

    manager->removePresetsManagerListener (this);
}

void PluginHeaderComponent::setABCopyCallback (std::function<void()> callback)
{
    abCopyCallback = std::move (callback);
    // The click handler reads the member each time, so a later callback replaces the earlier one
    // and an empty one turns the button into a no-op.
    copyABButton.onClick = [this] {
        if (abCopyCallback)
            abCopyCallback();
    };
}

void PluginHeaderComponent::paint (juce::Graphics& g) { g.fillAll (findColour (backgroundColourId)); }

void PluginHeaderComponent::resized()
{
    // A look-and-feel that implements the layout interface takes over completely; the proportions
    // below are the fallback.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        if (withBurgerButton)
            methods->layoutPluginHeaderWithBurgerButton (*this, burgerButton, presetsBar, undoButton, redoButton,
                                                         logoButton, titleButton, randomizeButton, aButton,
                                                         copyABButton, bButton);
        else
            methods->layoutPluginHeader (*this, presetsBar, undoButton, redoButton, logoButton, titleButton,
                                         randomizeButton, aButton, copyABButton, bButton);
        return;
    }

    const auto W = getWidth(), H = getHeight();

    // Title and logo stand at the outer edges. For a 1000 x 100 header the margins are 30 and 10,
    // leaving 940 x 80: the title gets 94 px from x = 30 and the logo 188 px from x = 782.
    const auto mx = (int) ((float) W * 0.03f), my = (int) ((float) H * 0.1f);
    const auto iw = juce::jmax (W - 2 * mx, 0), ih = juce::jmax (H - 2 * my, 0);
    const auto a = (int) ((float) iw * 0.2f);
    const auto tw = juce::jmin (iw, a / 2);
    titleButton.setBounds (mx, my, tw, ih);
    const auto lw = juce::jmin (iw - tw, a);
    logoButton.setBounds (mx + iw - lw, my, lw, ih);

    // The middle strip is inset twice. In the same 1000 x 100 header the first inset leaves 600 x
    // 70 and the second 324 x 56, starting at 338, 22.
    const auto cx = (int) ((float) W * 0.2f), cy = (int) ((float) H * 0.15f);
    const auto cw = juce::jmax (W - 2 * cx, 0), ch = juce::jmax (H - 2 * cy, 0);
    const auto dx = (int) ((float) cw * 0.23f), dy = (int) ((float) ch * 0.1f);
    auto w = juce::jmax (cw - 2 * dx, 0);
    const auto h = juce::jmax (ch - 2 * dy, 0);
    auto x = cx + dx;
    const auto y = cy + dy;

    if (withBurgerButton)
    {
        // The burger button takes a square off the left of the strip, inset by a sixth of its
        // height, and a gap follows. In the example x moves from 338 to 394 and then to 405,
        // leaving 257 px.
        const auto m = juce::jmin (w, h);
        const auto q = h / 6;
        burgerButton.setBounds (x + q, y + q, juce::jmax (m - 2 * q, 0), juce::jmax (h - 2 * q, 0));
        x += m;
        w -= m;
        const auto g = juce::jmin (w, juce::roundToInt ((float) h * 0.2f));
        x += g;
        w -= g;
    }

    // Three squares of 60 % of the strip's height stand in a row and the presets bar takes the
    // rest. In the example each is 34 px, so the bar starts at 507 and is 155 px wide. Capping t
    // at w keeps the bar's width from going negative on a narrow header.
    const auto s = juce::roundToInt ((float) h * 0.6f);
    const auto t = juce::jmin (w, 3 * s);
    aButton.setBounds (x, y, s, s);
    copyABButton.setBounds (x + s, y, s, s);
    bButton.setBounds (x + 2 * s, y, s, s);
    presetsBar.setBounds (x + t, y, w - t, h);

    if (randomiser != nullptr)
        randomizeButton.setBounds (x + w + h, y, juce::jmax ((int) ((float) h * 0.8f), 0), h);
}

// The icons are built with fixed colours, so a new background colour only shows in them after a
// rebuild.
void PluginHeaderComponent::colourChanged() { rebuildButtons(); }

void PluginHeaderComponent::rebuildButtons()
{
    const auto base = findColour (backgroundColourId);
    const auto c80 = base.contrasting (0.8f), c65 = base.contrasting (0.65f), c75 = base.contrasting (0.75f);

    const auto setIcon = [&] (juce::DrawableButton& button, const juce::Path& icon) {
        setDrawableButtonPaths (button, icon, c80, icon, c75, c65, c65);
    };

    setIcon (logoButton, HeaderIcons::logo());
    setIcon (undoButton, HeaderIcons::undo());
    setIcon (redoButton, HeaderIcons::redo());
    if (withBurgerButton)
        setIcon (burgerButton, HeaderIcons::burger());

    // The toggles show their letter grey when off and light when on.
    const auto a = HeaderIcons::letterA(), b = HeaderIcons::letterB();
    setDrawableButtonPaths (aButton, a, juce::Colours::darkgrey, a, c80, c65, c65);
    setDrawableButtonPaths (bButton, b, juce::Colours::darkgrey, b, c80, c65, c65);
    const auto copy = HeaderIcons::copy();
    setDrawableButtonPaths (copyABButton, copy, juce::Colours::darkgrey, copy, juce::Colours::lightgrey, c65, c65);

    bButton.setEdgeIndent (0);
    aButton.setEdgeIndent (0);

    if (randomiser != nullptr)
    {
        randomizeButton.getProperties().set ("rotate", 0.25);
        randomizeButton.getProperties().set ("animateOnMouseDown", true);
        randomizeButton.setTooltip (TRANS ("Randomize parameters"));
        addAndMakeVisible (randomizeButton);
        // Each colour change runs this again. Adding a child that is already there does no harm,
        // but a click handler set elsewhere would be replaced here.
        randomizeButton.onClick = [this] { randomise(); };
    }
}

void PluginHeaderComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Also called directly with the undoManager member, which may be null; the second test covers
    // that case.
    if (source != undoManager || undoManager == nullptr)
        return;

    undoButton.setEnabled (undoManager->canUndo());
    redoButton.setEnabled (undoManager->canRedo());
}

void PluginHeaderComponent::buttonClicked (juce::Button* button)
{
    if (button != &aButton && button != &bButton)
        return;

    // The sender decides the slot, not its toggle state, and both states are then set outright so
    // that they cannot disagree.
    const auto isA = button == &aButton;
    aButton.setToggleState (isA, juce::dontSendNotification);
    bButton.setToggleState (! isA, juce::dontSendNotification);

    if (abSwitchCallback)
        abSwitchCallback (isA);
}

void PluginHeaderComponent::presetChanged (PresetsManager&, const juce::File&)
{
    // A loaded preset shows as A outright, whereas stateReplaced asks the processor which slot is
    // active.
    aButton.setToggleState (true, juce::dontSendNotification);
    bButton.setToggleState (false, juce::dontSendNotification);

    // Undo history changes arrive as change messages; a restore may also have cleared it.
    changeListenerCallback (undoManager);
}

void PluginHeaderComponent::dirtyChanged (PresetsManager&, bool) {}

void PluginHeaderComponent::stateReplaced (PresetsManager&)
{
    aButton.setToggleState (processor.aIsActive, juce::dontSendNotification);
    bButton.setToggleState (! processor.aIsActive, juce::dontSendNotification);
    changeListenerCallback (undoManager);
}

void PluginHeaderComponent::timerCallback() {}

void PluginHeaderComponent::randomise()
{
    if (randomiser != nullptr)
        randomizeParameters (*randomiser, undoManager);
}

//==============================================================================
void PluginHeaderComponent::showBurgerMenu()
{
    if (burgerMenuHooks == nullptr)
        return;

    juce::PopupMenu menu;
    // Starts at 1000, well clear of the fixed ids 1 to 4. The product's hook advances it by
    // reference as it takes ids.
    int nextItemId = firstExtraItemId;

    const auto current = manager->getCurrentPresetFile();
    menu.addItem (saveItemId, TRANS ("Save"), manager->canResave (current));
    menu.addItem (saveAsItemId, TRANS ("Save as") + "...");

    const auto& init = manager->initPresetFile;
    // Init is offered only when the file exists, is not hidden and carries the preset extension,
    // so the item never stands for a missing file at the time the menu opens.
    if (init.existsAsFile() && ! platform::isHiddenFile (init) && init.hasFileExtension (manager->presetExtension))
    {
        menu.addSeparator();
        menu.addItem (initItemId, TRANS ("Init"));
    }

    if (processor.getManualUrl().toString (true).isNotEmpty())
    {
        menu.addSeparator();
        menu.addItem (manualItemId, TRANS ("Manual"));
    }

    if (burgerMenuHooks->addExtraItems)
    {
        menu.addSeparator();
        burgerMenuHooks->addExtraItems (menu, nextItemId, processor);
    }

    // With the editor as parent, the menu is drawn inside the plug-in window instead of in a
    // desktop window of its own. Its measures follow the header: a 56 px presets bar gives 39 px
    // items, and a 38 px burger button a minimum width of 304 px.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&burgerButton)
                             .withParentComponent (findParentComponentOfClass<juce::AudioProcessorEditor>())
                             .withStandardItemHeight (juce::roundToInt ((float) presetsBar.getHeight() * 0.7f))
                             .withMinimumWidth (juce::roundToInt ((float) burgerButton.getHeight() * 8.0f));

    // The host may close the editor while the menu is open. The safe pointer is then null and the
    // result is dropped, where a plain this would dangle.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PluginHeaderComponent> (this)] (int result) {
        if (safe != nullptr)
            safe->burgerMenuResult (result);
    });
}

void PluginHeaderComponent::burgerMenuResult (int result)
{
    switch (result)
    {
        case saveItemId:
            manager->resaveCurrentPreset();
            break;
        case saveAsItemId:
            manager->savePresetAs (true);
            break;
        case initItemId:
            manager->loadPresetFile (manager->initPresetFile, undoManager);
            break;
        case manualItemId:
            platform::openInBrowser (processor.getManualUrl());
            break;
        default:
            // A dismissed menu gives 0, which fails this test and so reaches only the closing
            // hook. A product's first item, 1000, goes to both hooks.
            if (result >= 5 && burgerMenuHooks != nullptr && burgerMenuHooks->extraItemChosen)
                burgerMenuHooks->extraItemChosen (result, processor);
            break;
    }

    if (burgerMenuHooks != nullptr && burgerMenuHooks->menuClosed)
        burgerMenuHooks->menuClosed (result, processor);
}

} // namespace vn::pluginCore

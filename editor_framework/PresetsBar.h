#pragma once

#include "presets/PresetsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::pluginCore
{

class PluginProcessor;

/** The presets bar: the current preset's name (with "*" while it differs from its file), the
    presets menu on a click on the name, the previous and next arrows stepping through the
    presets in menu order, and a right-click menu to copy, paste, set the default preset and
    show the preset file.
*/
class PresetsBar : public juce::Component,
                   public juce::Button::Listener,
                   public PresetsManager::Listener,
                   public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x00C19910
    };

    /** The name button: a plain click runs clickCallback, a popup-menu click popupCallback. */
    class PresetNameButton : public juce::TextButton
    {
    public:
        PresetNameButton();

        std::function<void()> clickCallback;
        std::function<void()> popupCallback;

    protected:
        void clicked (const juce::ModifierKeys& modifiers) override;
        using juce::TextButton::clicked;
    };

    /** A look-and-feel that lays out the bar itself. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void layoutPresetsBar (PresetsBar& bar,
                                       juce::TextButton& nameButton,
                                       juce::DrawableButton& previousButton,
                                       juce::DrawableButton& nextButton) = 0;
    };

    /** Item ids of the right-click menu. */
    enum RightClickItemIds
    {
        copyItemId = 1,
        pasteItemId = 2,
        setAsDefaultItemId = 3,
        revealItemId = 4
    };

    explicit PresetsBar (PluginProcessor& processor);
    ~PresetsBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void buttonClicked (juce::Button*) override;
    void presetChanged (PresetsManager&, const juce::File& presetFile) override;
    void dirtyChanged (PresetsManager&, bool isDirty) override;
    void stateReplaced (PresetsManager&) override;
    void handleAsyncUpdate() override;

    /** Shows the current preset's name, with "*" when dirty; keeps the text while there is
        no current preset. */
    void updatePresetName();

    /** Rebuilds the presets menu and the list the arrows step through from the disk. */
    void createPresetsMenu();
    /** Opens the presets menu below the name (the name button's click). */
    void showPresetsMenu();
    /** Opens the copy / paste / default / reveal menu (the name button's popup click). */
    void showRightClickMenu();
    /** The right-click menu as it would open now. */
    juce::PopupMenu createRightClickMenu() const;

    /** What a presets-menu result does; nothing when the bar is gone or the menu was dismissed. */
    static void presetsMenuResult (int result, PresetsBar* bar);
    /** What a right-click result does with the preset path taken when the menu opened. */
    void rightClickMenuResult (int result, const juce::String& presetPath);

    /** The right-click actions. */
    void copyStateToClipboard();
    /** Applies a state of this plug-in from the clipboard; anything else changes nothing.
        Returns true when a state was applied. */
    bool pasteStateFromClipboard();
    /** Stores the preset's location as the default preset; false when it is no usable preset
        inside a bank. */
    bool setAsDefaultPreset (const juce::File& presetFile);
    void revealPreset (const juce::File& presetFile);

    /** Whether the file can be a preset: it exists, is no folder, is not hidden and has the
        preset extension. */
    bool isUsablePresetFile (const juce::File& file) const;

    /** The text of the reveal item on this platform. */
    static juce::String getRevealItemText();

    PluginProcessor* processor = nullptr;
    PresetsManager* manager = nullptr;
    juce::UndoManager* undoManager = nullptr;
    PresetNameButton nameButton;
    juce::PopupMenu presetsMenu;
    juce::StringArray presetPaths;
    int firstPresetItemId = 0;
    juce::DrawableButton previousButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton nextButton { {}, juce::DrawableButton::ImageFitted };
    /** Set by the header: the file items live in its menu, and the arrows sit together. */
    bool hideFileItems = false;

private:
    juce::PopupMenu::Options getMenuOptions();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsBar)
};

} // namespace vn::pluginCore

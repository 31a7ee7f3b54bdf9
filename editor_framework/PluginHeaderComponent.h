#pragma once

#include "FilledPathButton.h"
#include "PresetsBar.h"
#include "presets/PresetsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vn::pluginCore
{

class ParameterRandomiser;
class PluginProcessor;

/** The editor's header bar: the presets bar, the file (burger) menu, undo and redo, the A/B
    toggles with the button that copies the active state into the inactive slot, the
    randomise button, and the title and logo buttons. Text buttons inside it get the header's
    font rule from the maker's look-and-feel.
*/
class PluginHeaderComponent : public juce::Component,
                              public juce::Timer,
                              public juce::ChangeListener,
                              public juce::Button::Listener,
                              public PresetsManager::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0C324433
    };

    /** Item ids of the file menu; the product's items start at firstExtraItemId. */
    enum BurgerMenuItemIds
    {
        saveItemId = 1,
        saveAsItemId = 2,
        initItemId = 3,
        manualItemId = 4,
        firstExtraItemId = 1000
    };

    /** The file menu's context and the product's hooks into it; an empty hook is skipped. */
    struct BurgerMenuHooks
    {
        BurgerMenuHooks (PluginProcessor& p, PresetsManager& m)
            : processor (p),
              manager (m)
        {}

        PluginProcessor& processor;
        PresetsManager& manager;
        /** Appends the product's items; ids are taken from nextItemId, which it advances. */
        std::function<void (juce::PopupMenu& menu, int& nextItemId, PluginProcessor& processor)> addExtraItems;
        /** Called with a chosen id of 5 and above; the result is not used. */
        std::function<bool (int itemId, PluginProcessor& processor)> extraItemChosen;
        /** Called every time the menu closes, with its result (0 when dismissed), last. */
        std::function<void (int result, PluginProcessor& processor)> menuClosed;
    };

    /** A look-and-feel that lays out the header itself. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void layoutPluginHeader (PluginHeaderComponent& header,
                                         PresetsBar& presetsBar,
                                         juce::DrawableButton& undoButton,
                                         juce::DrawableButton& redoButton,
                                         juce::DrawableButton& logoButton,
                                         juce::DrawableButton& titleButton,
                                         AnimatedFilledPathButton& randomizeButton,
                                         juce::DrawableButton& aButton,
                                         juce::DrawableButton& copyABButton,
                                         juce::DrawableButton& bButton) = 0;
        virtual void layoutPluginHeaderWithBurgerButton (PluginHeaderComponent& header,
                                                         juce::DrawableButton& burgerButton,
                                                         PresetsBar& presetsBar,
                                                         juce::DrawableButton& undoButton,
                                                         juce::DrawableButton& redoButton,
                                                         juce::DrawableButton& logoButton,
                                                         juce::DrawableButton& titleButton,
                                                         AnimatedFilledPathButton& randomizeButton,
                                                         juce::DrawableButton& aButton,
                                                         juce::DrawableButton& copyABButton,
                                                         juce::DrawableButton& bButton) = 0;
    };

    PluginHeaderComponent (PluginProcessor& processor, bool withBurgerButton);
    ~PluginHeaderComponent() override;

    /** The action of the copy button; the constructor installs the default copy into the
        inactive slot. */
    void setABCopyCallback (std::function<void()> callback);

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button*) override;
    void presetChanged (PresetsManager&, const juce::File& presetFile) override;
    void dirtyChanged (PresetsManager&, bool isDirty) override;
    /** A host state, an undone load or a paste: the toggles show the processor's active slot. */
    void stateReplaced (PresetsManager&) override;
    void timerCallback() override;

    /** Builds the icon images from the background colour and sets up the randomise button. */
    void rebuildButtons();
    /** Opens the file menu below the burger button. */
    void showBurgerMenu();
    /** What a file-menu result does; the product's hooks run as described above. */
    void burgerMenuResult (int result);
    /** Randomises the parameters as one undoable step (the randomise button's click). */
    void randomise();

    /** Product-facing: run by the title and logo buttons. */
    std::function<void()> onTitleClicked;

    PresetsManager* manager = nullptr;
    juce::UndoManager* undoManager = nullptr;
    PresetsBar presetsBar;
    std::unique_ptr<BurgerMenuHooks> burgerMenuHooks;
    const bool withBurgerButton;
    juce::DrawableButton burgerButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton undoButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton redoButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton logoButton { {}, juce::DrawableButton::ImageFitted };
    /** Product-facing: the product sets the title drawing as its images. */
    juce::DrawableButton titleButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton aButton { "A", juce::DrawableButton::ImageFitted };
    juce::DrawableButton copyABButton { "Copy AB", juce::DrawableButton::ImageFitted };
    juce::DrawableButton bButton { "B", juce::DrawableButton::ImageFitted };
    ParameterRandomiser* randomiser = nullptr;
    AnimatedFilledPathButton randomizeButton;
    /** Run when the user picks A (true) or B (false). */
    std::function<void (bool isA)> abSwitchCallback;
    std::function<void()> abCopyCallback;

private:
    PluginProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHeaderComponent)
};

} // namespace vn::pluginCore

/*
 * Runs the effect as a desktop program: a window that owns the plug-in holder, hosts the editor
 * below an optional banner and offers an options menu. Sizes flow outwards when the editor resizes
 * itself, and inwards when the user drags a window edge, after Constrainer has asked the editor's
 * own constrainer. An editor must not outlive its processor, so Content is built after the holder
 * and cleared before the holder or its processor goes. The menu and the file dialog answer
 * asynchronously, through weak pointers to the window.
 */
#include "editor/standalone/StandaloneWindow.h"

#include "editor/standalone/StandaloneAudioSettings.h"

namespace vn::Zorch2
{

namespace
{
    constexpr int windowTitleBarHeight = 32;
    constexpr int optionsButtonMargin = 4;

    enum MenuItems
    {
        // Ids start at 1 because a popup menu reports 0 when it is dismissed without a choice.
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetItem
    };
} // namespace

//==============================================================================
/** The editor, with the muted-input banner above it while the input is muted. */
class StandaloneWindow::Content : public juce::Component,
                                  private juce::Value::Listener,
                                  private juce::ComponentListener
{
public:
    // The window's pluginHolder must exist by now, as the editor is created from its processor in
    // the initialiser list. That also relies on owner being declared before editor.
    explicit Content (StandaloneWindow& window)
        : owner (window),
          editor (createEditor (*owner.pluginHolder->processor))
    {
        // Set before the first layout: until the window holds this content, the Desktop default
        // (the editor's look-and-feel) would size the banner.
        setLookAndFeel (&owner.lookAndFeel);
        banner.settingsButton.onClick = [this] { owner.showAudioSettings(); };
        addChildComponent (banner);

        if (editor != nullptr)
        {
            editor->addComponentListener (this);
            // Adding a listener doesn't report the size the editor already has, so the first fit
            // is made by hand.
            componentMovedOrResized (*editor, false, true);
            addAndMakeVisible (*editor);
        }

        inputMuted.referTo (owner.pluginHolder->getMuteInputValue());

        // Without a possible feedback loop no listener is added and showBanner stays false, so
        // muting the input then shows no banner.
        if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
        {
            inputMuted.addListener (this);
            showBanner = (bool) inputMuted.getValue();
        }

        // Value listeners hear only of later changes, so the starting state is applied here.
        inputMutedChanged (showBanner);
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            // The listener goes first so that the teardown can't call back into this object. The
            // processor must hear of the deletion before it happens, or it would keep a pointer to
            // a dead editor as its active one.
            editor->removeComponentListener (this);
            owner.pluginHolder->processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    void resized() override
    {
        auto r = getLocalBounds();

        if (showBanner)
            banner.setBounds (r.removeFromTop (Banner::height));

        if (editor != nullptr)
        {
            // The editor may carry a transform, and its bounds are set in coordinates before that
            // transform, so the wanted position is mapped back through the inverse. With a scale
            // of 2, a place below the banner at (0, 32) becomes (0, 16).
            const auto position = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

            // Set while the change comes from the editor itself: it is only moved then, since
            // sizing it again would override the size it has just chosen.
            if (preventResizingEditor)
                editor->setTopLeftPosition (position.roundToInt());
            else
                editor->setBoundsConstrained (
                    editor->getLocalArea (this, r.toFloat()).withPosition (position).toNearestInt());
        }
    }

    // Null when there is no editor or it has no constrainer; the window's Constrainer then uses
    // JUCE's standard check.
    juce::ComponentBoundsConstrainer* getEditorConstrainer() const
    {
        return editor != nullptr ? editor->getConstrainer() : nullptr;
    }

    /** What lies around the editor: the window manager's frame, the title bar, the banner. */
    juce::BorderSize<int> computeBorder() const
    {
        juce::BorderSize<int> frame;

        // The frame stays zero while the window has no peer, or when the peer can't tell its frame
        // size yet.
        if (auto* peer = owner.getPeer())
            if (const auto frameSize = peer->getFrameSizeIfPresent())
                frame = *frameSize;

        // At the top, the title bar's 32 and the banner's 32 add up to 64, besides the frame and
        // the window's own border.
        return frame.addedTo (owner.getContentComponentBorder())
            .addedTo (juce::BorderSize<int> { showBanner ? Banner::height : 0, 0, 0, 0 });
    }

private:
    struct Banner : juce::Component
    {
        static constexpr int height = 32;

        Banner()
        {
            setOpaque (true);
            addAndMakeVisible (text);
            addAndMakeVisible (settingsButton);
        }

        void paint (juce::Graphics& g) override
        {
            auto r = getLocalBounds();
            g.setColour (findColour (StandaloneLookAndFeel::bannerLineColourId));
            // Taking the line off r first leaves the background the rest, so the two fills
            // together cover the whole area, as an opaque component must.
            g.fillRect (r.removeFromBottom (1));
            g.setColour (findColour (StandaloneLookAndFeel::bannerBackgroundColourId));
            g.fillRect (r);
        }

        void resized() override
        {
            auto r = getLocalBounds().withTrimmedBottom (1).reduced (6, 4);
            // The button fits its width to the row height, 32 - 1 - 2 * 4 = 23, before the next
            // line reads that width to cut its place from the right.
            settingsButton.changeWidthToFitText (r.getHeight());
            settingsButton.setBounds (r.removeFromRight (settingsButton.getWidth()));
            text.setBounds (r.withTrimmedRight (6));
        }

        juce::Label text { {}, TRANS ("Audio input is muted to avoid feedback loop") };
        juce::TextButton settingsButton { TRANS ("Settings...") };
    };

    static std::unique_ptr<juce::AudioProcessorEditor> createEditor (juce::AudioProcessor& processor)
    {
        // createEditorIfNeeded() registers the editor as the processor's active one but leaves its
        // ownership to the caller, hence the editorBeingDeleted() call in the destructor.
        if (processor.hasEditor())
            return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());

        return std::make_unique<juce::GenericAudioProcessorEditor> (processor);
    }

    // Applies a mute change by resizing the content; the window fits itself to its content and
    // follows. An editor shown at 600 by 400 makes the content 600 by 432 with the banner and 600
    // by 400 without it.
    void inputMutedChanged (bool muted)
    {
        showBanner = muted;
        banner.setVisible (showBanner);

        if (editor != nullptr)
        {
            const auto size = getSizeToContainEditor();
            setSize (size.getWidth(), size.getHeight() + (showBanner ? Banner::height : 0));
        }
    }

    void valueChanged (juce::Value& value) override { inputMutedChanged ((bool) value.getValue()); }

    // Called when the editor resizes itself, and also when resized() places it. Fitting the
    // content runs resized() again, and the flag limits that nested run to moving the editor,
    // which ends the loop.
    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);

        if (editor != nullptr)
        {
            const auto size = getSizeToContainEditor();
            setSize (size.getWidth(), size.getHeight() + (showBanner ? Banner::height : 0));
        }
    }

    juce::Rectangle<int> getSizeToContainEditor() const
    {
        // getLocalArea() applies the editor's transform, so this is the room it takes up here: 600
        // by 400 at a scale of 1.5 gives 900 by 600.
        return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
    }

    StandaloneWindow& owner;
    Banner banner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    bool showBanner = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

//==============================================================================
/** Gives the window only sizes the editor accepts, so that a drag on the window's edge
    resizes it once, to the editor's choice, instead of twice. */
class StandaloneWindow::Constrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit Constrainer (StandaloneWindow& window)
        : owner (window)
    {}

    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override
    {
        // The window gets this constrainer before it has content, and loses its content during a
        // reset, so null is a normal answer here.
        auto* content = owner.getContent();
        auto* editorConstrainer = content != nullptr ? content->getEditorConstrainer() : nullptr;

        if (editorConstrainer == nullptr)
        {
            juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                           isStretchingLeft, isStretchingBottom, isStretchingRight);
            return;
        }

        const auto border = content->computeBorder();
        const auto requested = bounds;

        // The editor's constrainer judges editor sizes, so the border comes off both rectangles
        // before the check and goes back on after it. With a border of 64 at the top and none at
        // the bottom, a requested height of 500 is checked as 436.
        border.subtractFrom (bounds);
        editorConstrainer->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                                        isStretchingLeft, isStretchingBottom, isStretchingRight);
        border.addTo (bounds);
        // Only the size of the editor's answer is kept. The position returns to the requested one,
        // and the lines below then pin the edge opposite the dragged one.
        bounds = bounds.withPosition (requested.getPosition());

        // The edge that is not dragged stays where it was.
        if (isStretchingTop && ! isStretchingBottom)
            bounds = bounds.withBottomY (previousBounds.getBottom());
        if (! isStretchingTop && isStretchingBottom)
            bounds = bounds.withY (previousBounds.getY());
        // If the right edge is at 800 and a drag asks for a width of 600 but gets 620, the left
        // edge lands at 180 instead of 200.
        if (isStretchingLeft && ! isStretchingRight)
            bounds = bounds.withRightX (previousBounds.getRight());
        if (! isStretchingLeft && isStretchingRight)
            bounds = bounds.withX (previousBounds.getX());
    }

private:
    StandaloneWindow& owner;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (const juce::String& title,
                                    StandaloneLookAndFeel& lookAndFeelToUse,
                                    juce::PropertySet* settings)
    : juce::DocumentWindow (title,
                            lookAndFeelToUse.findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      lookAndFeel (lookAndFeelToUse),
      constrainer (std::make_unique<Constrainer> (*this))
{
    setLookAndFeel (&lookAndFeel);
    setTitleBarHeight (windowTitleBarHeight);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setConstrainer (constrainer.get());

    // Called on Component because the button sits in the title bar, beside the content;
    // ResizableWindow redeclares this method to discourage adding children directly to the window.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };

#ifdef JucePlugin_PreferredChannelConfigurations
    // The macro expands to brace pairs of input and output counts: {1, 1}, {2, 2} would give two
    // entries.
    juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfiguration (
        channels, juce::numElementsInArray (channels));
#else
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfiguration;
#endif

    // The first false leaves the settings in the caller's ownership; the last one turns off the
    // automatic opening of MIDI devices.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                   channelConfiguration, false);

    // Needs pluginHolder, and sizes the window to the editor, so it has to come before the
    // placement below reads getWidth() and getHeight().
    updateContent();

    // Where the window was last time, if that is still on a screen; else centred.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto bounds = displays.getPrimaryDisplay()->userArea.withSizeKeepingCentre (getWidth(), getHeight());

    if (settings != nullptr)
    {
        constexpr int unset = -100;
        const auto x = settings->getIntValue ("windowX", unset);
        const auto y = settings->getIntValue ("windowY", unset);

        // A missing key reads as unset, and unless both coordinates are there the centred bounds
        // stay.
        if (x != unset && y != unset)
        {
            const auto screen = displays.getDisplayForRect (bounds.withPosition (x, y))->userArea;
            // Keeps the whole window inside the screen's user area: on a screen from 0 to 1920, a
            // window 600 wide saved at x 1700 moves to 1320. The jmax() calls keep the upper limit
            // from dropping below the lower one, so a window larger than the screen starts at its
            // top left.
            bounds.setPosition (
                juce::jlimit (screen.getX(), juce::jmax (screen.getX(), screen.getRight() - getWidth()), x),
                juce::jlimit (screen.getY(), juce::jmax (screen.getY(), screen.getBottom() - getHeight()), y));
        }
    }

    setBoundsConstrained (bounds);

    // A generic editor made in createEditor() isn't registered as the active one, so this step is
    // then skipped.
    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    // The dialogs go first because they use what is released below: the settings dialog the
    // holder's device manager, the file dialog the browser. A dialog already closed has reset its
    // SafePointer, and deleting null does nothing.
    delete settingsDialog.getComponent();
    delete stateFileDialog.getComponent();
    stateFileBrowser = nullptr;
    // Playback stops before anything it uses is taken down, and the content goes before the holder
    // because the editor refers to the holder's processor.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
    setLookAndFeel (nullptr);
}

StandaloneWindow::Content* StandaloneWindow::getContent() const
{
    // Null between clearContentComponent() and the next updateContent().
    return dynamic_cast<Content*> (getContentComponent());
}

void StandaloneWindow::closeButtonPressed()
{
    // The window's destructor writes only the position, so the effect's state is saved here while
    // the processor still exists.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();

    // 32 - 2 * 4 leaves a button 24 high, placed at (8, 4).
    const auto height = getTitleBarHeight() - 2 * optionsButtonMargin;
    optionsButton.changeWidthToFitText (height);
    optionsButton.setTopLeftPosition (2 * optionsButtonMargin, optionsButtonMargin);
}

void StandaloneWindow::updateContent()
{
    // Earlier content must be cleared before this call: createEditorIfNeeded() would otherwise
    // return the editor that the old content still owns.
    auto content = std::make_unique<Content> (*this);
    // Passing true fits the window to the content now and on its later setSize() calls, which
    // Content relies on to resize the window.
    setContentOwned (content.release(), true);
}

void StandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetItem, TRANS ("Reset to default state"));

    // The call returns at once, and the window may be gone when the answer arrives; the
    // SafePointer is null then.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                        [window = juce::Component::SafePointer<StandaloneWindow> (this)] (int itemId) {
        if (window != nullptr)
            window->menuItemChosen (itemId);
    });
}

void StandaloneWindow::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case audioSettingsItem:
            showAudioSettings();
            break;
        case saveStateItem:
            chooseStateFile (true);
            break;
        case loadStateItem:
            chooseStateFile (false);
            break;
        case resetItem:
            resetToDefaultState();
            break;
        default:
            break;
    }
}

void StandaloneWindow::showAudioSettings()
{
    // The pointer resets itself when the dialog is deleted, so non-null means that one is still
    // open.
    if (settingsDialog != nullptr)
    {
        settingsDialog->toFront (true);
        return;
    }

    auto& processor = *pluginHolder->processor;
    int maxInputs = 0, maxOutputs = 0;

    // Later sources override earlier ones: the first channel configuration gives the limits, then
    // a main bus, where there is one, replaces them with its default channel count. An entry of
    // {2, 2} with a mono input bus and a stereo output bus ends as 1 and 2.
    if (! pluginHolder->channelConfiguration.isEmpty())
    {
        const auto& preferred = pluginHolder->channelConfiguration.getReference (0);
        maxInputs = juce::jmax (0, (int) preferred.numIns);
        maxOutputs = juce::jmax (0, (int) preferred.numOuts);
    }

    if (auto* bus = processor.getBus (true, 0))
        maxInputs = juce::jmax (0, bus->getDefaultLayout().size());

    if (auto* bus = processor.getBus (false, 0))
        maxOutputs = juce::jmax (0, bus->getDefaultLayout().size());

    // shouldMuteInput is the Value that Content listens to, so the dialog's toggle shows or hides
    // the banner straight away.
    auto content = std::make_unique<StandaloneAudioSettings> (pluginHolder->deviceManager, maxInputs, maxOutputs,
                                                              processor.producesMidi(), pluginHolder->shouldMuteInput,
                                                              pluginHolder->getProcessorHasPotentialFeedbackLoop());
    content->setLookAndFeel (&lookAndFeel);
    // The width of 500 is final; the height is provisional, since the selector needs a width
    // before it can settle the height that the next call takes over.
    content->setSize (500, 550);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release());
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.dialogBackgroundColour = lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    // The dialog owns the content and deletes itself when closed; settingsDialog merely watches
    // it.
    settingsDialog = options.launchAsync();

    if (settingsDialog != nullptr)
        settingsDialog->setLookAndFeel (&lookAndFeel);
}

// JUCE's file chooser would fall back to its own dialog here (no native one on a bare Linux
// desktop), drawn by the Desktop default look-and-feel: the same dialog, made here.
void StandaloneWindow::chooseStateFile (bool forSaving)
{
    // One dialog serves both directions: choosing to load while the save dialog is open brings
    // that one forward.
    if (stateFileDialog != nullptr)
    {
        stateFileDialog->toFront (true);
        return;
    }

    using Browser = juce::FileBrowserComponent;
    const auto browserFlags = forSaving ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                                        : Browser::openMode | Browser::canSelectFiles;

    // Replacing the previous browser is possible only because its dialog, which refers to it
    // without owning it, is gone by the check above.
    stateFileBrowser = std::make_unique<Browser> (browserFlags, pluginHolder->getLastFile(), nullptr, nullptr);
    stateFileBrowser->setLookAndFeel (&lookAndFeel);

    auto dialog = std::make_unique<juce::FileChooserDialogBox> (
        forSaving ? TRANS ("Save current state") : TRANS ("Load a saved state"), juce::String(), *stateFileBrowser,
        forSaving, lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    dialog->setLookAndFeel (&lookAndFeel);
    dialog->centreWithDefaultSize (this);

    stateFileDialog = dialog.release();
    // The final true makes the dialog delete itself once dismissed. The browser belongs to the
    // window and lives on, so the callback can still read the selection; a result of 0 means
    // cancelled.
    stateFileDialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [window = juce::Component::SafePointer<StandaloneWindow> (this), forSaving] (int result) {
        if (window != nullptr && result != 0 && window->stateFileBrowser != nullptr)
            window->stateFileChosen (forSaving, window->stateFileBrowser->getSelectedFile (0));
        }),
        true);
}

void StandaloneWindow::stateFileChosen (bool forSaving, const juce::File& file)
{
    if (file == juce::File())
        return;

    // The holder's getLastFile() reads this key, so the next dialog starts from this file. It is
    // stored before the outcome is known, and so stays even if the access below fails.
    if (auto* settings = pluginHolder->settings.get())
        settings->setValue ("lastStateFile", file.getFullPathName());

    auto& processor = *pluginHolder->processor;
    juce::MemoryBlock data;

    if (forSaving)
    {
        processor.getStateInformation (data);

        // replaceWithData() writes to a temporary file and then swaps it in, so a failed write
        // leaves an existing file as it was.
        if (! file.replaceWithData (data.getData(), data.getSize()))
            showError (TRANS ("Error whilst saving"), TRANS ("Couldn't write to the specified file!"));
    }
    else if (file.loadFileAsData (data))
    {
        processor.setStateInformation (data.getData(), (int) data.getSize());
    }
    else
    {
        showError (TRANS ("Error whilst loading"), TRANS ("Couldn't read from the specified file!"));
    }
}

void StandaloneWindow::showError (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton (TRANS ("OK"))
                                      .withAssociatedComponent (this),
                                  nullptr);
}

void StandaloneWindow::resetToDefaultState()
{
    // Teardown runs from user to used: playback, then the editor, then the processor it refers to.
    // The rebuild below runs the other way round, with playback last.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Otherwise the state saved earlier could come back at the next start if the program ended
    // without saving again.
    if (auto* settings = pluginHolder->settings.get())
        settings->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

} // namespace vn::Zorch2

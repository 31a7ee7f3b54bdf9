#pragma once

#include "editor/standalone/StandaloneLookAndFeel.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's own standalone support, whose player and settings this window uses: a header made for
// inclusion after the modules above.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace vn::Zorch2
{

/** The standalone program's main window: a title bar with the Options menu (audio settings,
    saving and loading the state, reset), a banner while the audio input is muted, and the
    editor. JUCE's StandaloneFilterWindow does the same, but draws all of it with the Desktop
    default look-and-feel, which the editor makes its own: here the window, its menus and the
    settings dialog are drawn by the given look-and-feel, the editor by its own.
*/
class StandaloneWindow : public juce::DocumentWindow
{
public:
    /** The settings hold the audio setup, the effect's state and the window's position; they
        and the look-and-feel must outlive the window. */
    StandaloneWindow (const juce::String& title, StandaloneLookAndFeel&, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }

    void closeButtonPressed() override;
    void resized() override;

    /** Opens the audio and MIDI settings dialog, or brings the open one to the front. */
    void showAudioSettings();

private:
    class Content;
    class Constrainer;

    void showOptionsMenu();
    void menuItemChosen (int itemId);
    void chooseStateFile (bool forSaving);
    void stateFileChosen (bool forSaving, const juce::File&);
    void showError (const juce::String& title, const juce::String& message);
    void resetToDefaultState();
    void updateContent();
    Content* getContent() const;

    StandaloneLookAndFeel& lookAndFeel;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    juce::TextButton optionsButton { TRANS ("Options") };
    std::unique_ptr<Constrainer> constrainer;
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    std::unique_ptr<juce::FileBrowserComponent> stateFileBrowser;
    juce::Component::SafePointer<juce::FileChooserDialogBox> stateFileDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace vn::Zorch2

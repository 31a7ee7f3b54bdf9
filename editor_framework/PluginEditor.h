#pragma once

#include "LookAndFeel.h"
#include "PluginMoveDetector.h"
#include "core/GlobalSettings.h"
#include "update/UpdateChangeLogComponent.h"
#include "update/UpdateCheckGate.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace vn::pluginCore
{

class PluginProcessor;

/** The maker's editor base: a shared default look-and-feel, size handling that keeps the window
    on its display and remembers the chosen size, a watcher of the host's window, and the editor
    side of the daily update check. Products derive from it, build their children and supply the
    two size hooks.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public UpdateChecker::Listener,
                     public PluginMoveDetector::Listener
{
public:
    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void focusLost (FocusChangeType) override;
    int getControlParameterIndex (juce::Component&) override;

    /** Minimum and maximum editor size, minimum first. */
    virtual std::pair<juce::Point<int>, juce::Point<int>> getResizeLimits() const = 0;
    /** Width / height to keep; 0 leaves the proportions free. */
    virtual double getFixedAspectRatio() const = 0;

    void updateCheckFinished (UpdateChecker&, bool updateAvailable, juce::int64 releaseDate) override;
    void changeLogReceived (UpdateChecker&, const juce::String& changeLog) override;

    virtual int getResizerSize();

    void hostActivationChanged (PluginMoveDetector&, bool becameInactive) override;
    void displayChanged (PluginMoveDetector&) override;
    void scaleModeChanged (PluginMoveDetector&, bool evenScale) override;

    /** Fits the editor into its display, places the resize corner and remembers the size. */
    void updateEditorSize();

    /** The size that fits a display's user area better, or nothing when the size fits: too wide
        becomes 10 px narrower than the area, too tall 100 px shorter, the other side following
        the aspect ratio (0 = free). */
    static std::optional<juce::Point<int>> correctedSize (juce::Point<int> size, juce::Point<int> available,
                                                          double aspectRatio);

    /** Holds the look-and-feel that is the desktop default while any editor is open. */
    struct DefaultPluginLookAndFeel
    {
        DefaultPluginLookAndFeel();
        ~DefaultPluginLookAndFeel();

        LookAndFeel lookAndFeel;
    };

    /** Watches the editor's own size. */
    struct PluginEditorListener : public juce::ComponentListener
    {
        explicit PluginEditorListener (PluginEditor& e)
            : editor (e)
        {}
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        PluginEditor& editor;
    };

    /** Shows the change log over the whole editor with every other child disabled. */
    void showChangeLog (const juce::String& text);

    /** Releases this editor's hold on the update gate, if it has one. */
    void releaseUpdateGate();

    std::shared_ptr<DefaultPluginLookAndFeel> defaultLookAndFeel;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    std::unique_ptr<PluginEditorListener> editorListener;
    PluginGlobalSettings globalSettings;
    PluginProcessor& pluginProcessor;
    UpdateChangeLogComponent changeLogOverlay;
    std::unique_ptr<PluginMoveDetector> moveDetector;
    juce::ComponentBoundsConstrainer constrainer;
    std::shared_ptr<UpdateCheckGate> updateGate;
    std::optional<UpdateCheckGate::Holder> updateGateHold;
    std::unique_ptr<UpdateChecker> updateChecker;
    bool checkForUpdates = true;
    juce::int64 lastChangeLogTime = 0;
    bool sizePersistenceEnabled = false;
    const juce::Displays::Display* currentDisplay = nullptr;

    /** The update banner: "An update is available (you have <version>)". */
    juce::Label& getUpdateBannerLabel() noexcept { return changeLogOverlay.titleLabel; }

    /** Time source of the change-log rule; tests replace it. */
    std::function<juce::int64()> currentTimeMs = [] { return juce::Time::currentTimeMillis(); };

private:
    void hideChangeLog();
    const juce::Displays::Display* findDisplayUnderCentre() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace vn::pluginCore

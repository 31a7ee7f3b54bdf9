#pragma once

#include "editor/AboutComponent.h"
#include "editor/MainComponent.h"
#include "editor/PluginFooterComponent.h"
#include "editor/PresetOverwriteConfirmationOverlay.h"
#include "editor/Zorch2LookAndFeel.h"
#include "editor/themes/ThemeMenuController.h"
#include "editor_framework/PluginEditor.h"
#include "editor_framework/PluginHeaderComponent.h"
#include "presets/ZorchPresetConverterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace vn::Zorch2
{

class PluginAudioProcessor;

/** The Zorch2 editor: header bar, main panel and footer in a window of fixed proportions
    (2.54) laid out on a 3114 x 1226 design, with the about box over it all.

    Colours: one product look-and-feel is the desktop default of the process while any editor
    is open (popups outside an editor use it). Each editor also has a look-and-feel of its own,
    sharing the process's fonts, that carries its instance's theme, so two instances with
    different themes each show their own.
*/
class PluginAudioProcessorEditor : public pluginCore::PluginEditor
{
public:
    explicit PluginAudioProcessorEditor (PluginAudioProcessor&);
    ~PluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    std::pair<juce::Point<int>, juce::Point<int>> getResizeLimits() const override;
    double getFixedAspectRatio() const override { return 2.54; }

    /** Applies the processor's current theme to this editor and repaints it. */
    void onThemeChanged();

    /** The presets manager's question before "Save" writes over the current preset. */
    void askBeforeOverwriting (const juce::String& presetName, std::function<void()> save);

    /** A change log waits while the overwrite question shows: one overlay at a time. */
    void changeLogReceived (pluginCore::UpdateChecker&, const juce::String& changeLog) override;

    /** The process-wide product look-and-feel, the desktop default while any editor lives. */
    struct DefaultPluginLookAndFeel
    {
        DefaultPluginLookAndFeel();
        ~DefaultPluginLookAndFeel();

        Zorch2LookAndFeel lookAndFeel;
    };

    /** Calls a function periodically on the message thread. */
    struct TimedCallback : private juce::Timer
    {
        explicit TimedCallback (std::function<void()> f)
            : callback (std::move (f))
        {}
        ~TimedCallback() override { stopTimer(); }

        void start (int periodMs) { startTimer (periodMs); }
        void stop() { stopTimer(); }
        bool isRunning() const noexcept { return isTimerRunning(); }
        void timerCallback() override { callback(); }

        std::function<void()> callback;
    };

    /** The header's title: the embedded drawing, or null when it cannot be parsed. */
    static std::unique_ptr<juce::Drawable> createTitleDrawing();

    Zorch2LookAndFeel& getThemedLookAndFeel() noexcept { return themedLookAndFeel; }

    std::shared_ptr<DefaultPluginLookAndFeel> productLookAndFeel;
    Zorch2LookAndFeel themedLookAndFeel;
    PluginAudioProcessor& productProcessor;
    MainComponent mainComponent;
    PluginFooterComponent footer;
    pluginCore::PluginHeaderComponent header;
    TimedCallback timedCallback;
    AboutComponent aboutComponent;
    std::unique_ptr<ZorchPresetConverterComponent> presetConverterComponent;
    ThemeMenuController themeMenuController;
    PresetOverwriteConfirmationOverlay overwriteOverlay;

private:
    /** Copies the theme's colours into this editor's look-and-feel and derives its colour ids. */
    void copyThemeIntoLookAndFeel();

    /** Shows whichever overlay waited for the other to close. */
    void showWaitingOverlay();

    bool tearingDown = false;

    /** An overlay that came while the other showed; at most one of each waits. */
    struct WaitingOverwriteQuestion
    {
        juce::String presetName;
        std::function<void()> save;
    };
    std::optional<WaitingOverwriteQuestion> waitingOverwriteQuestion;
    std::optional<juce::String> waitingChangeLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};

} // namespace vn::Zorch2

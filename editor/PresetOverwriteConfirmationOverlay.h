#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::Zorch2
{

/** Asks before "Save" writes over the current preset file: a dark veil over the whole editor
    with a panel holding a title, a message naming the preset and the buttons "Save" and
    "Cancel". It holds one pending save: "Save" hides the overlay and runs it, "Cancel" hides
    the overlay and drops it. While it shows nothing under it can be clicked.
*/
class PresetOverwriteConfirmationOverlay : public juce::Component
{
public:
    PresetOverwriteConfirmationOverlay();
    ~PresetOverwriteConfirmationOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The buttons' actions; nothing while the overlay is hidden. */
    void cancel();
    void confirm();

    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton cancelButton;
    juce::TextButton saveButton;
    juce::Rectangle<int> panelBounds;
    std::function<void()> pendingAction;

    /** Called each time a button has hidden the overlay (after the save ran, if it did). */
    std::function<void()> onAnswered;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetOverwriteConfirmationOverlay)
};

} // namespace vn::Zorch2

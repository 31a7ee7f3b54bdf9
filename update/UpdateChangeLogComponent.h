#pragma once

#include "update/DisplayTextComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::pluginCore
{

/** The overlay that shows a new version's change log over the whole editor: a dimmed
    background and a centred panel with a title, the text and the buttons "proceed to
    download page" and "close". The owner fills in the title, the text, the download address
    and the two callbacks, and shows and hides the overlay.
*/
class UpdateChangeLogComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0xC89320 // the panel; the outline and the text view's colours follow it
    };

    UpdateChangeLogComponent();
    ~UpdateChangeLogComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

    /** The panel's bounds for the current size. */
    juce::Rectangle<int> getPanelBounds() const;

    /** Called after the download button has opened the download page. */
    std::function<void()> onProceed;
    /** Called by the close button. */
    std::function<void()> onClose;

    /** Where the panel sits, in proportions of the overlay. */
    const juce::Rectangle<float> panelArea { 0.15f, 0.15f, 0.7f, 0.7f };

    juce::Label titleLabel;
    juce::TextButton downloadButton;
    juce::TextButton closeButton;
    DisplayTextComponent displayText;
    /** Opened in the default browser by the download button, unless empty. */
    juce::URL downloadPageUrl;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChangeLogComponent)
};

} // namespace vn::pluginCore

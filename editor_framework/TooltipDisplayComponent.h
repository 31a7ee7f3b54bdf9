#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** The footer's tooltip area: shows the tooltip of the component under the mouse, with runs
    between "**" markers in bold and the emphasis colour, in place of floating tooltip
    windows. Labels inside it get the smaller tooltip font.
*/
class TooltipDisplayComponent : public juce::Component,
                                public juce::Timer
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0C32AADA,
        textColourId = 0x0C32AADB,
        emphasisedTextColourId = 0x0C32AADC,
        defaultTextColourId = 0x0C32AADD
    };

    static constexpr int pollIntervalMs = 40;

    TooltipDisplayComponent();
    ~TooltipDisplayComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void timerCallback() override;

    /** Rebuilds the formatted text from displayedText (or defaultText) and repaints. */
    void updateTooltipLayout();

    /** The tooltip shown now; empty when there is none. */
    const juce::String& getDisplayedText() const noexcept { return displayedText; }
    const juce::AttributedString& getLayoutText() const noexcept { return layoutText; }
    /** How often the text was rebuilt; tells an unchanged poll from a rebuild. */
    int getLayoutCount() const noexcept { return layoutCount; }

    /** Shown while there is no tooltip; empty in this product. */
    juce::String defaultText;

private:
    juce::String displayedText;
    juce::Font normalFont, emphasisedFont;
    juce::Component* lastComponentUnderMouse = nullptr; // compared only, never dereferenced
    juce::String lastTooltip;
    juce::AttributedString layoutText;
    int layoutCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipDisplayComponent)
};

} // namespace vn::pluginCore

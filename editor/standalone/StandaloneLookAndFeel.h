#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::Zorch2
{

/** The look of the standalone program's own window around the editor: its title bar and
    Options button, the muted-input banner, the audio settings dialog and their menus.

    JUCE's V4 drawing at JUCE's sizes, in the product's colours (the built-in theme's dark
    background, light grey text, red accent) and its text face (Montserrat). The editor keeps
    its own look-and-feel: this one is set on the window and the dialog only, never made the
    default.
*/
class StandaloneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        bannerBackgroundColourId = 0x0C321301,
        bannerLineColourId = 0x0C321302
    };

    StandaloneLookAndFeel();
    ~StandaloneLookAndFeel() override;

    /** The product's text face at a height. */
    juce::Font getTextFont (float height) const;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    void drawToggleButton (juce::Graphics&,
                           juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&,
                                     juce::Graphics&,
                                     int w,
                                     int h,
                                     int titleSpaceX,
                                     int titleSpaceW,
                                     const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

private:
    juce::Typeface::Ptr textFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneLookAndFeel)
};

} // namespace vn::Zorch2

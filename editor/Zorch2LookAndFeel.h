#pragma once

#include "editor/DrawnGlyphs.h"
#include "editor_framework/LookAndFeel.h"
#include "editor_framework/PluginHeaderComponent.h"
#include "editor_framework/PresetsBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::Zorch2
{

/** Text height of a component: the size class in its property "cat" (0 to 6, absent 3) in
    pixels of the 1226 px high design, scaled to the height of the enclosing editor and by the
    property "fontScale" (absent 1).
*/
float getFontHeightForComponent (const juce::Component&);

/** The product's look-and-feel: the theme's colours turned into colour ids, the two embedded
    faces (Montserrat Regular for texts, Azeret Mono Light for values), and the layout of the
    header and presets bars.

    Each editor has its own instance, coloured by that editor's theme (see
    PluginAudioProcessorEditor).
*/
class Zorch2LookAndFeel : public pluginCore::LookAndFeel,
                          public pluginCore::PluginHeaderComponent::LookAndFeelMethods,
                          public pluginCore::PresetsBar::LookAndFeelMethods
{
public:
    /** The two faces, made once per process from the embedded font data. */
    struct Fonts
    {
        Fonts();

        juce::Font regular, mono;
    };

    Zorch2LookAndFeel();
    ~Zorch2LookAndFeel() override;

    /** Writes the colour ids that follow the theme from backgroundColour and mainColour.
        Tells no component: the caller sends the look-and-feel change. */
    void applyThemeColours();

    //==============================================================================
    // Buttons and toggles
    juce::Path getTickShape (float height) override;
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&,
                           juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&,
                      juce::Component&,
                      float x,
                      float y,
                      float w,
                      float h,
                      bool ticked,
                      bool isEnabled,
                      bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&,
                             juce::DrawableButton&,
                             bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    // Alert windows, caret, bubbles
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawBubble (juce::Graphics&,
                     juce::BubbleComponent&,
                     const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // Popup menus and combo boxes
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&,
                                       const juce::Rectangle<int>& area,
                                       bool isHighlighted,
                                       const juce::PopupMenu::Item&,
                                       const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeader (juce::Graphics&,
                                     const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text,
                                    bool isSeparator,
                                    int standardMenuItemHeight,
                                    int& idealWidth,
                                    int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Labels and sliders
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Window frame
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    // Icon buttons
    void drawFilledPathButton (juce::Graphics&,
                               pluginCore::FilledPathButton&,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown,
                               juce::BorderSize<int> pathBorder) override;

    //==============================================================================
    void layoutPluginHeader (pluginCore::PluginHeaderComponent&,
                             pluginCore::PresetsBar& presetsBar,
                             juce::DrawableButton& undoButton,
                             juce::DrawableButton& redoButton,
                             juce::DrawableButton& logoButton,
                             juce::DrawableButton& titleButton,
                             pluginCore::AnimatedFilledPathButton& randomiseButton,
                             juce::DrawableButton& aButton,
                             juce::DrawableButton& copyButton,
                             juce::DrawableButton& bButton) override;
    void layoutPluginHeaderWithBurgerButton (pluginCore::PluginHeaderComponent&,
                                             juce::DrawableButton& burgerButton,
                                             pluginCore::PresetsBar& presetsBar,
                                             juce::DrawableButton& undoButton,
                                             juce::DrawableButton& redoButton,
                                             juce::DrawableButton& logoButton,
                                             juce::DrawableButton& titleButton,
                                             pluginCore::AnimatedFilledPathButton& randomiseButton,
                                             juce::DrawableButton& aButton,
                                             juce::DrawableButton& copyButton,
                                             juce::DrawableButton& bButton) override;
    void layoutPresetsBar (pluginCore::PresetsBar&,
                           juce::TextButton& nameButton,
                           juce::DrawableButton& previousButton,
                           juce::DrawableButton& nextButton) override;

    //==============================================================================
    /** The value text of every slider: presses, drags and wheel turns on it reach a rotary
        slider, and its text editor starts where the value text was drawn. */
    class SliderLabelComp : public juce::Label
    {
    public:
        SliderLabelComp() = default;
        ~SliderLabelComp() override = default;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    protected:
        juce::TextEditor* createEditorComponent() override;
    };

    /** Implemented by the note-value knob of the LFOs: a click on its value text opens its menu
        and presses reach its slider instead of the label's own. */
    struct NoteValueControl
    {
        virtual ~NoteValueControl() = default;
        virtual juce::Slider& getNoteValueSlider() = 0;
        virtual juce::PopupMenu& getNoteValueMenu() = 0;
    };

    //==============================================================================
    juce::Colour backgroundColour { 0xff171616 };
    juce::Colour mainColour { 0xffb91b18 };
    juce::Colour lfoAColour { 0xffc69858 };
    juce::Colour lfoBColour { 0xff4c84d6 };

    std::shared_ptr<Fonts> productFonts;
    juce::Font monoFont;
    juce::Font productRegularFont;

private:
    DrawnGlyphs drawnGlyphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zorch2LookAndFeel)
};

/** Where the header's and the presets bar's children go; pure functions of the bar's size so
    the rules are testable without the components. */
namespace headerLayout
{
    struct HeaderRects
    {
        juce::Rectangle<int> burger, presetsBar, undo, redo, logo, title, randomise, a, copy, b;
    };

    HeaderRects layout (int width, int height, bool withBurgerButton);

    struct PresetsBarRects
    {
        juce::Rectangle<int> name, previous, next;
    };

    PresetsBarRects layoutPresetsBar (int width, int height, bool compact);
} // namespace headerLayout

} // namespace vn::Zorch2

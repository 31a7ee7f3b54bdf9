#pragma once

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

    One instance is shared by every open editor of the process; each editor writes its own
    theme into it before it paints (see PluginAudioProcessorEditor).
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

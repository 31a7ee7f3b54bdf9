#pragma once

#include "ConfirmDialogComponent.h"
#include "FilledPathButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vn::pluginCore
{

/** Height at which a text fits the width: the given height when it already fits, else the
    height scaled down by how much it is too wide (truncated). */
int fitFontHeightToWidth (const juce::Font& font, int width, int height, const juce::String& text);

/** The maker's look-and-feel, shared by every product: default colours of the maker's
    components, the embedded fonts, the editor's current size (kept by the editor so that a
    product can scale its text) and a lighter drawing of some JUCE components.
*/
class LookAndFeel : public juce::LookAndFeel_V4,
                    public FilledPathButton::LookAndFeelMethods,
                    public ConfirmDialogComponent::LookAndFeelMethods
{
public:
    enum ColourIds
    {
        footerBackgroundColourId = 0x0C321192
    };

    /** The embedded font set, made once per process and shared. */
    struct VnFonts
    {
        VnFonts();

        juce::Font barlowRegular, barlowSemiBold, barlowBold, barlowMonoMedium;
    };

    LookAndFeel();
    ~LookAndFeel() override;

    void drawScrollbar (juce::Graphics&,
                        juce::ScrollBar&,
                        int x,
                        int y,
                        int width,
                        int height,
                        bool isScrollbarVertical,
                        int thumbStartPosition,
                        int thumbSize,
                        bool isMouseOver,
                        bool isMouseDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&,
                                   const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour,
                                   bool isOpen,
                                   bool isMouseOver) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawFileBrowserRow (juce::Graphics&,
                             int width,
                             int height,
                             const juce::File& file,
                             const juce::String& filename,
                             juce::Image* icon,
                             const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription,
                             bool isDirectory,
                             bool isItemSelected,
                             int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;
    juce::Font getPopupMenuFont() override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;

    void layoutConfirmDialogComponent (ConfirmDialogComponent&,
                                       juce::Label& message,
                                       juce::Button& first,
                                       juce::Button& second) override;
    void drawFilledPathButton (juce::Graphics&,
                               FilledPathButton&,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown,
                               juce::BorderSize<int> padding) override;

    /** A caret of a chosen width (1 px here instead of JUCE's 2). */
    class MyCaretComponent : public juce::CaretComponent
    {
    public:
        explicit MyCaretComponent (juce::Component* keyFocusOwner)
            : juce::CaretComponent (keyFocusOwner)
        {}
        void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

        int caretWidth = 1;
    };

    int editorHeight = 100;
    int editorWidth = 100;

protected:
    std::shared_ptr<VnFonts> fonts;

public:
    juce::Font regularFont, semiBoldFont, boldFont, monoMediumFont;
    juce::Font monoTextFont, textFont, boldTextFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace vn::pluginCore

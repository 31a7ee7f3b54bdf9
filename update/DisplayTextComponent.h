#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** A read-only, word-wrapped text view on a rounded background, without caret or outline. */
class DisplayTextComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0cbdef31, // the rounded background and the text view's background
        textColourId = 0x0cbdef32
    };

    DisplayTextComponent();
    ~DisplayTextComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

    /** The owner puts the text in with setText (no change notification). */
    juce::TextEditor textEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayTextComponent)
};

} // namespace vn::pluginCore

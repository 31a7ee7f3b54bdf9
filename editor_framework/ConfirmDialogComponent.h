#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::pluginCore
{

/** A small in-window question: a message and two buttons that answer false or true. The owner
    places it and decides what the answer does; the dialog never hides itself. */
class ConfirmDialogComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0cef0210,
        textColourId = 0x0cef14a0
    };

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void layoutConfirmDialogComponent (ConfirmDialogComponent&,
                                                   juce::Label& message,
                                                   juce::Button& first,
                                                   juce::Button& second) = 0;
    };

    ConfirmDialogComponent (const juce::String& message,
                            const juce::String& firstButtonText,
                            const juce::String& secondButtonText);

    std::function<void (bool)> onResult;

    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::TextButton& getFirstButton() noexcept { return firstButton; }
    juce::TextButton& getSecondButton() noexcept { return secondButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

private:
    juce::Label messageLabel;
    juce::TextButton firstButton, secondButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmDialogComponent)
};

} // namespace vn::pluginCore

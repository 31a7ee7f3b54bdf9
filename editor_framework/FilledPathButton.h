#pragma once

#include "AnimatedComponent.h"
#include "ComponentIgnoringRightButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vn::pluginCore
{

/** An icon button drawn from a filled path; all drawing is the look-and-feel's. */
class FilledPathButton : public juce::Button
{
public:
    enum ColourIds
    {
        buttonDownColourId = 0x1320100,
        buttonColourId = 0x1320101,
        buttonOverColourId = 0x1320102,
        pathOnColourId = 0x1320103,
        pathColourId = 0x1320104,
        pathOverColourId = 0x1320105
    };

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void drawFilledPathButton (juce::Graphics&,
                                           FilledPathButton&,
                                           bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown,
                                           juce::BorderSize<int> padding) = 0;
    };

    FilledPathButton (const juce::String& buttonName, const juce::Path& path);
    ~FilledPathButton() override;

    /** Replaces the paths of every state. */
    void setPath (const juce::Path& path);

    juce::Path normalPath, downPath, overPath;
    juce::BorderSize<int> pathPadding;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilledPathButton)
};

/** A path button that ignores popup-menu clicks, fires on the press and animates hover and
    press through its own animator. */
class AnimatedFilledPathButton : public AnimatedComponent<ComponentIgnoringRightButton<FilledPathButton>>
{
public:
    AnimatedFilledPathButton (const juce::String& buttonName, const juce::Path& path);
    ~AnimatedFilledPathButton() override;

    static constexpr int animationMs = 120;
};

} // namespace vn::pluginCore

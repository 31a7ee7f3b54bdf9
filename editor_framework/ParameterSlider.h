#pragma once

#include "editor_framework/AnimatedComponent.h"
#include "editor_framework/ComponentIgnoringRightButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::pluginCore
{

/** The slider of every knob and fader: a juce::Slider with a mouse animator (attached by the
    owner when it wants hover feedback), popup-menu clicks left to the owner, an optional
    reversed mapping, per-thumb tooltips for range sliders and a hook for styling the popup
    value bubble.
*/
class ParameterSlider : public ComponentIgnoringRightButton<AnimatedComponent<juce::Slider>>
{
public:
    enum Thumb
    {
        valueThumb = 0,
        minimumThumb = 1,
        maximumThumb = 2
    };

    explicit ParameterSlider (juce::Slider::SliderStyle style);
    ~ParameterSlider() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    /** The thumb last found under the mouse on a range slider. */
    int getHoveredThumb() const noexcept { return hoveredThumb; }

    /** Called with the popup value bubble whenever the slider touches it; empty by default. */
    std::function<void (juce::BubbleComponent&)> popupBubbleCustomiser;

    juce::String minThumbTooltip, maxThumbTooltip;
    /** When true the popup bubble is left exactly as JUCE made it. */
    bool keepDefaultPopupBubble = false;
    /** When true the maximum lies at the start of the track. */
    bool reversed = false;

private:
    using Base = ComponentIgnoringRightButton<AnimatedComponent<juce::Slider>>;

    void updateHoveredThumb (const juce::MouseEvent&);
    void customisePopupBubble();

    int hoveredThumb = valueThumb;
    // Whether the slider itself took the current press; drags and the release of a press
    // it did not take never reach it, and the release of one it took always does.
    bool pressTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};

} // namespace vn::pluginCore

/*
 * Filters mouse events before juce::Slider acts on them, flips the value mapping on request and
 * tracks the nearest thumb of range sliders. A press decides whether its drags and release are
 * passed on, through one flag held until the release. Moves and accepted presses also restyle the
 * popup bubble, after the slider has handled the event.
 */
#include "editor_framework/ParameterSlider.h"

#include <cmath>

namespace vn::pluginCore
{

ParameterSlider::ParameterSlider (juce::Slider::SliderStyle style)
    : Base (style, juce::Slider::TextBoxBelow)
{}

ParameterSlider::~ParameterSlider() = default;

void ParameterSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    updateHoveredThumb (e);
    customisePopupBubble();
}

void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    // Overwritten on each press, so a refused press also blocks the drags and release that follow
    // it.
    pressTaken = isPlainClick (e.mods);

    if (! pressTaken)
        return;

    // The qualified call goes straight to juce::Slider, skipping any override in the base
    // templates.
    juce::Slider::mouseDown (e);
    customisePopupBubble();
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    // juce::Slider keeps following drags after a press it never saw.
    if (pressTaken)
        juce::Slider::mouseDrag (e);
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    // The release closes the gesture its press opened, whatever the buttons are by then.
    if (std::exchange (pressTaken, false))
        juce::Slider::mouseUp (e);
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isPlainClick (e.mods) && isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

double ParameterSlider::proportionOfLengthToValue (double proportion)
{
    // Flipped before the slider's range and skew apply; valueToProportionOfLength flips after
    // them, so the two stay inverses. Reversed on a linear 0 to 10 range, 0.25 becomes 0.75 and
    // gives 7.5.
    return juce::Slider::proportionOfLengthToValue (reversed ? 1.0 - proportion : proportion);
}

double ParameterSlider::valueToProportionOfLength (double value)
{
    const auto proportion = juce::Slider::valueToProportionOfLength (value);
    return reversed ? 1.0 - proportion : proportion;
}

void ParameterSlider::updateHoveredThumb (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! (isTwoValue() || isThreeValue()))
        return;

    const auto mouse = isVertical() ? e.position.y : e.position.x;
    const auto distanceTo = [mouse] (float position) { return std::abs (mouse - position); };

    // The 0.1 px offsets separate coinciding thumbs: with both at 50, a mouse at 52 is 2.1 from
    // minimum and 1.9 from maximum, so maximum wins.
    const auto dMin = distanceTo (getPositionOfValue (getMinValue()) - 0.1f);
    const auto dMax = distanceTo (getPositionOfValue (getMaxValue()) + 0.1f);

    int thumb;

    if (isTwoValue())
    {
        thumb = dMax <= dMin ? maximumThumb : minimumThumb;
    }
    else
    {
        const auto dValue = distanceTo (getPositionOfValue (getValue()));

        // The value thumb wins only when strictly nearer than both others; ties go to an end
        // thumb.
        if (dValue >= dMin && dMax >= dMin)
            thumb = minimumThumb;
        else if (dValue >= dMax)
            thumb = maximumThumb;
        else
            thumb = valueThumb;
    }

    if (thumb == hoveredThumb)
        return;

    hoveredThumb = thumb;

    if (thumb == maximumThumb)
        setTooltip (maxThumbTooltip);
    else if (thumb == minimumThumb)
        setTooltip (minThumbTooltip);

    repaint();
}

void ParameterSlider::customisePopupBubble()
{
    if (keepDefaultPopupBubble)
        return;

    if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (getCurrentPopupDisplay()))
    {
        // Cleared before the customiser runs, so an effect it sets survives.
        bubble->setComponentEffect (nullptr);

        if (popupBubbleCustomiser != nullptr)
            popupBubbleCustomiser (*bubble);
    }
}

} // namespace vn::pluginCore

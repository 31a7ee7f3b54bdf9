/*
 * Ties a juce::Slider to one parameter in both directions. The constructor gives the slider the
 * parameter's text conversions and range, pushes the current value into it and only then starts
 * listening. Parameter changes come in through link and setValue, and slider changes go out
 * through sliderValueChanged. While setValue runs, ignoreCallbacks keeps the first path from
 * feeding the second.
 */
#include "editor_framework/SliderParameterAttachment.h"

namespace vn::pluginCore
{

SliderParameterAttachment::SliderParameterAttachment (juce::RangedAudioParameter& parameter,
                                                      juce::Slider& sliderToUse,
                                                      juce::UndoManager* undoManager)
    : slider (sliderToUse),
      link (
          parameter,
          [this] (float value) { setValue (value); },
          undoManager)
{
    // The slider keeps these lambdas after the attachment is gone, and they hold the parameter by
    // reference, so the parameter must outlive them.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text) {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };
    slider.textFromValueFunction = [&parameter] (double value) {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider works in doubles over the parameter's own float mapping, so that snapping
    // and skew match the parameter exactly.
    auto range = parameter.getNormalisableRange();

    // The lambda owns a copy of the float range and overwrites its bounds on each call, which is
    // why it and its users are mutable.
    auto withBounds = [range] (double start, double end) mutable -> juce::NormalisableRange<float>& {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };

    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end,
                                                  [withBounds] (double start, double end, double normalised) mutable {
        return (double) withBounds (start, end).convertFrom0to1 ((float) normalised);
                                                 },
                                                  [withBounds] (double start, double end, double value) mutable {
        return (double) withBounds (start, end).convertTo0to1 ((float) value);
    },
        [withBounds] (double start, double end, double value) mutable {
        return (double) withBounds (start, end).snapToLegalValue ((float) value);
        }
    };
    // The constructor that takes conversion functions leaves these fields at their defaults, so
    // they are copied separately.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;

    slider.setNormalisableRange (sliderRange);

    sendInitialUpdate();
    // setValue sends no notification when the slider already holds the value, so valueChanged is
    // called by hand.
    slider.valueChanged();
    slider.addListener (this);
}

SliderParameterAttachment::~SliderParameterAttachment() { slider.removeListener (this); }

void SliderParameterAttachment::setValue (float newValue)
{
    // This works only with the synchronous notification below: an asynchronous one would arrive
    // after the flag is reset and write the value back.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void SliderParameterAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        link.setValueAsPartOfGesture ((float) slider.getValue());
}

} // namespace vn::pluginCore

/*
 * Joins a slider to one or two parameters and lays it out with its name or its two value labels.
 * Attachments carry values between the slider and the parameters, while the value labels of a
 * range slider take a second path: parameterChanged() posts to a mailbox, which delivers to
 * showValueText(). Text typed into a value label goes the other way, through labelTextChanged()
 * into the slider. An index of 0 or 1 means the same thing in the parameter IDs, the parameters,
 * the mailbox and the value labels.
 */
#include "editor_framework/PluginSliderControl.h"

namespace vn::pluginCore
{

namespace
{
    // Rounds towards zero: 25 times 0.5 gives 12.
    int timesTruncated (int size, float factor) { return (int) ((float) size * factor); }

    bool isRotaryStyle (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
               || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
    }
} // namespace

PluginSliderControl::PluginSliderControl (PluginProcessor& processorToUse,
                                          const juce::StringArray& ids,
                                          juce::Slider::SliderStyle style,
                                          const juce::String& labelText)
    : processor (processorToUse),
      parameterIDs (ids),
      builtAsTwoValue (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical),
      valueTexts (ids.size(), [this] (int index, float value) { showValueText (index, value); })
{
    jassert (! parameterIDs.isEmpty() && parameterIDs.size() <= 2);

    setOpaque (true);

    slider = std::make_unique<ParameterSlider> (style);
    addAndMakeVisible (*slider);

    label.setText (labelText, juce::dontSendNotification);
    addAndMakeVisible (label);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // The name lies over the lower part of a rotary knob, so the mouse has to reach the slider
    // through it.
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centred);

    auto& tree = processor.parameters;

    if (parameterIDs.size() == 1)
    {
        // An unknown ID leaves the slider without an attachment.
        if (auto* parameter = tree.getParameter (parameterIDs[0]))
            attachment = std::make_unique<SliderParameterAttachment> (*parameter, *slider, tree.undoManager);
    }
    else
    {
        twoValueAttachment = std::make_unique<TwoValueSliderAttachment> (tree, parameterIDs, *slider);
    }

    slider->setNumDecimalPlacesToDisplay (2);

    // A slider has a single suffix, so with two parameters the first one's unit serves both
    // thumbs.
    if (auto* first = tree.getParameter (parameterIDs[0]))
        slider->setTextValueSuffix (first->getLabel());

    // Called by hand to create the value labels of a range slider; they must exist before the loop
    // at the end of the constructor writes the starting values into them.
    lookAndFeelChanged();

    for (const auto& id : parameterIDs)
    {
        // From here on parameterChanged() can arrive on any thread, so what it reads must be set
        // up by now.
        tree.addParameterListener (id, this);

        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        // A missing parameter is added as null, which keeps each position equal to that of its ID.
        parameters.add (parameter);
    }

    // The value labels start from the parameters' current values, as the thumbs do.
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i] != nullptr)
            showValueText (i, parameters[i]->convertFrom0to1 (parameters[i]->getValue()));
}

PluginSliderControl::PluginSliderControl (PluginProcessor& processorToUse,
                                          const juce::String& parameterID,
                                          juce::Slider::SliderStyle style,
                                          const juce::String& labelText)
    : PluginSliderControl (processorToUse, juce::StringArray (parameterID), style, labelText)
{}

PluginSliderControl::PluginSliderControl (PluginProcessor& processorToUse,
                                          const juce::String& parameterID,
                                          const juce::String& labelText)
    : PluginSliderControl (processorToUse, parameterID, juce::Slider::RotaryVerticalDrag, labelText)
{}

PluginSliderControl::~PluginSliderControl()
{
    // Listening stops first, so no new value is posted while the members go. The attachments were
    // given a reference to the slider and must be gone before it is.
    for (const auto& id : parameterIDs)
        processor.parameters.removeParameterListener (id, this);

    valueLabels.clear();
    twoValueAttachment.reset();
    attachment.reset();
    slider.reset();
}

bool PluginSliderControl::isTwoValueStyle() const noexcept
{
    const auto style = slider->getSliderStyle();
    return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
}

// Value labels come from the look and feel, so a new one means new labels. Text, tooltip and
// visibility are carried over from the old ones, and an edit in progress is not.
void PluginSliderControl::lookAndFeelChanged()
{
    // The slider is still null if this is called before the constructor has made it.
    if (slider == nullptr || ! isTwoValueStyle())
        return;

    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::Label> fresh (slider->getLookAndFeel().createSliderTextBox (*slider));

        if (auto* old = valueLabels[i])
        {
            fresh->setText (old->getText(), juce::dontSendNotification);
            fresh->setTooltip (old->getTooltip());
            fresh->setVisible (old->isVisible());
        }
        else
        {
            // A label made for the first time is empty and hidden; addChildComponent() below does
            // not show it either.
            fresh->setText ({}, juce::dontSendNotification);
            fresh->setTooltip ({});
            fresh->setVisible (false);
        }

        // A single click starts editing, and losing the focus keeps the typed text instead of
        // discarding it.
        fresh->setEditable (true, false, false);
        fresh->addListener (this);
        fresh->addMouseListener (this, false);
        addChildComponent (*fresh);

        // The array owns the labels: replacing an entry deletes the old label, which also takes it
        // out of this component.
        if (i < valueLabels.size())
            valueLabels.set (i, fresh.release(), true);
        else
            valueLabels.add (fresh.release());
    }

    // The new labels have no bounds until the layout runs.
    resized();
}

void PluginSliderControl::paint (juce::Graphics& g)
{
    if (isOpaque())
        g.fillAll (findColour (juce::Slider::backgroundColourId, true));
}

void PluginSliderControl::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (valueLabels.size() >= 2 && valueLabels[0] != nullptr && valueLabels[1] != nullptr)
    {
        // Value labels sit slightly over the slider's lower edge. With a height of 100 the slider
        // gets 50, the labels are 36 high (50 times 0.73, truncated) and start at 43, which is 50
        // minus 7.
        const auto sliderH = juce::jmin (h, timesTruncated (h, 0.5f));
        slider->setBounds (0, 0, w, sliderH);

        const auto labelH = timesTruncated (h - sliderH, 0.73f);
        const auto labelY = sliderH - timesTruncated (labelH, 0.22f);
        const auto halfW = timesTruncated (w, 0.5f);

        const auto w0 = juce::jmin (w, halfW);
        valueLabels[0]->setBounds (0, labelY, w0, labelH);
        valueLabels[0]->setJustificationType (juce::Justification::topLeft);

        // The right label is placed from the right edge, so an odd width leaves its spare pixel in
        // the middle: at 101 the labels cover 0 to 50 and 51 to 101.
        const auto w1 = juce::jmin (w - w0, halfW);
        valueLabels[1]->setBounds (w - w1, labelY, w1, labelH);
        valueLabels[1]->setJustificationType (juce::Justification::topRight);
        return;
    }

    if (label.getText().isEmpty())
    {
        slider->setBounds (getLocalBounds());
        return;
    }

    if (isRotaryStyle (slider->getSliderStyle()))
    {
        const auto nameH = juce::jmin (h, timesTruncated (h, 0.3f));
        label.setBounds (0, h - nameH, w, nameH);

        // The knob is the largest centred square inside a one-pixel margin: 80 by 100 gives a side
        // of 78. The name's strip is not subtracted, and jmax keeps a tiny control from getting a
        // negative size.
        const auto side = juce::jmax (0, juce::jmin (w - 2, h - 2));
        slider->setBounds (getLocalBounds().reduced (1).withSizeKeepingCentre (side, side));
        return;
    }

    const auto nameH = juce::jmin (h, timesTruncated (h, 0.1f));

    if ((bool) getProperties().getWithDefault ("labelAbove", false))
    {
        label.setBounds (0, 0, w, nameH);
        slider->setBounds (0, nameH, w, h - nameH);
    }
    else
    {
        slider->setBounds (0, 0, w, h - nameH);
        label.setBounds (0, h - nameH, w, nameH);
    }
}

void PluginSliderControl::colourChanged()
{
    // Colours set on this control are not seen by the children's own lookups, so they are copied
    // down to the slider and the value labels.
    slider->setColour (juce::Slider::backgroundColourId, findColour (juce::Slider::backgroundColourId));
    slider->setColour (juce::Slider::thumbColourId, findColour (juce::Slider::thumbColourId));

    const auto textColour = findColour (juce::Slider::textBoxTextColourId, true);

    for (auto* valueLabel : valueLabels)
        valueLabel->setColour (juce::Label::textColourId, textColour);
}

void PluginSliderControl::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! builtAsTwoValue)
        return;

    // Formatting the text would allocate: only the value travels, the text is made on delivery.
    valueTexts.post (parameterIDs.indexOf (parameterID), newValue);
}

void PluginSliderControl::showValueText (int index, float plainValue)
{
    // An index without a label gives null here, which makes this a no-op for sliders with one
    // value. Setting the text silently keeps it from coming back through labelTextChanged().
    if (auto* valueLabel = valueLabels[index])
        valueLabel->setText (slider->getTextFromValue (plainValue), juce::dontSendNotification);
}

void PluginSliderControl::labelTextChanged (juce::Label* editedLabel)
{
    const auto index = valueLabels.indexOf (editedLabel);

    if (index < 0 || index > 1)
        return;

    // The typed text is parsed and snapped by the slider's own rules before it is compared, so
    // text that amounts to the current value sends no change.
    const auto value = slider->snapValue (slider->getValueFromText (editedLabel->getText()), juce::Slider::notDragging);
    const auto current = index == 0 ? slider->getMinValue() : slider->getMaxValue();

    if (! juce::approximatelyEqual (value, current))
    {
        // The false forbids pushing the other thumb. With a range of 20 to 60, typing 80 as the
        // minimum stops at 60, and the label is then rewritten to show 60.
        if (index == 0)
            slider->setMinValue (value, juce::sendNotificationAsync, false);
        else
            slider->setMaxValue (value, juce::sendNotificationAsync, false);
    }

    // Show the value as the parameter writes it, not as typed.
    showValueText (index, (float) (index == 0 ? slider->getMinValue() : slider->getMaxValue()));
}

} // namespace vn::pluginCore

#include "editor/PluginAudioProcessorEditor.h"

#include "engine/PluginAudioProcessor.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

using APVTS = juce::AudioProcessorValueTreeState;

/** One parameter's control with its name. */
struct PluginAudioProcessorEditor::ParameterControl : public juce::Component
{
    ParameterControl (APVTS& state, juce::RangedAudioParameter& parameter)
    {
        setComponentID (parameter.getParameterID());
        label.setText (parameter.getName (64), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);

        const auto& id = parameter.getParameterID();

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            int itemId = 1;
            for (const auto& text : choice->choices)
                if (text.containsNonWhitespaceChars())
                    comboBox.addItem (text, itemId++);
            addAndMakeVisible (comboBox);
            comboAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, id, comboBox);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            addAndMakeVisible (toggle);
            buttonAttachment = std::make_unique<APVTS::ButtonAttachment> (state, id, toggle);
        }
        else
        {
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 16);
            addAndMakeVisible (slider);
            sliderAttachment = std::make_unique<APVTS::SliderAttachment> (state, id, slider);
        }
    }

    void resized() override
    {
        auto area = getLocalBounds();
        const auto nameHeight = juce::jmin (getHeight(), (int) ((float) getHeight() * 0.3f));
        label.setBounds (area.removeFromBottom (nameHeight));

        if (slider.isVisible())
        {
            const auto side = juce::jmax (0, juce::jmin (getWidth() - 2, getHeight() - 2));
            slider.setBounds (getLocalBounds().reduced (1).withSizeKeepingCentre (side, side));
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, side, juce::jmax (8, side / 6));
        }
        else
        {
            comboBox.setBounds (area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), 24)));
            toggle.setBounds (
                area.withSizeKeepingCentre (juce::jmin (area.getWidth(), 24), juce::jmin (area.getHeight(), 24)));
        }
    }

    juce::Label label;
    juce::Slider slider;
    juce::ToggleButton toggle;
    juce::ComboBox comboBox;
    std::unique_ptr<APVTS::SliderAttachment> sliderAttachment;
    std::unique_ptr<APVTS::ButtonAttachment> buttonAttachment;
    std::unique_ptr<APVTS::ComboBoxAttachment> comboAttachment;
};

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p)
    : pluginCore::PluginEditor (p),
      processor (p)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            controls.push_back (std::make_unique<ParameterControl> (p.parameters, *ranged));
            addAndMakeVisible (*controls.back());
        }
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor() = default;

std::pair<juce::Point<int>, juce::Point<int>> PluginAudioProcessorEditor::getResizeLimits() const
{
    return { { 200, 200 }, { 10000, 10000 } };
}

juce::Rectangle<int> PluginAudioProcessorEditor::scaledDesignRect (juce::Rectangle<int> design) const
{
    const auto sx = (float) getWidth() / (float) designWidth;
    const auto sy = (float) getHeight() / (float) designHeight;
    return design.toFloat().transformedBy (juce::AffineTransform::scale (sx, sy)).toNearestInt();
}

void PluginAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff171616)); }

void PluginAudioProcessorEditor::resized()
{
    // The drive knob at its design place; every other parameter in a grid to its right.
    const auto gridArea = scaledDesignRect ({ 560, 60, 2500, 1100 });
    constexpr int columns = 11, rows = 4;
    const auto cellW = gridArea.getWidth() / columns, cellH = gridArea.getHeight() / rows;

    int cell = 0;
    for (auto& control : controls)
    {
        if (control->getComponentID() == Zorch2Params::drive.getParamID())
        {
            control->setBounds (scaledDesignRect ({ 85, 251, 400, 400 }));
            continue;
        }

        control->setBounds (gridArea.getX() + (cell % columns) * cellW, gridArea.getY() + (cell / columns) * cellH,
                            cellW, cellH);
        ++cell;
    }
}

} // namespace vn::Zorch2

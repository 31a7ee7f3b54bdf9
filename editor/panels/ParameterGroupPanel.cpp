/*
 * Builds one control for each known parameter ID, chosen by the parameter's type, and lays them
 * out in a grid shaped to the visible area. The controls are made once in the constructor, in the
 * order of the IDs, and that order fills the grid row by row. Each control carries its parameter
 * ID as component ID, which is what findControl searches by.
 */
#include "editor/panels/ParameterGroupPanel.h"

#include "editor/panels/PanelHelpers.h"
#include "editor_framework/PluginComboBoxControl.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"

namespace vn::Zorch2
{

ParameterGroupPanel::ParameterGroupPanel (PluginAudioProcessor& processor, const juce::StringArray& parameterIDs)
{
    for (const auto& id : parameterIDs)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // An unknown ID is passed over and leaves no gap in the grid.
        if (parameter == nullptr)
            continue;

        std::unique_ptr<juce::Component> control;

        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            control = std::make_unique<pluginCore::PluginComboBoxControl> (processor, id);
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            control = std::make_unique<pluginCore::PluginToggleControl> (processor, id, parameter->getName (64),
                                                                         juce::String(), juce::String());
        else
        {
            auto knob = std::make_unique<pluginCore::PluginSliderControl> (processor, id, parameter->getName (64));
            styleKnobSlider (knob->getSlider());
            control = std::move (knob);
        }

        control->setComponentID (id);
        // Adding a child does not hand over ownership; the vector keeps the control alive.
        addAndMakeVisible (*control);
        controls.push_back (std::move (control));
    }

    setOpaque (true);
}

ParameterGroupPanel::~ParameterGroupPanel() = default;

void ParameterGroupPanel::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff171616)); }

void ParameterGroupPanel::resized()
{
    if (controls.empty())
        return;

    // Only the part inside the parent shows: an area may reach below the main component.
    auto area = getLocalBounds();
    // Subtracting the panel's position puts the parent's area into panel coordinates. A panel 50
    // high at y 80 in a parent 100 high keeps 20.
    if (auto* parent = getParentComponent())
        area = area.getIntersection (parent->getLocalBounds() - getPosition());

    const auto count = (int) controls.size();
    const auto aspect = area.getHeight() > 0 ? (float) area.getWidth() / (float) area.getHeight() : 1.0f;
    // Aims at roughly square cells. Ten controls in 400 x 100 give sqrt(10 * 4) = 6.3, so 6
    // columns, and rounding up gives 2 rows.
    const auto columns = juce::jlimit (1, count, juce::roundToInt (std::sqrt ((float) count * aspect)));
    const auto rows = (count + columns - 1) / columns;
    // Whole-pixel cells can leave a remainder at the right and bottom: 400 / 6 gives 66, with 4
    // pixels over.
    const auto cellW = area.getWidth() / columns, cellH = area.getHeight() / juce::jmax (rows, 1);

    for (int i = 0; i < count; ++i)
        controls[(size_t) i]->setBounds (area.getX() + (i % columns) * cellW, area.getY() + (i / columns) * cellH,
                                         cellW, cellH);
}

juce::Component* ParameterGroupPanel::findControl (const juce::String& parameterID) const
{
    // If an ID was listed twice, the first of its controls is returned.
    for (auto& control : controls)
        if (control->getComponentID() == parameterID)
            return control.get();
    return nullptr;
}

} // namespace vn::Zorch2

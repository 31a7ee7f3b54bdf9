/*
 * Shows the filter position parameter as two stacked tabs, joined to it by a TabAttachment. The
 * constructor makes the tabs, and resized and colourChanged then work on whatever tabs exist, so
 * both do nothing harmful when the parameter is missing and the list is empty.
 */
#include "editor/panels/FilterPositionTabComponent.h"

#include "editor/panels/PanelHelpers.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

FilterPositionTabComponent::FilterPositionTabComponent (PluginAudioProcessor& p)
    : processor (p)
{
    setOpaque (true);

    auto* parameter = processor.parameters.getParameter (Zorch2Params::filterPosition.getParamID());
    if (parameter == nullptr)
        return;

    // This order is both the one the attachment receives and the one resized lays out from the
    // top.
    for (const auto* text : { "In", "Out" })
        tabButtons.push_back (std::make_unique<juce::TextButton> (text, text));

    std::vector<juce::Button*> buttons;
    for (auto& tab : tabButtons)
    {
        tab->setTooltip (TRANS ("Filter Position: Input or Output"));
        tab->setTriggeredOnMouseDown (true);
        tab->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (*tab);
        buttons.push_back (tab.get());
    }

    positionAttachment = std::make_unique<pluginCore::TabAttachment> (*parameter, buttons, &processor.undoManager);
    colourChanged();
}

// The attachment was given plain pointers to the tabs, so it has to go first.
FilterPositionTabComponent::~FilterPositionTabComponent()
{
    positionAttachment.reset();
    tabButtons.clear();
}

void FilterPositionTabComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void FilterPositionTabComponent::resized()
{
    std::vector<juce::Button*> visible;
    for (auto& tab : tabButtons)
        if (tab->isVisible())
            visible.push_back (tab.get());

    const auto n = (int) visible.size();
    // Always two rows: two visible tabs give one per row. In an area of 150 by 140, "In" gets y 0
    // and "Out" y 70, each 150 by 70.
    const auto perRow = n / 2;
    const auto rowHeight = getHeight() / 2;

    // With no tab or a single one, perRow is 0 and the division below would fail.
    if (perRow < 1)
        return;

    const auto buttonWidth = getWidth() / perRow;
    for (int i = 0; i < n && i < 2 * perRow; ++i)
        visible[(size_t) i]->setBounds ((i % perRow) * buttonWidth, (i / perRow) * rowHeight, buttonWidth, rowHeight);
}

void FilterPositionTabComponent::colourChanged()
{
    const auto main = themeColour (processor.theme.colours.main);

    for (auto& tab : tabButtons)
    {
        tab->setColour (juce::TextButton::textColourOnId, main);
        tab->setColour (juce::TextButton::textColourOffId, juce::Colours::grey);
    }
}

} // namespace vn::Zorch2

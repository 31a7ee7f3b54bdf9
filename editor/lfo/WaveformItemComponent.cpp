/*
 * Holds one waveform icon for the popup menu and stretches it over the whole item.
 */
#include "editor/lfo/WaveformItemComponent.h"

#include "editor/panels/PanelHelpers.h"

namespace vn::Zorch2
{

WaveformItemComponent::WaveformItemComponent() = default;

WaveformItemComponent::~WaveformItemComponent() = default;

void WaveformItemComponent::resized()
{
    if (iconButton != nullptr)
        iconButton->setBounds (0, 0, getWidth(), getHeight());
}

void WaveformItemComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Outside an editor the item keeps its design side of 100; in an editor at half the design
    // width it asks for about 50.
    auto side = designSide;

    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        side = (int) ((float) editor->getWidth() * ((float) designSide / (float) designWidth));

    idealWidth = side;
    idealHeight = side;
}

} // namespace vn::Zorch2

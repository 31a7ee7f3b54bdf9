#include "EditorHeaderPlaces.h"

#include "editor/Zorch2LookAndFeel.h"
#include "editor/lfo/LfoControlsComponent.h"
#include "editor/panels/PanelHelpers.h"

namespace vn::test::gui
{

namespace
{
    namespace layout = vn::Zorch2::headerLayout;

    layout::HeaderRects headerOf (juce::Rectangle<int> editorArea)
    {
        const auto height = editorArea.getHeight();
        return layout::layout (editorArea.getWidth(), juce::jmin (height, (int) (0.15f * (float) height)), true);
    }
} // namespace

juce::Point<int> nextPresetArrowCentre (juce::Rectangle<int> editorArea)
{
    const auto header = headerOf (editorArea);
    const auto bar = layout::layoutPresetsBar (header.presetsBar.getWidth(), header.presetsBar.getHeight(), true);
    return editorArea.getPosition() + header.presetsBar.getPosition() + bar.next.getCentre();
}

juce::Point<int> randomiseButtonCentre (juce::Rectangle<int> editorArea)
{
    return editorArea.getPosition() + headerOf (editorArea).randomise.getCentre();
}

juce::Point<int> lfoTabCentre (juce::Rectangle<int> editorArea, int tab)
{
    // As LfoControlsComponent::resized lays them out: both tabs after the title, 1.8 titles wide.
    const auto title = Zorch2::LfoControlsComponent::titleDesignBounds.toFloat();
    const auto scaleX = (float) editorArea.getWidth() / (float) Zorch2::designWidth;
    const auto scaleY = (float) editorArea.getHeight() / (float) Zorch2::designHeight;
    const auto total = title.getWidth() * scaleX * 1.8f;
    const auto half = total * 0.95f / 2.0f;
    const auto x = title.getRight() * scaleX + (tab == 0 ? half / 2.0f : total - half / 2.0f);
    return editorArea.getPosition() + juce::Point<float> (x, title.getCentreY() * scaleY).roundToInt();
}

} // namespace vn::test::gui

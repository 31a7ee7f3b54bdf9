#include "EditorHeaderPlaces.h"

#include "editor/Zorch2LookAndFeel.h"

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

} // namespace vn::test::gui

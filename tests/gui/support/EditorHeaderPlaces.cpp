/*
 * Works out, from an editor's bounds alone, the points where simulated input should land on its
 * header buttons, drive knob and LFO tabs. Header buttons come from the product's own layout
 * functions, so they follow changes there, whereas the drive control and the tab proportions are
 * repeated here as numbers and must be kept in step by hand. Results are in the coordinate space
 * of the bounds passed in, because the editor's position is added after any scaling.
 */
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
        // The cast drops the fraction: an editor 613 high gets a header of 91, not 92.
        const auto height = editorArea.getHeight();
        return layout::layout (editorArea.getWidth(), juce::jmin (height, (int) (0.15f * (float) height)), true);
    }
} // namespace

juce::Point<int> nextPresetArrowCentre (juce::Rectangle<int> editorArea)
{
    const auto header = headerOf (editorArea);
    // The bar is laid out from its size alone, so its rectangles start at its own corner and the
    // bar's position has to be added too.
    const auto bar = layout::layoutPresetsBar (header.presetsBar.getWidth(), header.presetsBar.getHeight(), true);
    return editorArea.getPosition() + header.presetsBar.getPosition() + bar.next.getCentre();
}

juce::Point<int> randomiseButtonCentre (juce::Rectangle<int> editorArea)
{
    return editorArea.getPosition() + headerOf (editorArea).randomise.getCentre();
}

juce::Point<int> aButtonCentre (juce::Rectangle<int> editorArea)
{
    return editorArea.getPosition() + headerOf (editorArea).a.getCentre();
}

juce::Point<int> bButtonCentre (juce::Rectangle<int> editorArea)
{
    return editorArea.getPosition() + headerOf (editorArea).b.getCentre();
}

juce::Point<int> undoButtonCentre (juce::Rectangle<int> editorArea)
{
    return editorArea.getPosition() + headerOf (editorArea).undo.getCentre();
}

juce::Point<int> redoButtonCentre (juce::Rectangle<int> editorArea)
{
    return editorArea.getPosition() + headerOf (editorArea).redo.getCentre();
}

namespace
{
    /** The drive control's square in an editor of the given size: its design rectangle, scaled. */
    juce::Rectangle<float> driveControlIn (juce::Rectangle<int> editorArea)
    {
        constexpr float designWidth = 3114.0f, designHeight = 1226.0f;
        const juce::Rectangle<float> control { 85.0f, 251.0f, 400.0f, 400.0f };

        // Width and height scale separately, so the control is square only while the editor keeps
        // the design's proportions.
        return control.transformedBy (juce::AffineTransform::scale ((float) editorArea.getWidth() / designWidth,
                                                                    (float) editorArea.getHeight() / designHeight))
               + editorArea.getPosition().toFloat();
    }
} // namespace

juce::Point<int> driveKnobCentre (juce::Rectangle<int> editorArea)
{
    const auto control = driveControlIn (editorArea);
    // withHeight keeps the top edge: at design size the centre is (285, 391), above the control's
    // own centre at y 451.
    return control.withHeight (control.getHeight() * 0.7f).getCentre().roundToInt();
}

juce::Rectangle<int> driveValueTextArea (juce::Rectangle<int> editorArea)
{
    // As Zorch2LookAndFeel::getSliderLayout places a rotary slider's text box.
    const auto control = driveControlIn (editorArea);
    return control.withSizeKeepingCentre (control.getWidth() * 0.8f, control.getHeight() * 0.25f).toNearestInt();
}

juce::Point<int> driveValueTextCentre (juce::Rectangle<int> editorArea)
{
    return driveValueTextArea (editorArea).getCentre();
}

juce::Point<int> lfoTabCentre (juce::Rectangle<int> editorArea, int tab)
{
    // As LfoControlsComponent::resized lays them out: both tabs after the title, 1.8 titles wide.
    const auto title = Zorch2::LfoControlsComponent::titleDesignBounds.toFloat();
    const auto scaleX = (float) editorArea.getWidth() / (float) Zorch2::designWidth;
    const auto scaleY = (float) editorArea.getHeight() / (float) Zorch2::designHeight;
    const auto total = title.getWidth() * scaleX * 1.8f;
    // Each tab takes 47.5 % of the total, leaving a 5 % gap between them. With a scaled title
    // width of 100, the total is 180 and the centres lie 42.75 and 137.25 past the title's right
    // edge.
    const auto half = total * 0.95f / 2.0f;
    const auto x = title.getRight() * scaleX + (tab == 0 ? half / 2.0f : total - half / 2.0f);
    return editorArea.getPosition() + juce::Point<float> (x, title.getCentreY() * scaleY).roundToInt();
}

} // namespace vn::test::gui

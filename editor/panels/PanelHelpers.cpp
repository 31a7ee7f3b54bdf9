/*
 * Gives the panels a shared way to place children, style knobs, bind callbacks to parameters and
 * build icon buttons. Placement turns design pixels into fractions of the design size, multiplies
 * them by the enclosing editor's current size and converts the result to the parent's coordinates.
 * Nothing is remembered between calls, so a layout has to be applied again whenever the editor's
 * size changes.
 */
#include "editor/panels/PanelHelpers.h"

#include "editor_framework/ComponentMouseAnimator.h"
#include "editor_framework/ParameterSlider.h"

namespace vn::Zorch2
{

namespace
{
    // Single-precision fractions of the design size, as the layout rules are stated.
    float fractionOfWidth (int n) { return (float) n / (float) designWidth; }
    float fractionOfHeight (int n) { return (float) n / (float) designHeight; }
} // namespace

void setDesignBounds (juce::Component& child, int x, int y, int width, int height)
{
    // The parent may itself be the editor, and findParentComponentOfClass begins one level above
    // the component it is called on, so the parent is tested first.
    auto* parent = child.getParentComponent();
    auto* editor = parent != nullptr ? dynamic_cast<juce::AudioProcessorEditor*> (parent) : nullptr;
    if (editor == nullptr && parent != nullptr)
        editor = parent->findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
    {
        child.setBounds (0, 0, 0, 0);
        return;
    }

    const auto W = (float) editor->getWidth();
    const auto H = (float) editor->getHeight();
    // In an editor 1557 wide, half the design width, a design x of 100 becomes 50.
    const juce::Rectangle<float> inEditor (W * fractionOfWidth (x), H * fractionOfHeight (y),
                                           W * fractionOfWidth (width), H * fractionOfHeight (height));
    const auto inParent = parent->getLocalArea (editor, inEditor);

    // Position is rounded down and size to the nearest, each by itself: x 10.6 with width 20.6
    // gives 10 and 21.
    child.setBounds ((int) std::floor (inParent.getX()), (int) std::floor (inParent.getY()),
                     juce::roundToInt (inParent.getWidth()), juce::roundToInt (inParent.getHeight()));
}

int scaleDesignLength (const juce::Component& component, int n)
{
    // Only ancestors are searched, so passing the editor itself returns n unscaled.
    if (auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return (int) ((float) editor->getWidth() * fractionOfWidth (n));
    return n;
}

void styleKnobSlider (juce::Slider& slider)
{
    slider.setNumDecimalPlacesToDisplay (2);
    // Angles run clockwise from the top. The end is 134 degrees plus a full turn, which keeps it
    // above the start and leads the arc over the top at 360.
    slider.setRotaryParameters (juce::degreesToRadians (226.0f), juce::degreesToRadians (494.0f), true);
    slider.setMouseDragSensitivity (125);
    slider.setRepaintsOnMouseActivity (true);

    if (auto* animated = dynamic_cast<pluginCore::GenericComponentAnimator*> (&slider))
        animated->mouseAnimator.setComponent (&slider, 160);
}

void configurePanelSlider (pluginCore::ParameterSlider& slider) { styleKnobSlider (slider); }

std::unique_ptr<PanelParameterAttachment> makeParameterAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                   juce::StringRef parameterID,
                                                                   std::function<void (float)> callback)
{
    auto* parameter = tree.getParameter (parameterID);

    if (parameter == nullptr)
        return {};

    auto attachment = std::make_unique<PanelParameterAttachment> (*parameter, std::move (callback), tree.undoManager);
    // The callback runs before the caller has received the pointer, so it must not rely on the
    // attachment being stored yet.
    attachment->sendInitialUpdate();
    return attachment;
}

std::unique_ptr<pluginCore::AnimatedFilledPathButton> makeAnimatedFilledPathButton (const char* name,
                                                                                    const juce::Path& path)
{
    juce::String text;

    // The cast to unsigned char keeps bytes above 127 from turning negative where char is signed:
    // 0xE9 becomes U+00E9. A null name gives an empty text.
    for (auto* c = name; c != nullptr && *c != 0; ++c)
        text += (juce::juce_wchar) (unsigned char) *c;

    auto button = std::make_unique<pluginCore::AnimatedFilledPathButton> (text, path);
    button->mouseAnimator.setComponent (button.get(), pluginCore::AnimatedFilledPathButton::animationMs);
    button->setTriggeredOnMouseDown (true);
    return button;
}

} // namespace vn::Zorch2

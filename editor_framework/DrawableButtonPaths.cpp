/*
 * Turns two paths and four colours into the drawables that a DrawableButton shows for its off,
 * hover, pressed and on states.
 */
#include "DrawableButtonPaths.h"

namespace vn::pluginCore
{

namespace
{
    juce::DrawablePath makeImage (const juce::Path& path, juce::Colour colour)
    {
        juce::DrawablePath image;
        image.setPath (path);
        image.setFill (colour);
        // The outline is made invisible in both colour and width, so the icon is exactly the
        // filled path.
        image.setStrokeFill (juce::Colours::transparentBlack);
        image.setStrokeThickness (0.0f);
        return image;
    }
} // namespace

void setDrawableButtonPaths (juce::DrawableButton& button,
                             const juce::Path& offPath,
                             juce::Colour offColour,
                             const juce::Path& onPath,
                             juce::Colour onColour,
                             juce::Colour offHoverColour,
                             juce::Colour onHoverColour)
{
    const auto normal = makeImage (offPath, offColour);
    const auto over = makeImage (offPath, offHoverColour);
    const auto normalOn = makeImage (onPath, onColour);
    const auto overOn = makeImage (onPath, onHoverColour);

    const auto togglesOnPress = button.getClickingTogglesState() && button.getTriggeredOnMouseDown();
    const auto& down = togglesOnPress ? normal : normalOn;

    // setImages copies the drawables, so these locals may go out of scope. The null slots are the
    // disabled images and the pressed image of the on state: JUCE dims the normal image for a
    // disabled button and uses the on-hover image for a press while on.
    button.setImages (&normal, &over, &down, nullptr, &normalOn, &overOn, nullptr, nullptr);
}

} // namespace vn::pluginCore

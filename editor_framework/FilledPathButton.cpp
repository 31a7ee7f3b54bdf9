/*
 * Holds the paths of an icon button and picks its background colour, while the project's
 * LookAndFeel does the drawing. The animated variant adds an animator and fires on the press.
 */
#include "FilledPathButton.h"

#include "LookAndFeel.h"

namespace vn::pluginCore
{

FilledPathButton::FilledPathButton (const juce::String& buttonName, const juce::Path& path)
    : juce::Button (buttonName),
      normalPath (path),
      downPath (path),
      overPath (path)
{}

FilledPathButton::~FilledPathButton() = default;

void FilledPathButton::setPath (const juce::Path& path)
{
    normalPath = path;
    downPath = path;
    overPath = path;
    repaint();
}

void FilledPathButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Both draw calls below need this LookAndFeel class, so under any other look-and-feel the
    // button paints nothing.
    auto* lf = dynamic_cast<LookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr)
        return;

    // A press takes precedence over hover. Passing false keeps findColour from searching the
    // parent components, so the colour comes from the button or its look-and-feel.
    const auto id = down ? buttonDownColourId : (highlighted ? buttonOverColourId : buttonColourId);
    lf->drawButtonBackground (g, *this, findColour (id, false), highlighted, down);
    lf->drawFilledPathButton (g, *this, highlighted, down, pathPadding);
}

AnimatedFilledPathButton::AnimatedFilledPathButton (const juce::String& buttonName, const juce::Path& path)
    : AnimatedComponent (buttonName, path)
{
    mouseAnimator.setComponent (this, animationMs);
    setTriggeredOnMouseDown (true);
}

// The animator's base is destroyed before the button's, so it unregisters from a live button.
AnimatedFilledPathButton::~AnimatedFilledPathButton() = default;

} // namespace vn::pluginCore

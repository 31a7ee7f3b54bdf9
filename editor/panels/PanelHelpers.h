#pragma once

#include "editor_framework/DrawableButtonPaths.h"
#include "editor_framework/FilledPathButton.h"
#include "editor_framework/ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vn::pluginCore
{
class ParameterSlider;
}

namespace vn::Zorch2
{

/** Every rectangle of the product editor is given in pixels of this design size and scaled
    to the editor's current size. */
constexpr int designWidth = 3114;
constexpr int designHeight = 1226;

/** Places a child at a rectangle of the 3114 x 1226 design, relative to the enclosing editor
    whatever panel the child lies in. Without a parent or an enclosing editor the child gets an
    empty rectangle at the origin. */
void setDesignBounds (juce::Component& child, int x, int y, int width, int height);
inline void setDesignBounds (juce::Component& child, juce::Rectangle<int> design)
{
    setDesignBounds (child, design.getX(), design.getY(), design.getWidth(), design.getHeight());
}

/** A design length at the editor's current width (truncated); n itself without an editor. */
int scaleDesignLength (const juce::Component& component, int n);

/** The common feel of the editor's knobs: two decimals, a 268 degree arc symmetric about the
    top stopping at both ends, 125 px drag sensitivity, repaint on mouse activity and, for a
    slider with its own mouse animator, 160 ms hover and press phases. */
void styleKnobSlider (juce::Slider& slider);

/** styleKnobSlider for the slider of a panel's slider control. */
void configurePanelSlider (pluginCore::ParameterSlider& slider);

/** A panel's binding of a callback to one parameter, in the parameter's own units. The
    callback runs once before this returns, then on the message thread after every change
    (changes made on the audio thread travel through a mailbox: nothing locks or allocates
    there). Writes through it are host gestures with the tree's undo manager. Empty when the
    tree has no parameter with that ID; the callback is then never called. */
using PanelParameterAttachment = pluginCore::ParameterLink;

std::unique_ptr<PanelParameterAttachment> makeParameterAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                   juce::StringRef parameterID,
                                                                   std::function<void (float)> callback);

/** An icon button that draws a filled path, fires on the press and fades hover and press in
    120 ms. The name's bytes are taken as Latin-1 characters. */
std::unique_ptr<pluginCore::AnimatedFilledPathButton> makeAnimatedFilledPathButton (const char* name,
                                                                                    const juce::Path& path);

using pluginCore::setDrawableButtonPaths;

/** The theme colour as the panels use it. */
inline juce::Colour themeColour (juce::uint32 argb) { return juce::Colour (argb).withMultipliedSaturation (1.0f); }

} // namespace vn::Zorch2

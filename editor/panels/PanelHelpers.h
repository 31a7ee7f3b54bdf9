#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

} // namespace vn::Zorch2

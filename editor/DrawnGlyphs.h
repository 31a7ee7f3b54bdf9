#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace vn::Zorch2
{

/** Characters the product's fonts lack, drawn here: JUCE on Linux has no font fallback and
    draws a box for them (the LFO phase knob's "∆φ"). A text holding one gets a typeface made
    of the font's own glyphs for its other characters plus the drawn ones; every other text
    keeps its font. One cache per owner, used on the message thread.
*/
class DrawnGlyphs
{
public:
    /** The font itself, or for a text with a drawn character the same font (height, style) on
        a typeface that has every character of the text. */
    juce::Font fontFor (const juce::Font& font, const juce::String& text);

    /** Whether the character is one of those drawn here. */
    static bool isDrawn (juce::juce_wchar character) noexcept;

private:
    std::map<juce::String, juce::Typeface::Ptr> typefaces; // by font name, style and text
};

} // namespace vn::Zorch2

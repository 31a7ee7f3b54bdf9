#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vn::pluginCore
{

/** A typeface made from font data compiled into the program (the data must outlive it).

    On Linux, JUCE 7.0.5 makes a typeface from memory through its list of the system's
    typefaces, and building that list opens every font file of the system's font folders: about
    three quarters of the editor's first open, for fonts that are never asked for. Here the font
    is read through FreeType directly, glyph outlines and kerning converted as JUCE converts
    them, so the text looks the same; the system's list is only built when a glyph missing from
    the font sends JUCE to a system fallback font. Elsewhere JUCE's own typeface is used.
*/
juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t size);

} // namespace vn::pluginCore

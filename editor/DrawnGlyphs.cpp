#include "editor/DrawnGlyphs.h"

namespace vn::Zorch2
{

namespace
{
    constexpr juce::juce_wchar greekSmallPhi = 0x03c6;

    /** φ in glyph units (a font height of 1, y up negative from the baseline): a round bowl
        at x-height crossed by a stem from ascender to descender, stroked at a regular weight. */
    juce::Path phiOutline (float xHeight, float strokeWidth)
    {
        juce::Path centreLine;
        const auto bowlHeight = xHeight - strokeWidth;
        const auto bowlWidth = 0.46f;
        centreLine.addEllipse (0.05f + 0.5f * strokeWidth, -xHeight + 0.5f * strokeWidth, bowlWidth, bowlHeight);

        const auto stemX = 0.05f + 0.5f * strokeWidth + 0.5f * bowlWidth;
        centreLine.startNewSubPath (stemX, -1.45f * xHeight);
        centreLine.lineTo (stemX, 0.42f * xHeight);

        juce::Path outline;
        juce::PathStrokeType (strokeWidth).createStrokedPath (outline, centreLine);
        return outline;
    }
} // namespace

bool DrawnGlyphs::isDrawn (juce::juce_wchar character) noexcept { return character == greekSmallPhi; }

juce::Font DrawnGlyphs::fontFor (const juce::Font& font, const juce::String& text)
{
    const auto needsDrawnGlyph = [&text] {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (isDrawn (*p))
                return true;
        return false;
    }();

    if (! needsDrawnGlyph)
        return font;

    auto* base = font.getTypefacePtr().get();
    if (base == nullptr)
        return font;

    const auto key = font.getTypefaceName() + "\n" + font.getTypefaceStyle() + "\n" + text;
    auto& typeface = typefaces[key];

    if (typeface == nullptr)
    {
        auto custom = std::make_unique<juce::CustomTypeface>();
        custom->setCharacteristics (font.getTypefaceName(), font.getTypefaceStyle(), base->getAscent(), L' ');

        // The bowl sits at the height of the font's own "x", the stroke as heavy as its "l".
        const auto xBounds = [base] {
            juce::Path x;
            base->getOutlineForGlyph ('x', x);
            return x.getBounds();
        }();
        const auto xHeight = xBounds.isEmpty() ? 0.42f : -xBounds.getY();

        custom->addGlyphsFromOtherTypeface (*base, ' ', 1);
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (! isDrawn (*p))
                custom->addGlyphsFromOtherTypeface (*base, *p, 1);

        const auto stroke = 0.16f * xHeight;
        custom->addGlyph (greekSmallPhi, phiOutline (xHeight, stroke), 0.1f + 0.46f + stroke);
        typeface = custom.release();
    }

    return juce::Font (typeface).withHeight (font.getHeight()).withHorizontalScale (font.getHorizontalScale());
}

} // namespace vn::Zorch2

/*
 * Makes a JUCE typeface from font bytes in memory. On Linux a FreeType face stays open over those
 * bytes, and each glyph is converted to a juce::Path with its advance and kerning when it is first
 * asked for, then kept by the CustomTypeface base. All measures are divided by ascender minus
 * descender, so the font has a height of 1 and one conversion serves every text size. Other
 * platforms, and data that FreeType cannot open, go to JUCE's own loader.
 */
#include "EmbeddedTypeface.h"

#if JUCE_LINUX
# include <ft2build.h>
# include FT_FREETYPE_H
#endif

namespace vn::pluginCore
{

#if JUCE_LINUX
namespace
{
    /** JUCE's FreeType typeface without the system's list: its glyph and kerning conversion
        (juce_freetype_Fonts.cpp) kept line for line, so that glyphs come out identical.
    */
    class FreeTypeMemoryTypeface final : public juce::CustomTypeface
    {
    public:
        // Failure is reported by leaving face null, which isValid and loadGlyphIfPossible test.
        // Each failed call resets its handle so that the destructor releases only what was really
        // opened.
        FreeTypeMemoryTypeface (const void* data, size_t size)
        {
            if (FT_Init_FreeType (&library) != 0)
            {
                library = {};
                return;
            }

            // FreeType does not copy the bytes but reads them for as long as the face is open.
            // Index 0 takes the first face of a font collection.
            if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
            {
                face = {};
                return;
            }

            if (FT_Select_Charmap (face, ft_encoding_unicode) != 0)
                FT_Set_Charmap (face, face->charmaps[0]);

            // The descender is negative below the baseline, so the subtraction gives the full
            // height: 1000 and -200 make 1200, and the ascent passed on is 1000 / 1200 = 0.83.
            setCharacteristics (face->family_name, face->style_name,
                                (float) face->ascender / (float) (face->ascender - face->descender), L' ');
        }

        // The face must go first: closing the library also destroys its faces, and FT_Done_Face
        // would then work on freed memory.
        ~FreeTypeMemoryTypeface() override
        {
            if (face != nullptr)
                FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        bool isValid() const { return face != nullptr; }

        bool loadGlyphIfPossible (juce::juce_wchar character) override
        {
            if (face == nullptr)
                return false;

            const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

            // Without scaling or hinting the outline arrives in the font's design units,
            // independent of size. A glyph that is not an outline is refused, since there is no
            // path to build from it.
            if (FT_Load_Glyph (face, glyphIndex,
                               FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
                    == 0
                && face->glyph->format == ft_glyph_format_outline)
            {
                const auto scale = 1.0f / (float) (face->ascender - face->descender);
                juce::Path shape;

                if (getGlyphShape (shape, face->glyph->outline, scale))
                {
                    // The glyph has to be stored before its kerning, because addKerningPair
                    // attaches each amount to the stored glyph of the first character.
                    addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

                    if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
                        addKerning ((juce::uint32) character, glyphIndex);

                    return true;
                }
            }

            return false;
        }

    private:
        // Converts the contours one by one into closed sub-paths. Font coordinates grow upwards
        // and JUCE's downwards, hence the negative scaleY. A malformed cubic segment returns
        // false, and the caller then drops the partly built shape.
        static bool getGlyphShape (juce::Path& destShape, const FT_Outline& outline, float scaleX)
        {
            const auto scaleY = -scaleX;
            const auto* contours = outline.contours;
            const auto* tags = outline.tags;
            const auto* points = outline.points;

            for (int c = 0; c < outline.n_contours; ++c)
            {
                // contours holds the index of each contour's last point: ends of 3 and 7 mean
                // points 0 to 3 and 4 to 7.
                const int startPoint = (c == 0) ? 0 : contours[c - 1] + 1;
                const int endPoint = contours[c];

                for (int p = startPoint; p <= endPoint; ++p)
                {
                    const auto x = scaleX * (float) points[p].x;
                    const auto y = scaleY * (float) points[p].y;

                    if (p == startPoint)
                    {
                        // A contour may begin on a control point, which the curve does not pass
                        // through. It then starts at the last point if that lies on the curve,
                        // otherwise halfway between the two. The point itself is still handled
                        // below as a control point.
                        if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                        {
                            auto x2 = scaleX * (float) points[endPoint].x;
                            auto y2 = scaleY * (float) points[endPoint].y;

                            if (FT_CURVE_TAG (tags[endPoint]) != FT_Curve_Tag_On)
                            {
                                x2 = (x + x2) * 0.5f;
                                y2 = (y + y2) * 0.5f;
                            }

                            destShape.startNewSubPath (x2, y2);
                        }
                        else
                        {
                            destShape.startNewSubPath (x, y);
                        }
                    }

                    if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_On)
                    {
                        if (p != startPoint)
                            destShape.lineTo (x, y);
                    }
                    else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                    {
                        const int nextIndex = (p == endPoint) ? startPoint : p + 1;
                        auto x2 = scaleX * (float) points[nextIndex].x;
                        auto y2 = scaleY * (float) points[nextIndex].y;

                        // Two control points in a row imply a curve point halfway between them:
                        // (100, 0) followed by (100, 100) ends this segment at (100, 50), and the
                        // second control point begins the next one.
                        if (FT_CURVE_TAG (tags[nextIndex]) == FT_Curve_Tag_Conic)
                        {
                            x2 = (x + x2) * 0.5f;
                            y2 = (y + y2) * 0.5f;
                        }
                        else
                        {
                            // The next point is on the curve and already ends this segment, so it
                            // is skipped.
                            ++p;
                        }

                        destShape.quadraticTo (x, y, x2, y2);
                    }
                    else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Cubic)
                    {
                        // A cubic takes two control points and an end point. When the control
                        // points are the last two of the contour, the end wraps round to its first
                        // point.
                        const int next1 = p + 1;
                        const int next2 = (p == (endPoint - 1)) ? startPoint : (p + 2);

                        // p is compared with endPoint first, so that tags[next1] is not read past
                        // the contour's end.
                        if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_Curve_Tag_Cubic
                            || FT_CURVE_TAG (tags[next2]) != FT_Curve_Tag_On)
                            return false;

                        const auto x2 = scaleX * (float) points[next1].x;
                        const auto y2 = scaleY * (float) points[next1].y;
                        const auto x3 = scaleX * (float) points[next2].x;
                        const auto y3 = scaleY * (float) points[next2].y;

                        destShape.cubicTo (x, y, x2, y2, x3, y3);
                        // With the loop's own increment this moves on three points, from 4 to 7
                        // for example.
                        p += 2;
                    }
                }

                destShape.closeSubPath();
            }

            return true;
        }

        // Tries the glyph as the left half of a pair with every character in the font's map, so
        // its cost grows with the size of the font; it runs as the left glyph is loaded. FreeType
        // sets the glyph index to 0 at the end of the map, which ends the loop.
        void addKerning (juce::uint32 character, juce::uint32 glyphIndex)
        {
            const auto height = (float) (face->ascender - face->descender);

            FT_UInt rightGlyphIndex = 0;
            auto rightCharCode = FT_Get_First_Char (face, &rightGlyphIndex);

            while (rightGlyphIndex != 0)
            {
                FT_Vector kerning;

                // Kerning comes in design units and is divided by the same height as the advances:
                // -60 in a height of 1200 becomes -0.05.
                if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, ft_kerning_unscaled, &kerning) == 0
                    && kerning.x != 0)
                    addKerningPair ((juce::juce_wchar) character, (juce::juce_wchar) rightCharCode,
                                    (float) kerning.x / height);

                rightCharCode = FT_Get_Next_Char (face, rightCharCode, &rightGlyphIndex);
            }
        }

        FT_Library library = {};
        FT_Face face = {};

        JUCE_DECLARE_NON_COPYABLE (FreeTypeMemoryTypeface)
    };
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t size)
{
    auto typeface = std::make_unique<FreeTypeMemoryTypeface> (data, size);

    // A font FreeType cannot read goes the way JUCE takes.
    if (! typeface->isValid())
        return juce::Typeface::createSystemTypefaceFor (data, size);

    return juce::Typeface::Ptr (typeface.release());
}
#else
juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t size)
{
    return juce::Typeface::createSystemTypefaceFor (data, size);
}
#endif

} // namespace vn::pluginCore

// Writes the header's drawings, set in the embedded Montserrat Regular:
//
//   zorch2-make-title <title.svg> [preview.png]
//       the product name as two filled SVG paths ("ZORCH" and "2") with gradient fills;
//   zorch2-make-title --logo <logo.path> [preview.png]
//       the maker's wordmark "VORNAK" as one outline in JUCE's binary path format
//       (juce::Path::loadPathFromData), in a box 4.2 times as wide as high.
//
// The drawings in assets/ were made with it; run it again after changing the face or the text.

#include <Zorch2Assets.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Both drawings are scaled to fit a box, so the font heights further down set only proportions;
// this size is the SVG's view box, in the units its paths and gradients use.
constexpr float drawingWidth = 420.0f;
constexpr float drawingHeight = 185.5815f;

// Three decimals, then the zeros at the end, then a bare point: 12.5 goes "12.500" to "12.5", and
// 420 goes "420.000" to "420." to "420". The zeros stop at the point, so those of a whole number
// such as 420 survive.
juce::String number (float v) { return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }

// Each element becomes an upper-case SVG command, whose coordinates are absolute as JUCE's are, so
// no current point has to be tracked. For curves the control points come first and the end point
// last, the order SVG expects.
juce::String toSvgPathData (const juce::Path& path)
{
    juce::String d;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                d << "M" << number (it.x1) << " " << number (it.y1);
                break;
            case juce::Path::Iterator::lineTo:
                d << "L" << number (it.x1) << " " << number (it.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                d << "Q" << number (it.x1) << " " << number (it.y1) << " " << number (it.x2) << " " << number (it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                d << "C" << number (it.x1) << " " << number (it.y1) << " " << number (it.x2) << " " << number (it.y2)
                  << " " << number (it.x3) << " " << number (it.y3);
                break;
            case juce::Path::Iterator::closePath:
                d << "Z";
                break;
            default:
                break;
        }
    }

    return d;
}

// Built from the font data in the binary, so the outlines don't depend on the fonts installed on
// the machine that runs the tool.
juce::Font montserrat()
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (Zorch2Assets::MontserratRegular_ttf,
                                                             (size_t) Zorch2Assets::MontserratRegular_ttfSize);
    return juce::Font (typeface);
}

// The baseline lies at y = 0, so the letters stand at negative y until the caller's transform
// moves them into their box.
juce::Path outlineOf (const juce::Font& font, const juce::String& text, float x)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::File outputFile (const char* name) { return juce::File::getCurrentWorkingDirectory().getChildFile (name); }

bool writePreview (const juce::Drawable& drawable, juce::Colour background, int width, int height, const char* name)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    drawable.drawWithin (g, image.getBounds().toFloat().reduced (8.0f), juce::RectanglePlacement::centred, 1.0f);

    juce::FileOutputStream out (outputFile (name));
    // A FileOutputStream opens an existing file at its end; without going back and truncating, a
    // second run would append its PNG to the first.
    out.setPosition (0);
    out.truncate();
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

int makeTitle (const char* svgName, const char* previewName)
{
    const auto sized = montserrat().withHeight (150.0f).withExtraKerningFactor (0.04f);

    auto name = outlineOf (sized, "ZORCH", 0.0f);
    // The gap is measured from the right edge of the drawn H, not from its advance width, so the
    // letter spacing added by the kerning factor doesn't widen it.
    auto digit = outlineOf (sized, "2", name.getBounds().getRight() + 14.0f);

    // Fit both outlines into the drawing, centred, with a small margin.
    auto both = name;
    // The fit is computed on the joined outline and applied to each part: fitted one by one, name
    // and digit would lose their common scale, their baseline and the gap between them.
    both.addPath (digit);
    // The margin leaves a box of 408 by about 173.6; the proportions are kept, so one side fills
    // it and the other is centred.
    const auto placement = both.getTransformToScaleToFit (
        juce::Rectangle<float> (drawingWidth, drawingHeight).reduced (6.0f), true, juce::Justification::centred);
    name.applyTransform (placement);
    digit.applyTransform (placement);

    // Measured after the transform, because the gradients use user space coordinates: taken
    // earlier, the boxes would not match the paths as written.
    const auto nameBox = name.getBounds(), digitBox = digit.getBounds();

    juce::String svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << number (drawingWidth)
        << "\" height=\"" << number (drawingHeight) << "\" viewBox=\"0 0 " << number (drawingWidth) << " "
        << number (drawingHeight) << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"name\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" << number (nameBox.getY())
        << "\" x2=\"0\" y2=\"" << number (nameBox.getBottom()) << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"#e6e2df\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"#9c9793\"/>\n"
        << "    </linearGradient>\n"
        << "    <linearGradient id=\"digit\" gradientUnits=\"userSpaceOnUse\" x1=\"" << number (digitBox.getX())
        << "\" y1=\"" << number (digitBox.getY()) << "\" x2=\"" << number (digitBox.getRight()) << "\" y2=\""
        << number (digitBox.getBottom()) << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"#e0453f\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"#8e1512\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <path fill=\"url(#name)\" d=\"" << toSvgPathData (name) << "\"/>\n"
        << "  <path fill=\"url(#digit)\" d=\"" << toSvgPathData (digit) << "\"/>\n"
        << "</svg>\n";

    // UTF-8 without a byte order mark and with plain line feeds, so the file has the same line
    // endings on every platform.
    if (! outputFile (svgName).replaceWithText (svg, false, false, "\n"))
    {
        std::cerr << "cannot write " << svgName << "\n";
        return 1;
    }

    if (previewName == nullptr)
        return 0;

    // A look at the result as the editor will parse it.
    auto drawable = juce::Drawable::createFromImageData (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    if (drawable == nullptr)
    {
        std::cerr << "the drawing does not parse\n";
        return 1;
    }

    // Twice the drawing's 420 by 185.58, so the preview has its proportions apart from the margin
    // writePreview takes off.
    return writePreview (*drawable, juce::Colour (0xff141313), 840, 371, previewName) ? 0 : 1;
}

int makeLogo (const char* pathName, const char* previewName)
{
    const auto sized = montserrat().withHeight (100.0f).withExtraKerningFactor (0.06f);
    auto word = outlineOf (sized, "VORNAK", 0.0f);

    // The word spans the width of its box, centred in its height. A button fits its icon by the
    // outline's bounds: two lone points at the box's corners make those bounds the box.
    const juce::Rectangle<float> box (0.0f, 0.0f, 4.2f, 1.0f);
    // The fit has to come before the two corner points are added, as it measures the outline's
    // bounds and must see the letters alone.
    word.applyTransform (word.getTransformToScaleToFit (box, true, juce::Justification::centred));
    // A sub-path of a single point widens the bounds to (0, 0) and (4.2, 1) but encloses no area,
    // so filling the path draws nothing there.
    word.startNewSubPath (box.getTopLeft());
    word.startNewSubPath (box.getBottomRight());

    juce::MemoryOutputStream data;
    word.writePathToStream (data);

    if (! outputFile (pathName).replaceWithData (data.getData(), data.getDataSize()))
    {
        std::cerr << "cannot write " << pathName << "\n";
        return 1;
    }

    // The corner points are never closed, so the figure counts the outlines of the letters only; a
    // letter with a separate inner outline adds more than one.
    int outlines = 0;
    for (juce::Path::Iterator it (word); it.next();)
        outlines += it.elementType == juce::Path::Iterator::closePath ? 1 : 0;

    std::cout << data.getDataSize() << " bytes, " << outlines << " closed outlines\n";

    if (previewName == nullptr)
        return 0;

    // Read back as the header reads it, in its normal colour on its background.
    juce::Path loaded;
    loaded.loadPathFromData (data.getData(), data.getDataSize());
    juce::DrawablePath drawable;
    drawable.setPath (loaded);
    const auto background = juce::Colour (0xff171616).darker (0.12f);
    drawable.setFill (background.contrasting (0.8f));
    // 840 by 200 has the box's ratio of 4.2, and the corner points make the drawing fit by the
    // whole box, so the preview also shows the space above and below the word.
    return writePreview (drawable, background, 840, 200, previewName) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const auto logo = argc > 1 && juce::String (argv[1]) == "--logo";
    const auto first = logo ? 2 : 1;

    // What is left after the program name and the flag must be one or two file names: "--logo a b"
    // gives argc 4 and first 2, so 2 remain.
    if (argc - first != 1 && argc - first != 2)
    {
        std::cerr << "usage: zorch2-make-title <title.svg> [preview.png]\n"
                  << "       zorch2-make-title --logo <logo.path> [preview.png]\n";
        // Wrong usage ends with 2, a drawing that could not be written or parsed with 1.
        return 2;
    }

    // JUCE has to be set up before a typeface or an image is made, and this object keeps it so
    // until the chosen drawing is finished.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto* preview = argc - first == 2 ? argv[first + 1] : nullptr;
    return logo ? makeLogo (argv[first], preview) : makeTitle (argv[first], preview);
}

// Writes the header's title drawing: the product name set in the embedded Montserrat Regular,
// its glyph outlines as two filled SVG paths ("ZORCH" and "2") with gradient fills.
//
//   zorch2-make-title <output.svg> [preview.png]
//
// The drawing in assets/ was made with it; run it again after changing the face or the text.

#include <Zorch2Assets.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr float drawingWidth = 420.0f;
constexpr float drawingHeight = 185.5815f;

juce::String number (float v) { return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }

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

juce::Path outlineOf (const juce::Font& font, const juce::String& text, float x)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: zorch2-make-title <output.svg> [preview.png]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    auto typeface = juce::Typeface::createSystemTypefaceFor (Zorch2Assets::MontserratRegular_ttf,
                                                             (size_t) Zorch2Assets::MontserratRegular_ttfSize);
    const juce::Font font (typeface);
    const auto sized = font.withHeight (150.0f).withExtraKerningFactor (0.04f);

    auto name = outlineOf (sized, "ZORCH", 0.0f);
    auto digit = outlineOf (sized, "2", name.getBounds().getRight() + 14.0f);

    // Fit both outlines into the drawing, centred, with a small margin.
    auto both = name;
    both.addPath (digit);
    const auto placement = both.getTransformToScaleToFit (
        juce::Rectangle<float> (drawingWidth, drawingHeight).reduced (6.0f), true, juce::Justification::centred);
    name.applyTransform (placement);
    digit.applyTransform (placement);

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

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).replaceWithText (svg, false, false, "\n"))
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }

    // A look at the result as the editor will parse it.
    if (argc == 3)
    {
        auto drawable = juce::Drawable::createFromImageData (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
        if (drawable == nullptr)
        {
            std::cerr << "the drawing does not parse\n";
            return 1;
        }

        juce::Image image (juce::Image::ARGB, 840, 371, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff141313));
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);

        juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        out.setPosition (0);
        out.truncate();
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return 1;
    }

    return 0;
}

// Characters the product's fonts lack are drawn by the look-and-feel instead of JUCE's box.

#include "editor/DrawnGlyphs.h"
#include "editor/Zorch2LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Rectangle<float> outlineOf (const juce::Font& font, juce::juce_wchar character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds();
}
} // namespace

TEST (DrawnGlyphs, PhiIsDrawnWithTheFontsOwnGlyphsAroundItAndOtherTextsKeepTheirFont)
{
    const vn::Zorch2::Zorch2LookAndFeel lookAndFeel;
    const auto font = lookAndFeel.textFont.withHeight (40.0f);
    vn::Zorch2::DrawnGlyphs drawn;

    const auto plain = drawn.fontFor (font, "freq");
    EXPECT_EQ (plain.getTypefacePtr(), font.getTypefacePtr());

    const auto deltaPhi = juce::String::fromUTF8 ("\xe2\x88\x86\xcf\x86");
    const auto withPhi = drawn.fontFor (font, deltaPhi);
    EXPECT_NE (withPhi.getTypefacePtr(), font.getTypefacePtr());
    EXPECT_EQ (withPhi.getHeight(), font.getHeight());
    EXPECT_EQ (drawn.fontFor (font, deltaPhi).getTypefacePtr(), withPhi.getTypefacePtr()) << "made once";

    // The font's own box for a missing character stands on the baseline; the drawn phi
    // reaches below it, and above the font's x-height.
    const auto phi = outlineOf (withPhi, 0x03c6);
    EXPECT_GT (phi.getBottom(), 0.05f * 40.0f + outlineOf (font, 'x').getBottom());
    EXPECT_LT (phi.getY(), outlineOf (font, 'x').getY());

    // The text's other characters are the font's own.
    EXPECT_EQ (outlineOf (withPhi, 0x2206), outlineOf (font, 0x2206));
}

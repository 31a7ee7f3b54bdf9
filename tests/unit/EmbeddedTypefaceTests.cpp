// The embedded fonts read through FreeType directly: every glyph outline, advance and kerning
// pair must be the one JUCE's own typeface from memory gives, so that no text moves by a pixel.

#include "editor_framework/EmbeddedTypeface.h"

#include <Zorch2Assets.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace
{
// One font under test. It owns nothing: data points at the bytes held by Zorch2Assets, and size
// says how many there are.
struct EmbeddedFont
{
    const char* name;
    const char* data;
    int size;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo (const EmbeddedFont& font, std::ostream* out) { *out << font.name; }

const EmbeddedFont embeddedFonts[] = {
    { "Barlow Regular", Zorch2Assets::BarlowRegular_ttf, Zorch2Assets::BarlowRegular_ttfSize },
    { "Barlow SemiBold", Zorch2Assets::BarlowSemiBold_ttf, Zorch2Assets::BarlowSemiBold_ttfSize },
    { "Barlow Bold", Zorch2Assets::BarlowBold_ttf, Zorch2Assets::BarlowBold_ttfSize },
    { "Azeret Mono Medium", Zorch2Assets::AzeretMonoMedium_ttf, Zorch2Assets::AzeretMonoMedium_ttfSize },
    { "Azeret Mono Light", Zorch2Assets::AzeretMonoLight_ttf, Zorch2Assets::AzeretMonoLight_ttfSize },
    { "Montserrat Regular", Zorch2Assets::MontserratRegular_ttf, Zorch2Assets::MontserratRegular_ttfSize },
};

/** Every text the editor can show: printable ASCII, the glyphs the editor draws beyond it, and
    the translations.
*/
juce::StringArray textsShown()
{
    // The loop stops before 127, the delete character, so the line holds the 95 characters from 32
    // to 126.
    juce::String ascii;
    for (juce::juce_wchar c = 32; c < 127; ++c)
        ascii << juce::String::charToString (c);

    // CharPointer_UTF8 is needed because a plain char literal is taken as ASCII by juce::String.
    juce::StringArray texts { ascii, juce::CharPointer_UTF8 ("\xce\x94\xcf\x95 \xc2\xb0 \xe2\x80\xa6 \xe2\x80\x93") };

    // The size goes along with the data, so the read is bounded by it. Each line of a translation
    // becomes a text of its own.
    for (auto [data, size] : { std::pair { Zorch2Assets::en_txt, Zorch2Assets::en_txtSize },
                               std::pair { Zorch2Assets::fr_txt, Zorch2Assets::fr_txtSize },
                               std::pair { Zorch2Assets::es_txt, Zorch2Assets::es_txtSize },
                               std::pair { Zorch2Assets::it_txt, Zorch2Assets::it_txtSize },
                               std::pair { Zorch2Assets::pt_txt, Zorch2Assets::pt_txtSize } })
        texts.addLines (juce::String::fromUTF8 (data, size));

    // Blank lines in the translations would only add comparisons of nothing with nothing.
    texts.removeEmptyStrings();
    return texts;
}

class EmbeddedTypefaceTest : public testing::TestWithParam<EmbeddedFont>
{};

TEST_P (EmbeddedTypefaceTest, GivesJucesGlyphsAdvancesAndKerning)
{
    const auto& font = GetParam();
    // Both typefaces are built from the same bytes, so a difference below comes from the reading
    // and not from the font.
    const auto ours = vn::pluginCore::createEmbeddedTypeface (font.data, (size_t) font.size);
    const auto juces = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
    // These two stop the test, since everything after them dereferences both pointers.
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (juces, nullptr);

    EXPECT_EQ (ours->getName(), juces->getName());
    EXPECT_EQ (ours->getStyle(), juces->getStyle());
    EXPECT_EQ (ours->getAscent(), juces->getAscent());
    EXPECT_EQ (ours->getDescent(), juces->getDescent());

    const auto texts = textsShown();
    std::set<juce::juce_wchar> characters;

    for (const auto& text : texts)
    {
        // Advances and kerning show in the glyph positions of whole lines.
        juce::Array<int> ourGlyphs, juceGlyphs;
        juce::Array<float> ourOffsets, juceOffsets;
        ours->getGlyphPositions (text, ourGlyphs, ourOffsets);
        juces->getGlyphPositions (text, juceGlyphs, juceOffsets);
        EXPECT_EQ (ourGlyphs, juceGlyphs) << text;
        EXPECT_EQ (ourOffsets, juceOffsets) << font.name << ": " << text;

        // The set keeps one of each character, so an outline is compared once however many texts
        // use it.
        for (auto c : text)
            characters.insert (c);
    }

    for (auto c : characters)
    {
        juce::Path ourOutline, juceOutline;
        // The character code itself is passed as the glyph number. The found flag is compared too,
        // so both must agree on which characters are missing.
        const auto ourFound = ours->getOutlineForGlyph ((int) c, ourOutline);
        EXPECT_EQ (ourFound, juces->getOutlineForGlyph ((int) c, juceOutline)) << (int) c;
        EXPECT_EQ (ourOutline.toString(), juceOutline.toString()) << font.name << ": character " << (int) c;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryEmbeddedFont,
                          EmbeddedTypefaceTest,
                          testing::ValuesIn (embeddedFonts),
                          [] (const testing::TestParamInfo<EmbeddedFont>& param) {
    // GoogleTest allows no spaces in a test name: "Barlow Regular" becomes "BarlowRegular". The
    // names must also stay distinct after this.
    return juce::String (param.param.name).removeCharacters (" ").toStdString();
});
} // namespace

#include "ScreenText.h"

#include "ChildProcessRun.h"
#include "TestEnvironment.h"

#include <map>
#include <tuple>

namespace vn::test::gui
{

namespace
{
    // Screen text is small for OCR, which is trained on print: three times larger it reads
    // reliably.
    constexpr int upscale = 3;

    const char* const ocrProgram = "/usr/bin/tesseract";

    /** Ten times the longest read seen under full load (3.1 s with stress-ng on every core),
        rounded up.
    */
    constexpr std::chrono::milliseconds ocrDeadline { 40000 };

    /** The brightness of the colour counted most often: a picture's background. */
    float getCommonestBrightness (const std::map<juce::uint32, int>& counts)
    {
        juce::uint32 commonest = 0;
        int most = -1;
        for (const auto& [argb, count] : counts)
            if (count > most)
                std::tie (commonest, most) = std::tie (argb, count);

        return juce::Colour (commonest).getPerceivedBrightness();
    }

    juce::Image prepare (const juce::Image& picture)
    {
        // Grey levels, dark text on light ground whatever the colours were: the distance of each
        // pixel from the picture's commonest colour (its background).
        std::map<juce::uint32, int> counts;
        for (int y = 0; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
                ++counts[picture.getPixelAt (x, y).getARGB()];

        const auto background = getCommonestBrightness (counts);
        const auto scaled = picture.convertedToFormat (juce::Image::RGB)
                                .rescaled (picture.getWidth() * upscale, picture.getHeight() * upscale,
                                           juce::Graphics::highResamplingQuality);
        juce::Image grey (juce::Image::RGB, scaled.getWidth(), scaled.getHeight(), false);
        const juce::Image::BitmapData source (scaled, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (grey, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < scaled.getHeight(); ++y)
            for (int x = 0; x < scaled.getWidth(); ++x)
            {
                const auto distance = std::abs (source.getPixelColour (x, y).getPerceivedBrightness() - background);
                target.setPixelColour (x, y, juce::Colour::greyLevel (1.0f - juce::jmin (1.0f, distance * 1.5f)));
            }

        return grey;
    }
} // namespace

bool ScreenText::isAvailable() { return juce::File (ocrProgram).existsAsFile(); }

ScreenText::ScreenText (const juce::Image& picture)
{
    if (! picture.isValid() || ! isAvailable())
        return;

    const ScopedTempFolder folder;
    const auto png = folder / "screen.png";
    {
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (prepare (picture), out);
    }

    // Page mode 11: scattered texts, as on a window, rather than a page of prose.
    // One thread: tesseract's worker threads spin while they wait, which on a busy machine turns
    // a one-second read into minutes.
    const auto ocr = runChildProcess ({ "/usr/bin/env", "OMP_THREAD_LIMIT=1", ocrProgram, png.getFullPathName(),
                                        "stdout", "--psm", "11", "tsv" },
                                      ocrDeadline, ChildOutput::standardOutput);
    const auto& tsv = ocr.output;

    // level page block paragraph line word left top width height confidence text
    for (const auto& row : juce::StringArray::fromLines (tsv))
    {
        const auto cells = juce::StringArray::fromTokens (row, "\t", {});

        if (cells.size() < 12 || cells[0] != "5" || cells[11].trim().isEmpty())
            continue;

        const auto coordinate = [&] (int index) { return cells[index].getIntValue() / upscale; };
        words.push_back ({ cells[11].trim(),
                           { coordinate (6), coordinate (7), coordinate (8), coordinate (9) },
                           cells[2].getIntValue() * 10000 + cells[3].getIntValue() * 100 + cells[4].getIntValue() });
    }
}

namespace
{
    // OCR miscounts the dots of an ellipsis ("Settings.." for "Settings..."): they say nothing
    // of whether a person can read the word.
    juce::String withoutEllipsis (const juce::String& word)
    {
        return word.trimCharactersAtEnd (juce::CharPointer_UTF8 (".\xe2\x80\xa6"));
    }
} // namespace

std::optional<juce::Rectangle<int>> ScreenText::find (const juce::String& phrase) const
{
    const auto wanted = juce::StringArray::fromTokens (phrase, " ", {});

    for (size_t first = 0; first + (size_t) wanted.size() <= words.size(); ++first)
    {
        juce::Rectangle<int> box;
        bool matches = true;

        for (int i = 0; i < wanted.size() && matches; ++i)
        {
            const auto& word = words[first + (size_t) i];
            matches = withoutEllipsis (word.text) == withoutEllipsis (wanted[i]) && word.line == words[first].line;
            box = i == 0 ? word.box : box.getUnion (word.box);
        }

        if (matches)
            return box;
    }

    return {};
}

juce::String ScreenText::describe() const
{
    juce::String text;
    int line = -1;

    for (const auto& word : words)
    {
        text << (word.line == line ? " " : (text.isEmpty() ? "" : " | ")) << word.text;
        line = word.line;
    }

    return text.isEmpty() ? juce::String ("(nothing legible)") : text;
}

Clearance measureClearance (const juce::Image& picture, juce::Rectangle<int> textBox)
{
    Clearance clearance;
    const auto box = textBox.getIntersection (picture.getBounds());

    if (box.isEmpty())
        return clearance;

    // The row next to the box may hold the glyphs' soft edges: the colour behind the text is
    // the commonest one of the rows after that.
    std::map<juce::uint32, int> counts;
    for (const auto y : { box.getY() - 2, box.getBottom() + 1 })
        if (y >= 0 && y < picture.getHeight())
            for (int x = box.getX(); x < box.getRight(); ++x)
                ++counts[picture.getPixelAt (x, y).getARGB()];

    const auto background = getCommonestBrightness (counts);

    const auto isClear = [&] (int y) {
        if (y < 0 || y >= picture.getHeight())
            return false;

        for (int x = box.getX(); x < box.getRight(); ++x)
            if (std::abs (picture.getPixelAt (x, y).getPerceivedBrightness() - background) > 0.1f)
                return false;

        return true;
    };

    const auto count = [&] (int from, int step) {
        int rows = 0;
        while (isClear (from + (rows + 1) * step))
            ++rows;
        return rows == 0 ? 0 : rows + 1; // with the row of soft edges
    };

    clearance.above = count (box.getY() - 1, -1);
    clearance.below = count (box.getBottom(), 1);
    return clearance;
}

bool fitsItsBox (const juce::Image& picture, juce::Rectangle<int> textBox)
{
    const auto clearance = measureClearance (picture, textBox);
    const auto needed = juce::jmax (2, textBox.getHeight() / 4);
    return juce::jmin (clearance.above, clearance.below) >= needed;
}

} // namespace vn::test::gui

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace vn::test::gui
{

/** The texts a person can read in a picture of the screen, read by an OCR program
    (tesseract): what another program shows, seen from outside it, as a user sees it.
*/
class ScreenText
{
public:
    struct Word
    {
        juce::String text;
        juce::Rectangle<int> box; ///< in the picture's pixels
        int line = 0; ///< words of one line share this
    };

    /** Reads the picture. Empty when nothing is legible (or the OCR program is missing, see
        isAvailable). */
    explicit ScreenText (const juce::Image& picture);

    /** Whether the OCR program is installed (scripts/setup installs it). */
    static bool isAvailable();

    /** Where the words of the phrase stand one after another on one line, exactly as given. */
    std::optional<juce::Rectangle<int>> find (const juce::String& phrase) const;

    /** Everything read, one line per line of text: for messages. */
    juce::String describe() const;

    const std::vector<Word>& getWords() const noexcept { return words; }

private:
    std::vector<Word> words;
};

/** Whether a line of text fits the height of its control: bands of `margin` pixels above and
    below the text hold only the colour behind it. A font too tall for its box is cut at the
    box's edge, and the band there crosses the cut glyphs or the box's own edge.
*/
bool fitsItsBox (const juce::Image& picture, juce::Rectangle<int> textBox, int margin = 2);

} // namespace vn::test::gui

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

/** Rows of the colour behind a line of text, above and below it, up to the next thing drawn
    there (the edge of its control, other text) or the picture's edge. */
struct Clearance
{
    int above = 0, below = 0;
};

Clearance measureClearance (const juce::Image& picture, juce::Rectangle<int> textBox);

/** Whether a line of text fits the height of its control: room of the colour behind it above
    and below, at least a quarter of the text's height on each side. A font too tall for its box
    is cut at the box's edge or crowds it, and leaves less. */
bool fitsItsBox (const juce::Image& picture, juce::Rectangle<int> textBox);

} // namespace vn::test::gui

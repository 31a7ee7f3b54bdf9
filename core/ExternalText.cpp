/*
 * Turns raw bytes into a juce::String by way of a vector of UTF-32 characters. decode picks a
 * decoder from the byte-order mark; the decoder fills the vector and reports whether the input was
 * well formed, so textFromBytes keeps the characters and isWellFormedText only the answer. The
 * environment functions go straight to decodeUtf8. File and blob readers pass their decoded text
 * to parseXmlText, which has parseableXmlText check the encoding and cut processing instructions
 * before juce::parseXML sees it. No state is kept between calls.
 */
#include "core/ExternalText.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vn::pluginCore
{

namespace
{
    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    using Characters = std::vector<juce::juce_wchar>;

    bool isContinuation (std::uint8_t byte) noexcept { return (byte & 0xc0) == 0x80; }

    /** Decodes UTF-8 up to the first zero; returns false when something was replaced. */
    bool decodeUtf8 (const std::uint8_t* bytes, std::size_t size, Characters& out)
    {
        auto wellFormed = true;
        std::size_t i = 0;

        while (i < size && bytes[i] != 0)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                out.push_back (lead);
                ++i;
                continue;
            }

            // Lengths and the range of the first continuation byte, which rules out overlong
            // forms, surrogates and values beyond U+10FFFF.
            int length = 0;
            std::uint8_t low = 0x80, high = 0xbf;

            // A byte in none of these ranges keeps length 0 and is rejected below: a stray
            // continuation byte, c0 or c1 (which could only encode values under 80), or f5 and
            // above.
            if (lead >= 0xc2 && lead <= 0xdf)
                length = 2;
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                length = 3;
                // e0 9f bf would give U+07FF, which fits in two bytes, and ed a0 80 would give the
                // surrogate U+D800.
                low = lead == 0xe0 ? 0xa0 : 0x80;
                high = lead == 0xed ? 0x9f : 0xbf;
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                length = 4;
                // f0 8f bf bf would give U+FFFF, which fits in three bytes, and f4 90 80 80 would
                // give 110000.
                low = lead == 0xf0 ? 0x90 : 0x80;
                high = lead == 0xf4 ? 0x8f : 0xbf;
            }

            // The size test has to come before any continuation byte is read, as a sequence cut
            // off by the end of the data would otherwise be read past it.
            auto valid = length > 0 && i + (std::size_t) length <= size;

            if (valid)
            {
                valid = bytes[i + 1] >= low && bytes[i + 1] <= high;
                for (int k = 2; valid && k < length; ++k)
                    valid = isContinuation (bytes[i + (std::size_t) k]);
            }

            if (! valid)
            {
                out.push_back (replacementCharacter);
                wellFormed = false;
                // Only the lead byte is skipped, so what follows is examined afresh: e2 41 becomes
                // U+FFFD and "A", and a zero inside a broken sequence still ends the text.
                ++i;
                continue;
            }

            // The shift leaves the lead byte's payload bits: 1f, 0f or 07 for lengths 2, 3 and 4.
            // For e2 82 ac the value grows from 2 to 82 to 20ac.
            auto character = (juce::juce_wchar) (lead & (0x7f >> length));
            for (int k = 1; k < length; ++k)
                character = (character << 6) | (bytes[i + (std::size_t) k] & 0x3f);

            out.push_back (character);
            i += (std::size_t) length;
        }

        return wellFormed;
    }

    /** Decodes UTF-16 after its byte-order mark, up to the first zero. */
    bool decodeUtf16 (const std::uint8_t* bytes, std::size_t size, bool bigEndian, Characters& out)
    {
        // Reads two bytes without a bounds check, so callers must first make sure that index + 1
        // lies below size.
        const auto unitAt = [&] (std::size_t index) {
            const auto a = bytes[index], b = bytes[index + 1];
            return (juce::juce_wchar) (bigEndian ? (a << 8) | b : (b << 8) | a);
        };

        // An odd last byte adds no character, but it makes the result false even when a zero ends
        // the text earlier.
        auto wellFormed = (size % 2) == 0;

        for (std::size_t i = 2; i + 1 < size; i += 2)
        {
            const auto unit = unitAt (i);

            if (unit == 0)
                break;

            if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
            {
                if (const auto next = unitAt (i + 2); next >= 0xdc00 && next <= 0xdfff)
                {
                    // d83d de00 gives 10000 + f400 + 200 = 1f600. The extra step below passes over
                    // the second unit.
                    out.push_back (0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
                    i += 2;
                    continue;
                }
            }

            if (unit >= 0xd800 && unit <= 0xdfff)
            {
                // Reached by a surrogate without its partner. Just this unit is used up, so the
                // next one is still decoded on its own.
                out.push_back (replacementCharacter);
                wellFormed = false;
                continue;
            }

            out.push_back (unit);
        }

        return wellFormed;
    }

    bool decode (const void* data, std::size_t numBytes, Characters& out)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);

        if (bytes == nullptr)
            return true;

        if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
            return decodeUtf16 (bytes, numBytes, bytes[0] == 0xfe, out);

        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            return decodeUtf8 (bytes + 3, numBytes - 3, out);

        return decodeUtf8 (bytes, numBytes, out);
    }

    juce::String stringOf (Characters& characters)
    {
        // CharPointer_UTF32 carries no length, so the text needs this terminator. It is added to
        // the caller's own vector.
        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (characters.data()));
    }
} // namespace

juce::String textFromBytes (const void* data, std::size_t numBytes)
{
    Characters characters;
    // Each character uses up at least one byte, so decoding never outgrows this reserve.
    characters.reserve (numBytes);
    decode (data, numBytes, characters);
    return stringOf (characters);
}

bool isWellFormedText (const void* data, std::size_t numBytes)
{
    Characters characters;
    characters.reserve (numBytes);
    return decode (data, numBytes, characters);
}

juce::String withValidEncoding (const juce::String& text)
{
    // The stored bytes end with a zero whatever they hold, so strlen stays inside them.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    if (isWellFormedText (bytes, numBytes))
        return text;

    return textFromBytes (bytes, numBytes);
}

juce::String environmentText (const char* name)
{
    const auto* value = std::getenv (name);

    if (value == nullptr)
        return {};

    // Environment values are UTF-8 (or bytes of some other encoding); never UTF-16.
    Characters characters;
    // Without decode's byte-order-mark tests, a leading ff fe becomes two U+FFFD, and a UTF-8 mark
    // stays in the text as U+FEFF.
    decodeUtf8 (reinterpret_cast<const std::uint8_t*> (value), std::strlen (value), characters);
    return stringOf (characters);
}

bool isWellFormedEnvironmentText (const char* name)
{
    const auto* value = std::getenv (name);

    if (value == nullptr)
        return true;

    Characters characters;
    return decodeUtf8 (reinterpret_cast<const std::uint8_t*> (value), std::strlen (value), characters);
}

juce::String parseableXmlText (const juce::String& text)
{
    const auto valid = withValidEncoding (text);
    // Searching byte by byte works because in valid UTF-8 the bytes of "<", "?" and ">" never
    // occur inside a longer sequence.
    const std::string source (valid.toRawUTF8());

    // Every terminated processing instruction after the prolog goes, wherever it stands: what
    // counts as element content depends on how far JUCE's reader got with a broken tag, and
    // no text JUCE writes holds a bare "<?" there (it writes "<" as "&lt;").
    std::string result;
    result.reserve (source.size());

    auto inProlog = true;
    std::size_t i = 0;

    while (i < source.size())
    {
        if (source.compare (i, 2, "<?") == 0)
        {
            // The search starts behind the opening "<?", so that the question mark in "<?>" cannot
            // also serve as the closing one.
            const auto end = source.find ("?>", i + 2);
            const auto stop = end == std::string::npos ? source.size() : end + 2;

            // An unterminated instruction is copied through to the end of the text, which also
            // ends the loop.
            if (inProlog || end == std::string::npos)
                result.append (source, i, stop - i);

            i = stop;
            continue;
        }

        // A "<!" leaves the prolog open, so comments and a doctype may precede further
        // instructions. `<?xml?><!--c--><a><?p?>x</a>` becomes `<?xml?><!--c--><a>x</a>`.
        if (source[i] == '<' && i + 1 < source.size() && source[i + 1] != '!')
            inProlog = false;

        result.push_back (source[i++]);
    }

    // Bytes are only ever left out, never changed, so an equal size means an equal text.
    if (result.size() == source.size())
        return valid;

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    return juce::parseXML (parseableXmlText (text));
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    return parseXmlText (textFromBytes (bytes.getData(), bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> readXmlFromBinary (const void* data, int sizeInBytes)
{
    // JUCE's layout: "VC2!", the text's length as a 32-bit little-endian number, the text.
    constexpr juce::uint32 magic = 0x21324356;

    // The size test comes first because the two header numbers take up eight bytes; a blob with
    // nothing after them is refused as well.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    // A stored length of 80000000 or more turns negative in the cast and is refused with zero.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // The stored length is capped by the bytes present: a 20-byte blob claiming 100 yields 12.
    // Bytes beyond a shorter length are ignored.
    const auto available = (std::size_t) juce::jmin (sizeInBytes - 8, length);
    return parseXmlText (textFromBytes (juce::addBytesToPointer (data, 8), available));
}

} // namespace vn::pluginCore

#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vn::pluginCore
{

/** Text and XML from outside the program: files, the host's state blob, the clipboard, the
    environment.

    JUCE's text classes trust their UTF-8 and UTF-16 to be well formed: a truncated
    multi-byte sequence makes them step over the terminating zero and read past the end of
    the text. So every outside text passes through here first, where each byte sequence that
    is no character becomes U+FFFD and the rest stays as it was.

    JUCE's XML reader also loops forever on a processing instruction ("<?...?>") followed by
    text inside an element, so XML from outside loses the processing instructions after its
    prolog before JUCE reads it; JUCE's reader skips them anyway wherever it does not loop.
*/

/** The text of raw bytes: UTF-16 when they start with a byte-order mark, else UTF-8 (a
    UTF-8 byte-order mark is dropped). The text ends at the first zero character, as JUCE's
    readers end it.
*/
juce::String textFromBytes (const void* data, std::size_t numBytes);

/** The same text with every malformed sequence replaced; a well-formed text comes back as it is. */
juce::String withValidEncoding (const juce::String& text);

/** True when the bytes read as text need no replacement (see textFromBytes). */
bool isWellFormedText (const void* data, std::size_t numBytes);

/** An environment variable's value (set by the host or its user) as UTF-8 text, each
    malformed sequence replaced; empty when the variable is unset.
*/
juce::String environmentText (const char* name);

/** True when the variable is unset or holds well-formed UTF-8. */
bool isWellFormedEnvironmentText (const char* name);

/** The text with a valid encoding and without processing instructions after the prolog,
    which JUCE's XML reader takes in bounded time; text without either comes back as it is.
*/
juce::String parseableXmlText (const juce::String& text);

/** juce::parseXML of a text that may be malformed. */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** The document element of an XML file, or nothing when the file is missing or holds no XML. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

/** juce::AudioProcessor::getXmlFromBinary for blobs from outside (JUCE's "VC2!" format). */
std::unique_ptr<juce::XmlElement> readXmlFromBinary (const void* data, int sizeInBytes);

} // namespace vn::pluginCore

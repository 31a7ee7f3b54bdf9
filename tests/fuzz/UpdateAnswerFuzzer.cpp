// The update server's answers to one request of the update check: a chain of answers, each a
// status line and headers as the web stream hands them over, then a body, judged by the
// checker's own rules (redirects, size limits, the version or change-log text).
//
// Input: one byte of options (bit 0: change-log request; bit 1: plain HTTP to the loopback
// address allowed; bits 2-3: the address asked), then the answers in the order they arrive,
// separated by a line "=====". An answer's headers end at its first empty line.

#include "FuzzSupport.h"

#include "update/DecimalNumbers.h"
#include "update/UpdateAnswer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
using namespace vn::pluginCore;
using updateAnswer::HeadVerdict;

// Mirrors UpdateChecker::RequestOptions and the checker's limits.
constexpr int maxRedirects = UpdateChecker::RequestOptions().maxRedirects;
constexpr juce::int64 latestReleaseDate = 253402300799999;
constexpr int readChunkBytes = 1024;

const char* const answerSeparator = "\n=====\n";

juce::String baseAddress (int choice)
{
    switch (choice)
    {
        case 0:
            return vn::fuzz::sharedProcessor().getReleaseNotesUrl();
        case 1:
            return "http://127.0.0.1:8080/releaseNotes/zorch2";
        case 2:
            return "https://[::1]:8443/releaseNotes/zorch2";
        default:
            return "https://updates.example";
    }
}

struct Answer
{
    juce::String head;
    juce::MemoryBlock body;
};

// The header text as the stream collects it (juce_curl_Network.cpp, with the patch that keeps
// the status line): one string per line, each line's bytes taken as they come (up to a zero).
juce::String headerTextOf (const std::uint8_t* begin, const std::uint8_t* end)
{
    juce::String text;

    while (begin < end)
    {
        const auto* lineEnd = std::find (begin, end, '\n');
        lineEnd = lineEnd == end ? end : lineEnd + 1;
        const auto line = juce::String (reinterpret_cast<const char*> (begin), (size_t) (lineEnd - begin));

        if (! line.contains (":") && line.startsWithIgnoreCase ("HTTP/"))
            text.clear();

        text += line;
        begin = lineEnd;
    }

    return text;
}

std::vector<Answer> splitAnswers (const std::uint8_t* data, std::size_t size)
{
    std::vector<Answer> answers;
    const auto* end = data + size;
    const auto separatorLength = std::strlen (answerSeparator);

    while (data < end)
    {
        const auto* answerEnd = std::search (data, end, answerSeparator, answerSeparator + separatorLength);
        const auto* const blankCrLf = "\r\n\r\n";
        const auto* const blankLf = "\n\n";
        const auto* headEnd = std::min (std::search (data, answerEnd, blankCrLf, blankCrLf + 4),
                                        std::search (data, answerEnd, blankLf, blankLf + 2));
        const auto* bodyStart = headEnd == answerEnd ? answerEnd : headEnd + (*headEnd == '\r' ? 4 : 2);

        answers.push_back (
            { headerTextOf (data, headEnd), juce::MemoryBlock (bodyStart, (size_t) (answerEnd - bodyStart)) });
        data = answerEnd == end ? end : answerEnd + separatorLength;
    }

    return answers;
}

// The status code libcurl takes from a status line ("HTTP/1.1 302 Found"): three digits after
// the protocol version. Anything else is no answer, and the stream fails.
std::optional<int> statusOf (const juce::String& head)
{
    const auto line = head.upToFirstOccurrenceOf ("\n", false, false).trimEnd();

    if (! line.startsWith ("HTTP/"))
        return std::nullopt;

    const auto code = line.fromFirstOccurrenceOf (" ", false, false).substring (0, 3);
    const auto after = line.fromFirstOccurrenceOf (" ", false, false).substring (3);

    if (! decimal::isDigitsOnly (code, 3) || code.length() != 3 || ! (after.isEmpty() || after.startsWithChar (' ')))
        return std::nullopt;

    return code.getIntValue();
}

// The header pairs the stream hands over: WebInputStream::parseHttpHeaders, which is private,
// step by step (JUCE 7.0.5). The first line is the status line; a repeated key gets its values
// joined with commas.
juce::StringPairArray headersOf (const juce::String& head)
{
    juce::StringPairArray pairs;
    const auto lines = juce::StringArray::fromLines (head);

    for (int i = 1; i < lines.size(); ++i)
    {
        if (lines[i].isEmpty())
            continue;

        const auto key = lines[i].upToFirstOccurrenceOf (": ", false, false);
        const auto value = lines[i].fromFirstOccurrenceOf (": ", false, false);
        const auto previous = pairs[key];
        pairs.set (key, previous.isNotEmpty() ? previous + "," + value : value);
    }

    return pairs;
}

// The length the stream reports: the Content-Length header's, or -1 when there is none.
juce::int64 declaredLengthOf (const juce::StringPairArray& headers)
{
    const auto text = headers.getValue ("Content-Length", {}).trim();

    if (! decimal::isPlainUnsignedInteger (text))
        return -1;

    return decimal::parseLeadingInteger (text).value_or (std::numeric_limits<juce::int64>::max());
}

void checkVersionAnswer (const juce::String& body)
{
    const auto answer = updateAnswer::readVersionAnswer (body);

    if (! answer.has_value())
        return;

    const auto& v = answer->version;

    if (answer->releaseDate < 0 || answer->releaseDate > latestReleaseDate)
        vn::fuzz::fail ("release date " + juce::String (answer->releaseDate) + " from \"" + body + "\"");

    for (const auto part : { v.major, v.minor, v.patch })
        if (part < 0 || part > 99999)
            vn::fuzz::fail ("version part " + juce::String (part) + " from \"" + body + "\"");

    if (v.isBeta ? (v.betaNumber < 0 || v.betaNumber > 99999) : v.betaNumber != 99)
        vn::fuzz::fail ("beta number " + juce::String (v.betaNumber) + " from \"" + body + "\"");

    (void) v.getComparisonNumber();
}

void checkChangeLog (const juce::String& body)
{
    const auto text = updateAnswer::readChangeLog (body);
    const auto isNotFoundPage = body.containsIgnoreCase ("the page you're looking for is not available");

    if (text.has_value() == isNotFoundPage || (text.has_value() && *text != body))
        vn::fuzz::fail ("change log of \"" + body + "\"");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto options = data[0];
    const bool changeLogMode = (options & 1) != 0;
    const bool allowLoopback = (options & 2) != 0;
    const auto maxBodyBytes = changeLogMode ? UpdateChecker::maxChangeLogBodyBytes : UpdateChecker::maxVersionBodyBytes;

    const auto answers = splitAnswers (data + 1, size - 1);

    // Reading any text as a version never fails (the own version is read this way too).
    if (! answers.empty())
        (void) UpdateChecker::VersionNumber::fromText (answers.front().head).getComparisonNumber();
    auto address = juce::URL (baseAddress ((options >> 2) & 3))
                       .getChildURL (changeLogMode ? "changeLogMac.php" : "lastVersion.php");

    // The request loop of UpdateChecker::fetch, with the answers standing in for the stream.
    for (int redirects = 0; redirects < (int) answers.size(); ++redirects)
    {
        if (! updateAnswer::isAllowedAddress (address, allowLoopback))
            return 0;

        const auto& answer = answers[(size_t) redirects];
        const auto status = statusOf (answer.head);

        if (! status.has_value())
            return 0;

        const auto headers = headersOf (answer.head);
        const auto declaredLength = declaredLengthOf (headers);
        auto verdict =
            updateAnswer::judgeHead (address, *status, headers, declaredLength, redirects, maxRedirects, maxBodyBytes);

        if (verdict.action == HeadVerdict::Action::redirect)
        {
            if (redirects >= maxRedirects)
                vn::fuzz::fail ("redirect number " + juce::String (redirects + 1) + " followed");

            const auto from = updateAnswer::originOf (address);
            const auto to = updateAnswer::originOf (verdict.target);

            if (! from.has_value() || ! to.has_value() || ! (*from == *to)
                || ! updateAnswer::isAllowedAddress (verdict.target, allowLoopback))
                vn::fuzz::fail ("redirect from " + address.toString (true) + " to " + verdict.target.toString (true));

            address = std::move (verdict.target);
            continue;
        }

        if (verdict.action == HeadVerdict::Action::fail)
            return 0;

        if (*status < 200 || *status >= 300 || declaredLength > maxBodyBytes)
            vn::fuzz::fail ("body of a " + juce::String (*status) + " answer read, length "
                            + juce::String (declaredLength));

        // Read as the stream delivers it, in chunks.
        updateAnswer::BodyReader reader (maxBodyBytes);
        bool accepted = true;

        for (size_t offset = 0; offset < answer.body.getSize() && accepted; offset += readChunkBytes)
            accepted = reader.append (static_cast<const char*> (answer.body.getData()) + offset,
                                      std::min ((size_t) readChunkBytes, answer.body.getSize() - offset));

        if (accepted != (answer.body.getSize() <= (size_t) maxBodyBytes))
            vn::fuzz::fail ("a body of " + juce::String ((juce::int64) answer.body.getSize()) + " bytes "
                            + (accepted ? "accepted" : "refused"));

        if (! accepted)
            return 0;

        const auto body = reader.getText();

        if (changeLogMode)
            checkChangeLog (body);
        else
            checkVersionAnswer (body);

        return 0;
    }

    return 0;
}

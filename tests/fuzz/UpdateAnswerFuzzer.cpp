// The update server's answers to one request of the update check: a chain of answers, each a
// status line and headers, then a body, handed to the checker's own request loop through a
// transfer that stands in for the web stream. The checker runs on its own thread as in the
// product; what it asked and read, and what it made of it, is checked afterwards.
//
// Input: one byte of options (bit 0: change-log request; bit 1: plain HTTP to the loopback
// address allowed; bits 2-3: the address asked), then the answers in the order they arrive,
// separated by a line "=====". An answer's headers end at its first empty line.

#include "FuzzSupport.h"

#include "update/DecimalNumbers.h"
#include "update/UpdateAnswer.h"
#include "update/UpdateChecker.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using namespace vn::pluginCore;

constexpr juce::int64 latestReleaseDate = 253402300799999;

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

// What follows stands in for libcurl and JUCE's WebInputStream, whose header parsing is private
// to its curl code (the loopback-server tests of the checker go through it).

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

// What the checker did with one answer.
struct Exchange
{
    juce::URL address;
    std::optional<int> status;
    juce::int64 declaredLength = -1;
    std::size_t bodyBytesRead = 0;
};

// One answer of the input as the stream would deliver it; nullptr: no answer came.
class AnswerTransfer final : public UpdateTransfer
{
public:
    AnswerTransfer (const Answer* answerToDeliver, Exchange& exchangeToRecord)
        : answer (answerToDeliver),
          exchange (exchangeToRecord)
    {
        if (answer != nullptr)
        {
            exchange.status = statusOf (answer->head);
            headers = headersOf (answer->head);
            exchange.declaredLength = declaredLengthOf (headers);
        }
    }

    bool connect() override
    {
        if (answer == nullptr || ! exchange.status.has_value() || cancelled)
        {
            failed = true;
            return false;
        }

        return true;
    }

    bool isError() const override { return failed; }
    int getStatusCode() override { return exchange.status.value_or (0); }
    juce::StringPairArray getResponseHeaders() override { return headers; }
    juce::int64 getTotalLength() override { return exchange.declaredLength; }
    bool isExhausted() override { return failed || answer == nullptr || position >= answer->body.getSize(); }

    int read (void* destination, int maxBytes) override
    {
        if (isExhausted() || maxBytes <= 0)
            return 0;

        const auto numBytes = std::min ((std::size_t) maxBytes, answer->body.getSize() - position);
        std::memcpy (destination, static_cast<const char*> (answer->body.getData()) + position, numBytes);
        position += numBytes;
        exchange.bodyBytesRead = position;
        return (int) numBytes;
    }

    void cancel() override { cancelled = true; }

private:
    const Answer* answer;
    Exchange& exchange;
    juce::StringPairArray headers;
    std::size_t position = 0;
    bool failed = false;
    std::atomic<bool> cancelled { false };
};

void checkVersionAnswer (const UpdateChecker& checker)
{
    const auto& v = checker.getRemoteVersion();
    const auto description = "version " + juce::String (v.major) + "." + juce::String (v.minor) + "."
                             + juce::String (v.patch) + " beta " + juce::String (v.betaNumber);

    if (checker.getReleaseDate() < 0 || checker.getReleaseDate() > latestReleaseDate)
        vn::fuzz::fail ("release date " + juce::String (checker.getReleaseDate()));

    for (const auto part : { v.major, v.minor, v.patch })
        if (part < 0 || part > 99999)
            vn::fuzz::fail (description);

    if (v.isBeta ? (v.betaNumber < 0 || v.betaNumber > 99999) : v.betaNumber != 99)
        vn::fuzz::fail (description);

    if (checker.isUpdateAvailable() != (checker.getOwnVersion().getComparisonNumber() < v.getComparisonNumber()))
        vn::fuzz::fail ("an update reported wrongly for " + description);
}

void checkChangeLog (const UpdateChecker& checker, const juce::MemoryBlock& body)
{
    updateAnswer::BodyReader reader (UpdateChecker::maxChangeLogBodyBytes);
    (void) reader.append (body.getData(), body.getSize());
    const auto text = reader.getText();

    if (checker.getChangeLog() != text || text.containsIgnoreCase ("the page you're looking for is not available"))
        vn::fuzz::fail ("change log of \"" + text + "\"");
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
    const auto maxBodyBytes = changeLogMode ? UpdateChecker::maxChangeLogBodyBytes : UpdateChecker::maxVersionBodyBytes;

    const auto answers = splitAnswers (data + 1, size - 1);

    // Reading any text as a version never fails (the own version is read this way too).
    if (! answers.empty())
        (void) UpdateChecker::VersionNumber::fromText (answers.front().head).getComparisonNumber();

    // A deque, so that each transfer's record stays where it is while more are added.
    std::deque<Exchange> exchanges;

    UpdateChecker::RequestOptions requestOptions;
    requestOptions.settleWaitSteps = 0;
    requestOptions.allowPlainHttpToLoopback = (options & 2) != 0;
    requestOptions.openTransfer = [&] (const UpdateTransfer::Request& request) -> std::unique_ptr<UpdateTransfer> {
        if (exchanges.size() > answers.size())
            vn::fuzz::fail ("a request after one that got no answer");

        const auto index = exchanges.size();
        exchanges.push_back ({ juce::URL (request.address) });
        return std::make_unique<AnswerTransfer> (index < answers.size() ? &answers[index] : nullptr, exchanges.back());
    };

    {
        UpdateChecker checker (vn::fuzz::sharedProcessor(), requestOptions);
        checker.setBaseUrl (juce::URL (baseAddress ((options >> 2) & 3)));
        checker.setChangeLogMode (changeLogMode);

        if (! checker.startThread() || ! checker.waitForThreadToExit (60000))
            vn::fuzz::fail ("the checker's thread did not end");

        const auto maxRequests = (std::size_t) requestOptions.maxRedirects + 1;

        if (exchanges.size() > maxRequests)
            vn::fuzz::fail ("redirect number " + juce::String ((int) exchanges.size() - 1) + " followed");

        for (std::size_t i = 0; i < exchanges.size(); ++i)
        {
            const auto& exchange = exchanges[i];

            if (i > 0)
            {
                const auto from = updateAnswer::originOf (exchanges.front().address);
                const auto to = updateAnswer::originOf (exchange.address);

                if (! from.has_value() || ! to.has_value() || ! (*from == *to)
                    || ! checker.isAllowedAddress (exchange.address))
                    vn::fuzz::fail ("redirect from " + exchanges[i - 1].address.toString (true) + " to "
                                    + exchange.address.toString (true));
            }

            const auto status = exchange.status.value_or (0);

            if (exchange.bodyBytesRead > 0
                && (status < 200 || status >= 300 || exchange.declaredLength > maxBodyBytes
                    || i + 1 != exchanges.size()))
                vn::fuzz::fail ("body of a " + juce::String (status) + " answer read, length "
                                + juce::String (exchange.declaredLength));
        }

        if (checker.lastRequestSucceeded())
        {
            // Success needs a whole body within the limit from the last answer asked.
            const auto& last = answers[exchanges.size() - 1];

            if (last.body.getSize() > (std::size_t) maxBodyBytes
                || exchanges.back().bodyBytesRead != last.body.getSize())
                vn::fuzz::fail ("a body of " + juce::String ((juce::int64) last.body.getSize()) + " bytes accepted");

            if (changeLogMode)
                checkChangeLog (checker, last.body);
            else
                checkVersionAnswer (checker);
        }
    }

    vn::fuzz::pumpMessages();
    return 0;
}

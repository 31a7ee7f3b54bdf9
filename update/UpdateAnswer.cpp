/*
 * Judges an update server's answers without doing any network work itself. judgeHead looks at
 * status and headers first: it resolves a redirect's target and compares origins, or lets the body
 * be read. BodyReader then collects the body up to a limit, and its text can be parsed by
 * readVersionAnswer or readChangeLog. Input that doesn't fit the expected form gives an empty
 * result instead of a guess.
 */
#include "update/UpdateAnswer.h"

#include "core/ExternalText.h"
#include "update/DecimalNumbers.h"

namespace vn::pluginCore::updateAnswer
{

namespace
{
    // 9999-12-31T23:59:59.999Z: release dates beyond it are not dates.
    constexpr juce::int64 latestReleaseDate = 253402300799999;

    // Other 3xx codes, such as 304, are not followed, and judgeHead then turns them down for not
    // being 2xx.
    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // The first matching header counts. A missing one gives an empty text, which resolveLocation
    // turns into an empty URL and judgeHead refuses.
    juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name)
    {
        for (int i = 0; i < headers.size(); ++i)
            if (headers.getAllKeys()[i].trim().equalsIgnoreCase (name))
                return headers.getAllValues()[i].trim();

        return {};
    }
} // namespace

std::optional<Origin> originOf (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto schemeEnd = text.indexOf ("://");

    // Covers both a missing "://" (-1) and an empty scheme (0).
    if (schemeEnd <= 0)
        return std::nullopt;

    Origin origin;
    origin.scheme = text.substring (0, schemeEnd).toLowerCase();

    const auto rest = text.substring (schemeEnd + 3);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    juce::String portText;

    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');

        // Below 2 means no closing bracket (-1) or nothing between the brackets (1).
        if (close < 2 || ! authority.substring (1, close).containsOnly ("0123456789abcdefABCDEF:."))
            return std::nullopt;

        // The brackets stay part of the host, the form isAllowedAddress compares with.
        origin.host = authority.substring (0, close + 1).toLowerCase();
        const auto after = authority.substring (close + 1);

        if (after.isNotEmpty() && ! after.startsWithChar (':'))
            return std::nullopt;

        portText = after.substring (1);

        if (after.isNotEmpty() && portText.isEmpty())
            return std::nullopt;
    }
    else
    {
        origin.host = authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
        portText = authority.fromFirstOccurrenceOf (":", false, false);

        if (authority.containsChar (':') && portText.isEmpty())
            return std::nullopt;

        // User information is refused too: "user@host" fails here on the "@".
        if (origin.host.isEmpty() || ! origin.host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-"))
            return std::nullopt;
    }

    if (portText.isNotEmpty())
    {
        // The limit of five digits comes first, so the number fits an int before its range is
        // checked; 99999 passes the first test and fails the last.
        if (! decimal::isDigitsOnly (portText, 5) || portText.getIntValue() < 1 || portText.getIntValue() > 65535)
            return std::nullopt;

        origin.port = portText.getIntValue();
    }
    else
    {
        // With the default filled in, an address without a port equals one that spells out 443 for
        // https or 80 for http. Other schemes get 0.
        origin.port = origin.scheme == "https" ? 443 : (origin.scheme == "http" ? 80 : 0);
    }

    return origin;
}

juce::URL resolveLocation (const juce::URL& from, const juce::String& location)
{
    const auto text = location.trim();

    if (text.isEmpty())
        return {};

    if (text.startsWithIgnoreCase ("http://") || text.startsWithIgnoreCase ("https://"))
        return juce::URL (text);

    if (text.startsWith ("//"))
        return juce::URL (from.getScheme() + ":" + text);

    const auto fromText = from.toString (false);
    // The search starts behind "://", whose own slashes would otherwise be taken for the start of
    // the path.
    const auto pathStart = fromText.indexOfChar (fromText.indexOf ("://") + 3, '/');
    const auto origin = pathStart < 0 ? fromText : fromText.substring (0, pathStart);

    if (text.startsWithChar ('/'))
        return juce::URL (origin + text);

    const auto path = pathStart < 0 ? juce::String ("/") : fromText.substring (pathStart);
    // A relative target replaces what follows the last slash: "c" seen from "/a/b" gives "/a/c".
    return juce::URL (origin + path.upToLastOccurrenceOf ("/", true, false) + text);
}

bool isAllowedAddress (const juce::URL& url, bool allowPlainHttpToLoopback)
{
    const auto origin = originOf (url);

    if (! origin.has_value())
        return false;

    if (origin->scheme == "https")
        return true;

    return origin->scheme == "http" && allowPlainHttpToLoopback
           && (origin->host == "127.0.0.1" || origin->host == "localhost" || origin->host == "[::1]");
}

HeadVerdict judgeHead (const juce::URL& address,
                       int status,
                       const juce::StringPairArray& headers,
                       juce::int64 declaredLength,
                       int redirectsSoFar,
                       int maxRedirects,
                       int maxBodyBytes)
{
    if (isRedirect (status))
    {
        // With a maximum of 3, the redirect that arrives when 3 have been followed is refused.
        if (redirectsSoFar >= maxRedirects)
            return {};

        auto target = resolveLocation (address, headerValue (headers, "Location"));

        // Only to the same scheme, host and port: never to another server or to plain HTTP.
        const auto targetOrigin = originOf (target);
        const auto addressOrigin = originOf (address);

        if (target.isEmpty() || ! targetOrigin.has_value() || ! addressOrigin.has_value()
            || ! (*targetOrigin == *addressOrigin))
            return {};

        return { HeadVerdict::Action::redirect, std::move (target) };
    }

    if (status < 200 || status >= 300)
        return {};

    // Only an early exit: a negative length passes, and a server may send more than it declared,
    // so BodyReader counts the bytes that arrive.
    if (declaredLength > maxBodyBytes)
        return {};

    return { HeadVerdict::Action::readBody, {} };
}

//==============================================================================
bool BodyReader::append (const void* data, size_t numBytes)
{
    // numBytes is compared alone first, so the sum can't wrap around. Exactly maxBytes is
    // accepted: with a limit of 10 and 6 held, 4 more fit and 5 don't.
    if (overflowed || numBytes > (size_t) maxBytes || bytes.getDataSize() + numBytes > (size_t) maxBytes)
    {
        // The flag stays set, so later, smaller pieces can't start a new body in the emptied
        // buffer.
        overflowed = true;
        bytes.reset();
        return false;
    }

    bytes.write (data, numBytes);
    return true;
}

juce::String BodyReader::getText() const
{
    jassert (! overflowed);
    return textFromBytes (bytes.getData(), bytes.getDataSize());
}

//==============================================================================
std::optional<VersionAnswer> readVersionAnswer (const juce::String& body)
{
    juce::StringArray tokens;
    // Semicolons inside double quotes don't split. Each token is cut at its first colon only, so
    // "a:1;b:x:y" gives a = 1 and b = x:y; a repeated key keeps its last value.
    tokens.addTokens (body, ";", "\"");

    juce::StringPairArray values (true);

    for (const auto& token : tokens)
        values.set (token.upToFirstOccurrenceOf (":", false, false), token.fromFirstOccurrenceOf (":", false, false));

    const auto& keys = values.getAllKeys();
    const auto versionText = values["macVersion"].trim();
    const auto dateText = values["macReleaseDate"].trim();
    const auto hasDate = keys.contains ("macReleaseDate", true);

    // A missing date is accepted as 0, but one that is present and empty, signed or too large for
    // 64 bits makes the whole answer invalid.
    const auto date =
        hasDate ? (decimal::isPlainUnsignedInteger (dateText) ? decimal::parseLeadingInteger (dateText) : std::nullopt)
                : std::optional<juce::int64> (0);

    if (! keys.contains ("macVersion", true) || ! UpdateChecker::isWellFormedVersionText (versionText)
        || ! date.has_value() || *date > latestReleaseDate)
        return std::nullopt;

    return VersionAnswer { UpdateChecker::VersionNumber::fromText (versionText), *date };
}

std::optional<juce::String> readChangeLog (const juce::String& body)
{
    // An error page can arrive with a success status, so it is recognised by its wording.
    if (body.indexOfIgnoreCase ("the page you're looking for is not available") >= 0)
        return std::nullopt;

    return body;
}

} // namespace vn::pluginCore::updateAnswer

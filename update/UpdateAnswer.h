#pragma once

#include "update/UpdateChecker.h"

#include <juce_core/juce_core.h>

#include <optional>

/** How the update checker judges what its server sends: the status and headers of each
    answer (redirects included), the body within its size limit, and the version or change-log
    text in it. No network here: the checker hands over what its stream received.
*/
namespace vn::pluginCore::updateAnswer
{

/** Scheme, host and port of an address. */
struct Origin
{
    juce::String scheme, host;
    int port = 0;

    bool operator== (const Origin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

/** The origin read from the address's text: nothing when its authority holds anything but a
    host name or address and a port (user information "a@b", for instance, which a client
    would read differently).
*/
std::optional<Origin> originOf (const juce::URL& url);

/** The address a Location header points at, seen from the address that answered. */
juce::URL resolveLocation (const juce::URL& from, const juce::String& location);

/** Whether requests may go to this address: https, or plain http to the loopback address
    when that is allowed (for tests against a local server only).
*/
bool isAllowedAddress (const juce::URL& url, bool allowPlainHttpToLoopback);

/** What to do with an answer once its status line and headers have arrived. */
struct HeadVerdict
{
    enum class Action
    {
        fail,
        readBody,
        redirect
    };

    Action action = Action::fail;
    /** Where a redirect leads: same scheme, host and port as the address that answered. */
    juce::URL target;
};

/** Judges the status and headers of the answer from an address that was reached after
    redirectsSoFar redirects. declaredLength is the body length the answer announced,
    negative when it announced none.
*/
HeadVerdict judgeHead (const juce::URL& address,
                       int status,
                       const juce::StringPairArray& headers,
                       juce::int64 declaredLength,
                       int redirectsSoFar,
                       int maxRedirects,
                       int maxBodyBytes);

/** Collects an answer's body as it arrives, and refuses it once it outgrows its limit. */
class BodyReader
{
public:
    explicit BodyReader (int maxBytesToAccept)
        : maxBytes (maxBytesToAccept)
    {}

    /** False once the body is larger than the limit; nothing is kept after that. */
    bool append (const void* data, size_t numBytes);

    /** The body as text, read the way files are (a byte-order mark picks UTF-16, else UTF-8). */
    juce::String getText() const;

private:
    const int maxBytes;
    juce::MemoryOutputStream bytes;
    bool overflowed = false;
};

/** The newest version and its release date (milliseconds since 1970), from the version
    request's body.
*/
struct VersionAnswer
{
    UpdateChecker::VersionNumber version;
    juce::int64 releaseDate = 0;
};

/** Reads "macVersion:1.2.0;macReleaseDate:86400000" and the like: keys ignore case, a later
    key replaces an earlier one. Nothing when the version is missing or not well-formed, or the
    date is given but is no plain number of a date up to the year 9999.
*/
std::optional<VersionAnswer> readVersionAnswer (const juce::String& body);

/** The change log to show, from the change-log request's body: nothing for the maker's
    not-found page, which arrives as an ordinary page.
*/
std::optional<juce::String> readChangeLog (const juce::String& body);

} // namespace vn::pluginCore::updateAnswer

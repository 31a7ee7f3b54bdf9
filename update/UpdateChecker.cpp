/*
 * Fetches the newest version or the change log on a background thread and reports the outcome to
 * the listeners through an asynchronous update. One flag, changeLogMode, chooses both the request
 * in run() and the callback in handleAsyncUpdate(). Both requests go through fetch(), which
 * follows redirects under one deadline and leaves the judging of addresses, headers and body to
 * updateAnswer. The thread stores its results in members before it triggers the update that reads
 * them. The running transfer is shared under transferLock, so that the destructor can cancel it
 * from another thread.
 */
#include "update/UpdateChecker.h"

#include "core/ExternalText.h"
#include "core/PluginProcessor.h"
#include "update/DecimalNumbers.h"
#include "update/UpdateAnswer.h"

#include <limits>
#include <optional>
#include <utility>

namespace vn::pluginCore
{

namespace
{
    // Larger parts are no version anyone releases; the comparison keeps them apart anyway.
    constexpr int maxVersionPartDigits = 5;

    int clampToInt (juce::int64 value)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), value);
    }

    // atoi's reading, without its overflow: too large a number is limited to the int range.
    int leadingInt (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (p.isWhitespace())
            ++p;

        const bool negative = (*p == '-');

        if (*p == '-' || *p == '+')
            ++p;

        // Text without digits ends here with 0, and so does a second sign as in "--5". Past this
        // test, a failed parse can only mean a number too large, which is why the last line
        // answers with a limit of the int range.
        if (! (*p >= '0' && *p <= '9'))
            return 0;

        // The sign has been skipped already, so the parsed value is not negative and can be
        // negated without overflow.
        if (const auto value = decimal::parseLeadingInteger (juce::String (p)))
            return clampToInt (negative ? -*value : *value);

        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }

    // Text that goes into a request header: no line breaks or other control characters.
    juce::String headerSafe (const juce::String& text)
    {
        juce::String result;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // A line break left in the text would end the header line and let the rest pass as
            // another header. "a\r\nb" becomes "ab"; characters beyond ASCII stay.
            if (c >= 0x20 && c != 0x7f)
                result << juce::String::charToString (c);
        }

        return result;
    }

    juce::String operatingSystemPart()
    {
#if JUCE_MAC
        juce::String version;

        // In a property list each key element is followed by its value as the next sibling, hence
        // the step from key to next element. If the file cannot be parsed, the version stays empty
        // and the text is just the system's name.
        if (auto plist = parseXmlFile (juce::File ("/System/Library/CoreServices/SystemVersion.plist")))
            if (auto* dict = plist->getChildByName ("dict"))
                for (auto* key = dict->getChildByName ("key"); key != nullptr;
                     key = key->getNextElementWithTagName ("key"))
                    if (key->getAllSubText() == "ProductVersion")
                        if (auto* value = key->getNextElement(); value != nullptr && value->hasTagName ("string"))
                            version = value->getAllSubText().trim();

        juce::String text = "Mac OSX " + version;
#elif JUCE_LINUX
        const auto release = juce::File ("/proc/sys/kernel/osrelease")
                                 .loadFileAsString()
                                 .upToFirstOccurrenceOf ("\n", false, false)
                                 .trim();
        juce::String text = "Linux " + release;
#else
        juce::String text = juce::SystemStats::getOperatingSystemName();
#endif

#if JUCE_ARM && JUCE_64BIT
        text << " arm";
#elif JUCE_INTEL && JUCE_64BIT
        text << " x86_64";
#endif

        return text;
    }
} // namespace

//==============================================================================
juce::int64 UpdateChecker::VersionNumber::getComparisonNumber() const noexcept
{
    // Version 1.2.3 gives 10000 + 2000 + 300 + 99 = 12399, and 1.2.3 beta 4 gives 12304, so the
    // beta ranks below its release. Widening to 64 bits comes before each product, because a part
    // near the int limit would overflow there.
    return (juce::int64) major * 10000 + (juce::int64) minor * 1000 + (juce::int64) patch * 100 + betaNumber;
}

UpdateChecker::VersionNumber UpdateChecker::VersionNumber::fromText (const juce::String& text)
{
    VersionNumber version;
    parseVersionNumber (text, version.major, version.minor, version.patch, version.isBeta, version.betaNumber);
    return version;
}

void UpdateChecker::parseVersionNumber (juce::String text,
                                        int& major,
                                        int& minor,
                                        int& patch,
                                        bool& isBeta,
                                        int& betaNumber)
{
    if (text.indexOfIgnoreCase ("beta") >= 0)
    {
        isBeta = true;
        // The beta number is taken before the next line cuts it off the text. "1.2.3 beta 4"
        // yields 4 and leaves "1.2.3"; a bare "beta" yields 0.
        betaNumber = leadingInt (text.fromFirstOccurrenceOf ("beta", false, true).trim());
        text = text.upToFirstOccurrenceOf ("beta", false, true).trim();
    }
    else
    {
        text = text.trim();
        isBeta = false;
        // A release counts as beta 99, which places it above the lower-numbered betas of the same
        // version in the comparison.
        betaNumber = 99;
    }

    juce::StringArray tokens;
    tokens.addTokens (text, ".", "\"");

    // An index past the end of a StringArray gives an empty string, which reads as 0: "1.2"
    // becomes 1.2.0. A fourth part is ignored.
    major = leadingInt (tokens[0]);
    minor = leadingInt (tokens[1]);
    patch = leadingInt (tokens[2]);
}

// Stricter than parseVersionNumber(), which turns unreadable parts into 0: here "1.2.x" is refused
// instead of being read as 1.2.0.
bool UpdateChecker::isWellFormedVersionText (const juce::String& text)
{
    auto numbers = text.trim();
    juce::String beta;

    if (const auto betaStart = numbers.indexOfIgnoreCase ("beta"); betaStart >= 0)
    {
        // Four is the length of "beta". The number after it may be left out, but anything else
        // there must be digits.
        beta = numbers.substring (betaStart + 4).trim();
        numbers = numbers.substring (0, betaStart).trim();

        if (beta.isNotEmpty() && ! decimal::isDigitsOnly (beta, maxVersionPartDigits))
            return false;
    }

    juce::StringArray parts;
    parts.addTokens (numbers, ".", {});

    // Text with nothing before "beta" gives no parts and is refused. Four parts are accepted
    // although only the first three are parsed.
    if (parts.isEmpty() || parts.size() > 4)
        return false;

    for (const auto& part : parts)
        if (! decimal::isDigitsOnly (part, maxVersionPartDigits))
            return false;

    return true;
}

//==============================================================================
struct UpdateChecker::Response
{
    // An empty Response, as fetch() returns for each failure, therefore counts as failed.
    bool succeeded = false;
    juce::String body;
};

UpdateChecker::UpdateChecker (PluginProcessor& processorToUse)
    : UpdateChecker (processorToUse, RequestOptions())
{}

UpdateChecker::UpdateChecker (PluginProcessor& processorToUse, RequestOptions options)
    : juce::Thread ("Web Updater"),
      requestOptions (options),
      processor (processorToUse),
      ownVersion (VersionNumber::fromText (processorToUse.getVersionString (false)))
{}

UpdateChecker::~UpdateChecker()
{
    // Cancelling the transfer makes the thread end at once, so it is waited for, never killed.
    signalThreadShouldExit();
    // The exit flag has to be set before these two calls: notify() ends a settle wait and
    // cancelTransfer() interrupts a transfer, and the thread must then find the flag and stop.
    notify();
    cancelTransfer();
    waitForThreadToExit (-1);
    // The thread may post an update until it has ended, so cancelling before the wait could leave
    // one pending.
    cancelPendingUpdate();
}

void UpdateChecker::addListener (Listener* listener) { listeners.add (listener); }

void UpdateChecker::removeListener (Listener* listener) { listeners.remove (listener); }

void UpdateChecker::setBaseUrl (const juce::URL& url)
{
    // The thread reads baseUrl without a lock, so it may change only while no request runs.
    jassert (! isThreadRunning());
    // Copied, then moved in: JUCE's copy assignment of a URL copies its empty post data
    // through memcpy from a null pointer.
    baseUrl = juce::URL (url);
}

juce::URL UpdateChecker::getRequestUrl (const juce::String& fileName) const
{
    auto url = baseUrl.getChildURL (fileName);

    // Zero stands for no value, and the parameter is then left out of the address.
    if (tsid != 0)
        url = url.withParameter ("tsid", juce::String (tsid));

    return url;
}

bool UpdateChecker::isAllowedAddress (const juce::URL& url) const
{
    return updateAnswer::isAllowedAddress (url, requestOptions.allowPlainHttpToLoopback);
}

juce::String UpdateChecker::buildUserAgent() const
{
    // The filter runs over the finished text, so it covers the processor's name and the host's
    // description as well as the system part.
    return headerSafe (processor.getName() + "/" + processor.getVersionString (true) + "-"
                       + hostType.getHostDescription() + " (" + operatingSystemPart() + ")");
}

//==============================================================================
void UpdateChecker::run()
{
    if (changeLogMode)
        getChangeLog();
    else
        downloadVersionInfos();
}

void UpdateChecker::downloadVersionInfos()
{
    // A short settle wait: an editor that is closed right away makes no request.
    for (int i = 0; i < requestOptions.settleWaitSteps; ++i)
    {
        if (threadShouldExit())
            return;

        // notify() cuts this wait short, and the flag is tested before each step and once more
        // after the last, so closing is noticed within about 5 ms.
        wait (5);
    }

    if (threadShouldExit())
        return;

    const auto response = fetch (getRequestUrl ("lastVersion.php"), maxVersionBodyBytes);
    bool succeeded = false;

    if (response.succeeded)
    {
        if (const auto answer = updateAnswer::readVersionAnswer (response.body))
        {
            // Version and date change only when the answer could be read. After a failure the
            // earlier values remain, and the comparison below works with those.
            remoteVersion = answer->version;
            releaseDate = answer->releaseDate;
            succeeded = true;
        }
    }

    lastSucceeded = succeeded;
    updateAvailable = ownVersion.getComparisonNumber() < remoteVersion.getComparisonNumber();

    // An update is posted last, when all results are in place, and not at all once the thread has
    // been told to stop.
    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void UpdateChecker::getChangeLog()
{
    if (threadShouldExit())
        return;

    const auto response = fetch (getRequestUrl ("changeLogMac.php"), maxChangeLogBodyBytes);
    bool succeeded = false;

    if (response.succeeded)
    {
        const auto text = updateAnswer::readChangeLog (response.body);
        // An answer that holds no change log clears the stored text, while a failed request leaves
        // the previous text as it was.
        changeLog = text.value_or (juce::String());
        succeeded = text.has_value();
    }

    lastSucceeded = succeeded;

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

// GCC 12 takes the safe iteration of juce::ListenerList for a dangling pointer; it is not one.
#if defined(__GNUC__) && ! defined(__clang__)
# pragma GCC diagnostic push
# pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void UpdateChecker::handleAsyncUpdate()
{
    if (changeLogMode)
    {
        // Cleared before the calls, since clearing it afterwards would undo a mode set again
        // during a callback. It could not be cleared on the thread either, because this method
        // still needs it to pick the callback.
        changeLogMode = false;
        listeners.call ([this] (Listener& l) { l.changeLogReceived (*this, changeLog); });
    }
    else
    {
        listeners.call ([this] (Listener& l) { l.updateCheckFinished (*this, updateAvailable, releaseDate); });
    }
}
#if defined(__GNUC__) && ! defined(__clang__)
# pragma GCC diagnostic pop
#endif

//==============================================================================
void UpdateChecker::cancelTransfer()
{
    // The lock is kept during cancel(): fetch() needs it to withdraw the pointer before it
    // destroys the stream, so the stream cannot vanish in the middle of the call.
    const std::lock_guard scopedLock (transferLock);

    if (currentTransfer != nullptr)
        currentTransfer->cancel();
}

UpdateChecker::Response UpdateChecker::fetch (const juce::URL& url, int maxBodyBytes)
{
    const auto userAgent = buildUserAgent();
    // Set once for the whole request, so a chain of redirects shares the time instead of starting
    // afresh at each address. The connection timeout is handed to each transfer separately.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + requestOptions.totalTimeoutMs;
    const auto timeIsUp = [deadline] { return juce::Time::getMillisecondCounterHiRes() >= deadline; };

    auto address = url;

    for (int redirects = 0;; ++redirects)
    {
        // Tested on every pass, so a redirect target must be an allowed address just like the
        // first one.
        if (threadShouldExit() || timeIsUp() || ! isAllowedAddress (address))
            return {};

        const auto transfer =
            requestOptions.openTransfer ({ juce::URL (address), userAgent, requestOptions.connectionTimeoutMs });

        if (transfer == nullptr)
            return {};

        auto& stream = *transfer;

        {
            const std::lock_guard scopedLock (transferLock);

            // The flag is tested under the lock that cancelTransfer() takes. The destructor sets
            // the flag first, so either it is seen here or the cancelling call finds the published
            // stream; a transfer cannot slip between the two.
            if (threadShouldExit())
                return {};

            currentTransfer = &stream;
        }

        // Declared after the transfer and therefore destroyed before it: on each return and on the
        // continue for a redirect, the shared pointer is cleared while the stream still exists.
        const struct Unpublish
        {
            UpdateChecker& owner;
            ~Unpublish()
            {
                const std::lock_guard scopedLock (owner.transferLock);
                owner.currentTransfer = nullptr;
            }
        } unpublish { *this };

        if (! stream.connect() || stream.isError() || threadShouldExit())
            return {};

        // The count passed is 0 for the first answer, 1 after one redirect and so on, to be held
        // against maxRedirects.
        auto verdict =
            updateAnswer::judgeHead (address, stream.getStatusCode(), stream.getResponseHeaders(),
                                     stream.getTotalLength(), redirects, requestOptions.maxRedirects, maxBodyBytes);

        if (verdict.action == updateAnswer::HeadVerdict::Action::redirect)
        {
            address = std::move (verdict.target); // not copied: see setBaseUrl
            continue;
        }

        if (verdict.action != updateAnswer::HeadVerdict::Action::readBody)
            return {};

        updateAnswer::BodyReader body (maxBodyBytes);
        char buffer[1024];

        while (! stream.isExhausted())
        {
            // Exit and deadline are looked at between reads of at most 1024 bytes, so a server
            // that trickles its answer cannot stretch the request without end.
            if (threadShouldExit() || timeIsUp())
                return {};

            const auto numRead = stream.read (buffer, (int) sizeof (buffer));

            if (numRead <= 0)
                break;

            // The head could be judged only by the announced length. Counting the bytes that
            // arrive also stops a body that announced none or sends more than it said.
            if (! body.append (buffer, (size_t) numRead))
                return {};
        }

        // A failed or cancelled read leaves the loop the same way as the normal end does. Without
        // this test a body cut short would be passed on as complete.
        if (stream.isError() || threadShouldExit())
            return {};

        return { true, body.getText() };
    }
}

} // namespace vn::pluginCore

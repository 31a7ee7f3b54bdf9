#pragma once

#include "update/UpdateTransfer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace vn::pluginCore
{

class PluginProcessor;

/** The update worker thread of one editor.

    Each start makes one HTTP GET below the base address: in version mode "lastVersion.php"
    (the newest version and its release date), in change-log mode "changeLogMac.php". The
    result is posted to the message thread and handed to the listeners there. Transfers are
    cancelled when the checker is destroyed, so destroying it returns at once.
*/
class UpdateChecker : public juce::Thread,
                      private juce::AsyncUpdater
{
public:
    struct VersionNumber
    {
        int major = 0;
        int minor = 0;
        int patch = 0;
        /** 99 for a release, so that every beta of a version is older than the release. */
        int betaNumber = 99;
        bool isBeta = false;

        /** The number by which versions are compared: older means smaller. */
        juce::int64 getComparisonNumber() const noexcept;

        static VersionNumber fromText (const juce::String& text);
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** After a version request; a failed request reports no update (see lastRequestSucceeded). */
        virtual void updateCheckFinished (UpdateChecker& checker, bool updateAvailable, juce::int64 releaseDate) = 0;
        /** After a change-log request; empty when none could be read. */
        virtual void changeLogReceived (UpdateChecker& checker, const juce::String& changeLog) = 0;
    };

    /** How requests are made. The product uses the defaults. */
    struct RequestOptions
    {
        int connectionTimeoutMs = 4000;
        int maxRedirects = 5;
        /** Give up on a transfer that has not ended after this long. */
        int totalTimeoutMs = 15000;
        /** Steps of 5 ms waited before the version request, so that an editor closed at once asks nothing. */
        int settleWaitSteps = 49;
        /** Plain HTTP to 127.0.0.1, ::1 or localhost, for tests against a local server only. */
        bool allowPlainHttpToLoopback = false;
        /** Makes each request's transfer; tests and fuzzers stand in for the network here. */
        UpdateTransfer::Opener openTransfer = UpdateTransfer::openWebRequest;
    };

    static constexpr int maxVersionBodyBytes = 4 * 1024;
    static constexpr int maxChangeLogBodyBytes = 256 * 1024;

    explicit UpdateChecker (PluginProcessor& processorToUse);
    UpdateChecker (PluginProcessor& processorToUse, RequestOptions options);
    /** Cancels a running transfer and waits for the thread, which then ends at once. */
    ~UpdateChecker() override;

    /** Message thread only; a listener is added at most once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    // Set on the message thread while the thread is not running.

    /** The address below which both request files live; it must be https. */
    void setBaseUrl (const juce::URL& url);
    const juce::URL& getBaseUrl() const noexcept { return baseUrl; }

    /** A request id sent as the "tsid" parameter; 0 sends none. */
    void setRequestId (juce::uint32 id) noexcept { tsid = id; }
    juce::uint32 getRequestId() const noexcept { return tsid; }

    /** True: the next start fetches the change log; the delivery switches back to version mode. */
    void setChangeLogMode (bool shouldFetchChangeLog) noexcept { changeLogMode = shouldFetchChangeLog; }
    bool isInChangeLogMode() const noexcept { return changeLogMode; }

    //==============================================================================
    // Results, for the message thread inside the listener callbacks.

    /** Whether the request just delivered got a good answer: a 2xx status, a body within
        its size limit and, for the version, well-formed values. A failure is not a "no update".
    */
    bool lastRequestSucceeded() const noexcept { return lastSucceeded; }
    const VersionNumber& getOwnVersion() const noexcept { return ownVersion; }
    const VersionNumber& getRemoteVersion() const noexcept { return remoteVersion; }
    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    juce::int64 getReleaseDate() const noexcept { return releaseDate; }
    const juce::String& getChangeLog() const noexcept { return changeLog; }

    //==============================================================================
    /** Reads a version text such as "1.2.0" or "1.2.0 beta 3". Never fails: parts that are
        missing or not numbers give 0, out-of-range numbers are limited to the int range.
    */
    static void
        parseVersionNumber (juce::String text, int& major, int& minor, int& patch, bool& isBeta, int& betaNumber);

    /** True for a version text the server may send: up to four dotted decimal parts, each
        below 100000, optionally followed by "beta" and a number.
    */
    static bool isWellFormedVersionText (const juce::String& text);

    /** The plug-in name and compact version, the host and the system, e.g.
        "Zorch2/1.0.1-Unknown (Linux 6.1.0 x86_64)". Safe to call on any thread.
    */
    juce::String buildUserAgent() const;

    /** The full address of one request file below the base address. */
    juce::URL getRequestUrl (const juce::String& fileName) const;

    /** Whether requests may go to this address: https, or plain http to the loopback address
        when the options allow it.
    */
    bool isAllowedAddress (const juce::URL& url) const;

private:
    void run() override;
    void handleAsyncUpdate() override;

    void downloadVersionInfos();
    void getChangeLog();

    struct Response;
    Response fetch (const juce::URL& url, int maxBodyBytes);
    void cancelTransfer();

    const RequestOptions requestOptions;
    const juce::PluginHostType hostType;
    PluginProcessor& processor;
    juce::ListenerList<Listener> listeners;
    juce::URL baseUrl;
    juce::uint32 tsid = 0;
    VersionNumber ownVersion;
    VersionNumber remoteVersion;
    bool updateAvailable = false;
    juce::int64 releaseDate = 0;
    juce::String changeLog;
    bool changeLogMode = false;
    bool lastSucceeded = false;

    // The transfer in progress, so that another thread can cancel it.
    std::mutex transferLock;
    UpdateTransfer* currentTransfer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};

} // namespace vn::pluginCore

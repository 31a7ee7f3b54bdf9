/*
 * Runs the update checker against an HTTP server on the loopback address and checks what reaches
 * its listener. A test sets the server's reply, makeChecker() points a checker at that server, and
 * runOnce() starts its thread and serves the message loop until the result is delivered. Version
 * requests and change-log requests share this path, and a mode flag on the checker selects between
 * them. The processor is shared by the whole suite, while server and listener are new for each
 * test. Version parsing and the settings switch are tested without the server.
 */
#include "LoopbackHttpServer.h"
#include "ProcessorTestSupport.h"

#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vn::test;
using vn::pluginCore::UpdateChecker;
using Reply = LoopbackHttpServer::Reply;

namespace
{

/** What the checker delivered, in order. */
struct RecordingListener : UpdateChecker::Listener
{
    // One record serves both callbacks. isChangeLog tells which one made it; the fields that
    // belong to the other callback keep neutral values.
    struct Delivery
    {
        bool isChangeLog = false;
        bool updateAvailable = false;
        juce::int64 releaseDate = 0;
        juce::String changeLog;
        bool succeeded = false;
    };

    // Success is read from the checker during the callback, so it belongs to this delivery and not
    // to a later request.
    void updateCheckFinished (UpdateChecker& checker, bool available, juce::int64 date) override
    {
        deliveries.push_back ({ false, available, date, {}, checker.lastRequestSucceeded() });
    }

    void changeLogReceived (UpdateChecker& checker, const juce::String& text) override
    {
        deliveries.push_back ({ true, false, 0, text, checker.lastRequestSucceeded() });
    }

    std::vector<Delivery> deliveries;
};

const juce::String basePath = "/releaseNotes/zorch2";

// Checkers are locals of the test bodies, so they are destroyed before the server and the listener
// they refer to.
class CheckerTest : public ::testing::Test
{
protected:
    // release() hands ownership to the static pointer, so TearDownTestSuite() has to delete it.
    static void SetUpTestSuite() { processor = makeProcessor().release(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    // ASSERT cannot be used in a constructor, so a server that failed to start is reported here
    // and the test still runs.
    CheckerTest() { EXPECT_TRUE (server.isListening()); }

    // Departs from the default options in two ways: plain HTTP is accepted for the loopback
    // server, and there is no settling wait before the request.
    static UpdateChecker::RequestOptions testOptions()
    {
        UpdateChecker::RequestOptions options;
        options.allowPlainHttpToLoopback = true;
        options.settleWaitSteps = 0;
        return options;
    }

    // The address and the listener are set before the caller starts the thread, so the first
    // request already uses both.
    std::unique_ptr<UpdateChecker> makeChecker (UpdateChecker::RequestOptions options = testOptions())
    {
        auto checker = std::make_unique<UpdateChecker> (*processor, options);
        checker->setBaseUrl (juce::URL (server.getAddress() + basePath));
        checker->addListener (&listener);
        return checker;
    }

    void serveVersion (Reply reply) { server.setReply (basePath + "/lastVersion.php", std::move (reply)); }
    void serveChangeLog (Reply reply) { server.setReply (basePath + "/changeLogMac.php", std::move (reply)); }

    /** Starts the checker in its current mode and waits for its one delivery. */
    std::optional<RecordingListener::Delivery> runOnce (UpdateChecker& checker)
    {
        // Counted before the start, so deliveries from earlier runs on the same listener are not
        // mistaken for this one.
        const auto before = listener.deliveries.size();
        EXPECT_TRUE (checker.startThread());

        // The result comes through the message loop, so this thread has to serve it while waiting;
        // a plain sleep would see nothing. An empty result means that the deadline passed.
        if (! pollUntil ([&] { return listener.deliveries.size() > before; }, messageLoopDeadline, serveMessageLoop))
            return std::nullopt;

        // The delivery can arrive while the worker is still finishing. A JUCE thread that is still
        // running cannot be started again, and several tests reuse their checker.
        checker.waitForThreadToExit (5000);
        return listener.deliveries.back();
    }

    static inline vn::Zorch2::PluginAudioProcessor* processor = nullptr;
    LoopbackHttpServer server;
    RecordingListener listener;
};

} // namespace

TEST_F (CheckerTest, VersionAnswers)
{
    // The own version is 1.0.1.
    struct Case
    {
        const char* body;
        // Separates a confirmed "no update" from an answer that could not be used; updateAvailable
        // is false for both.
        bool succeeded;
        bool updateAvailable;
        juce::int64 releaseDate;
    };

    // By the numbers in ParsesAndCompares, the own version 1.0.1 ranks as 10199. So 1.0.2 beta 1
    // (10201) is an update, while 1.0.1 beta 3 (10103) is a valid answer without one. One
    // malformed field spoils the whole answer: a good version with a bad date is a failure and not
    // an update without a date.
    const Case cases[] = {
        { "macVersion:1.3.0;macReleaseDate:86400000", true, true, 86400000 },
        { "MACVERSION:1.3.0", true, true, 0 },
        { "macVersion: 1.3.0 ;macReleaseDate: 5", true, true, 5 },
        { "winVersion:7.0.0;macVersion:1.0.2 beta 1;", true, true, 0 },
        { "macVersion:0.9.0;macVersion:1.3.0", true, true, 0 }, // the later value counts
        { "macVersion:1.0.1", true, false, 0 }, // confirmed: no update
        { "macVersion:1.0.1 beta 3", true, false, 0 },
        { "macVersion:1.0.0.9", true, false, 0 },
        // Malformed answers are ignored: no update, and not taken for an answer.
        { "", false, false, 0 },
        { "no colon at all", false, false, 0 },
        { "macReleaseDate:5; macVersion:1.3.0", false, false, 0 }, // the key starts with a space
        { "macVersion:\"1.3.0\"", false, false, 0 },
        { "macVersion:v1.3.0", false, false, 0 },
        { "macVersion:1.3.0rc", false, false, 0 },
        { "macVersion:99999999999.0.0", false, false, 0 },
        { "macVersion:1.3.0;macReleaseDate:-5", false, false, 0 },
        { "macVersion:1.3.0;macReleaseDate:tomorrow", false, false, 0 },
        { "macVersion:1.3.0;macReleaseDate:99999999999999999999999", false, false, 0 },
        { "macVersion:1.3.0;macReleaseDate:9223372036854775807", false, false, 0 }, // + 1 day would overflow
        { "macVersion:1.3.0;macReleaseDate:253402300799999", true, true, 253402300799999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        auto checker = makeChecker();
        // The reply is set before runOnce() starts the thread, so the request cannot overtake it.
        serveVersion ({ 200, juce::String::fromUTF8 (c.body) });

        const auto delivery = runOnce (*checker);
        ASSERT_TRUE (delivery.has_value());
        EXPECT_FALSE (delivery->isChangeLog);
        EXPECT_EQ (delivery->succeeded, c.succeeded);
        EXPECT_EQ (delivery->updateAvailable, c.updateAvailable);
        EXPECT_EQ (delivery->releaseDate, c.releaseDate);
    }
}

TEST_F (CheckerTest, HttpErrorsAndOversizedBodiesAreFailures)
{
    const auto good = juce::String ("macVersion:1.3.0;macReleaseDate:86400000");
    // Pads the good answer to an exact size. It is 40 characters long, so padded (4096) adds a
    // semicolon and 4055 times "x". The filler has no colon and the version stays readable, so the
    // size alone decides the outcome.
    const auto padded = [&] (int size) {
        return good + ";" + juce::String::repeatedString ("x", size - good.length() - 1);
    };

    struct Case
    {
        const char* name;
        Reply reply;
        bool succeeded;
    };

    // The error replies carry a usable version where they have a body, so the status alone must
    // reject them. The limit is inclusive: 4096 bytes pass and 4097 fail. Replies without a length
    // can be measured just by reading them. In the last row the body is short and the announced
    // length is what fails.
    const Case cases[] = {
        { "404 with a version body", { 404, good }, false },
        { "500", { 500, good }, false },
        { "400", { 400, good }, false },
        { "204", { 204, {} }, false },
        { "slow but in time", Reply (200, good).delayedBy (400), true },
        { "4 KB exactly", { 200, padded (4096) }, true },
        { "one byte over 4 KB", { 200, padded (4097) }, false },
        { "over 4 KB without a length", Reply (200, padded (5000)).withoutContentLength(), false },
        { "4 KB without a length", Reply (200, padded (4096)).withoutContentLength(), true },
        { "a megabyte", { 200, padded (1 << 20) }, false },
        { "a length at the end of the 64-bit range",
          Reply (200, good, { "Content-Length: 9223372036854775807" }).withoutContentLength(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto checker = makeChecker();
        serveVersion (c.reply);

        const auto delivery = runOnce (*checker);
        ASSERT_TRUE (delivery.has_value());
        EXPECT_EQ (delivery->succeeded, c.succeeded);
        // The body announces a newer version, so an update is reported exactly when the request
        // succeeds.
        EXPECT_EQ (delivery->updateAvailable, c.succeeded);
        // Lets the server finish with this connection, which the checker may have dropped halfway,
        // before the next case changes the reply.
        ASSERT_TRUE (server.waitUntilIdle (5000));
    }
}

TEST_F (CheckerTest, RedirectsOnlyToTheSameSchemeHostAndPortAndAtMostFive)
{
    const auto port = juce::String (server.getPort());
    server.setReply ("/final", { 200, "macVersion:1.3.0" });

    // A chain of n redirects ending at /final.
    const auto chain = [&] (int n) {
        // With n = 1 lastVersion.php points straight at /final. With n = 3 the way is
        // lastVersion.php, /hop1, /hop2, /final.
        for (int i = 0; i < n; ++i)
        {
            const auto from = i == 0 ? basePath + "/lastVersion.php" : "/hop" + juce::String (i);
            const auto to = i == n - 1 ? juce::String ("/final") : "/hop" + juce::String (i + 1);
            server.setReply (from, { 302, {}, { "Location: " + to } });
        }
    };

    struct Case
    {
        juce::String name;
        // Run inside the loop and not while the table is built: the cases set the same
        // lastVersion.php reply, so the last one would otherwise replace the rest.
        std::function<void()> setUp;
        bool succeeded;
        // Counts the first request too. Five redirects make six requests; with six redirects there
        // are also six, because the sixth redirect is received but not followed and /final is not
        // asked for.
        int requestsMade;
    };

    const std::vector<Case> cases = {
        { "absolute path", [&] { chain (1); }, true, 2 },
        { "five redirects", [&] { chain (5); }, true, 6 },
        { "six redirects", [&] { chain (6); }, false, 6 },
        { "relative path",
          [&] {
              serveVersion ({ 301, {}, { "Location: v2/lastVersion.php" } });
              server.setReply (basePath + "/v2/lastVersion.php", { 200, "macVersion:1.3.0" });
          },
          true,
          2 },
        { "same address in full",
          [&] { serveVersion ({ 307, {}, { "Location: http://127.0.0.1:" + port + "/final" } }); },
          true,
          2 },
        { "another host", [&] { serveVersion ({ 302, {}, { "Location: http://localhost:" + port + "/final" } }); }, false, 1 },
        { "another port", [&] { serveVersion ({ 302, {}, { "Location: http://127.0.0.1:1/final" } }); }, false, 1 },
        { "another scheme", [&] { serveVersion ({ 302, {}, { "Location: https://127.0.0.1:" + port + "/final" } }); }, false, 1 },
        { "user information", [&] { serveVersion ({ 302, {}, { "Location: http://127.0.0.1:" + port + "@localhost/final" } }); }, false, 1 },
        { "no location", [&] { serveVersion ({ 302, "macVersion:1.3.0" }); }, false, 1 },
        { "location as the first header",
          [&] { serveVersion (Reply (302, {}, { "Location: /final" }).withHeadersFirst()); },
          true,
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setUp();
        // The server keeps its list over the cases, so each case compares with the count before
        // its own request.
        const auto before = server.getRequests().size();
        auto checker = makeChecker();

        const auto delivery = runOnce (*checker);
        ASSERT_TRUE (delivery.has_value());
        EXPECT_EQ (delivery->succeeded, c.succeeded);
        EXPECT_EQ (delivery->updateAvailable, c.succeeded);
        ASSERT_TRUE (server.waitUntilIdle (5000));
        EXPECT_EQ ((int) (server.getRequests().size() - before), c.requestsMade);
    }
}

TEST_F (CheckerTest, TheProductSpeaksHttpsOnly)
{
    // Without the test switch, the loopback server's plain-HTTP address is refused untried.
    auto checker = makeChecker (UpdateChecker::RequestOptions());
    serveVersion ({ 200, "macVersion:1.3.0" });

    const auto delivery = runOnce (*checker);
    ASSERT_TRUE (delivery.has_value());
    EXPECT_FALSE (delivery->succeeded);
    EXPECT_FALSE (delivery->updateAvailable);
    // An empty list shows that the address was refused before a connection was made, not that an
    // answer was thrown away.
    EXPECT_TRUE (server.getRequests().empty());

    // Neither of these two checkers is started; they just answer whether an address is allowed
    // under their options.
    const UpdateChecker product (*processor);
    const auto loopbackChecker = makeChecker();

    struct Case
    {
        const char* address;
        bool product, withTestSwitch;
    };

    const Case cases[] = {
        { "https://vornak.example/releaseNotes/zorch2/lastVersion.php", true, true },
        { "HTTPS://Vornak.Example:8443/x", true, true },
        { "http://vornak.example/releaseNotes/zorch2/lastVersion.php", false, false },
        { "http://127.0.0.1:8080/x", false, true },
        { "http://localhost/x", false, true },
        { "http://127.0.0.2/x", false, false },
        { "ftp://vornak.example/x", false, false },
        { "file:///etc/passwd", false, false },
        { "https://user@vornak.example/x", false, false },
        { "https://vornak.example:99999/x", false, false },
        { "https://vornak.example:/x", false, false },
        { "https:///x", false, false },
        { "vornak.example/x", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (product.isAllowedAddress (juce::URL (c.address)), c.product);
        EXPECT_EQ (loopbackChecker->isAllowedAddress (juce::URL (c.address)), c.withTestSwitch);
    }
}

TEST_F (CheckerTest, RequestsCarryTheUserAgentAndNothingElse)
{
    serveVersion ({ 200, "macVersion:1.3.0" });
    auto checker = makeChecker();
    ASSERT_TRUE (runOnce (*checker).has_value());

    auto requests = server.getRequests();
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].target, basePath + "/lastVersion.php");

    const auto userAgent = checker->buildUserAgent();
    EXPECT_EQ (requests[0].userAgent, userAgent);
    EXPECT_TRUE (
        userAgent.startsWith (juce::String ("Zorch2/1.0.1-") + juce::PluginHostType().getHostDescription() + " ("))
        << userAgent;
    EXPECT_TRUE (userAgent.endsWith (")"));
    EXPECT_TRUE (userAgent.contains ("Linux ")) << userAgent;
    // A line break would end the header early and turn the rest of the text into a header line of
    // its own.
    EXPECT_FALSE (userAgent.containsAnyOf ("\r\n"));

    // No cookies, no other identification.
    for (const auto& line : requests[0].headerLines)
    {
        // HTTP header names do not depend on case, so they are compared in lower case.
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
        // A list of what is permitted, so a header added later fails here until it is allowed on
        // purpose.
        EXPECT_TRUE (name == "host" || name == "user-agent" || name == "accept" || name == "accept-encoding") << line;
    }

    // A request id, when one is set, is the only parameter.
    checker->setRequestId (77);
    ASSERT_TRUE (runOnce (*checker).has_value());
    // The variable is a copy taken before the second request, so the list has to be fetched again.
    requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].target, basePath + "/lastVersion.php?tsid=77");
}

TEST_F (CheckerTest, ChangeLogAfterTheVersionThenBackToVersionMode)
{
    serveVersion ({ 200, "macVersion:1.3.0;macReleaseDate:86400000" });
    // The accented letter and the tick take several bytes in UTF-8, so the comparison below fails
    // if the text is decoded with another encoding.
    const auto text = juce::String::fromUTF8 ("Zorch2 1.3.0\n- Faster drive\n- Caf\xc3\xa9 au lait \xe2\x9c\x93\n");
    serveChangeLog ({ 200, text });

    auto checker = makeChecker();
    const auto version = runOnce (*checker);
    ASSERT_TRUE (version.has_value());
    EXPECT_FALSE (version->isChangeLog);
    EXPECT_TRUE (version->updateAvailable);

    // Must be set before the start and holds for one request: the flag is off again afterwards, so
    // another change log needs another call.
    checker->setChangeLogMode (true);
    const auto changeLog = runOnce (*checker);
    ASSERT_TRUE (changeLog.has_value());
    EXPECT_TRUE (changeLog->isChangeLog);
    EXPECT_TRUE (changeLog->succeeded);
    EXPECT_EQ (changeLog->changeLog, text);
    EXPECT_FALSE (checker->isInChangeLogMode());

    // A failed change-log request is a failure, whatever text it still carries.
    serveChangeLog ({ 503, "busy" });
    checker->setChangeLogMode (true);
    const auto failed = runOnce (*checker);
    ASSERT_TRUE (failed.has_value());
    EXPECT_TRUE (failed->isChangeLog);
    EXPECT_FALSE (failed->succeeded);
    // The body of an error reply must not be passed on as if it were the change log.
    EXPECT_NE (failed->changeLog, "busy");

    // The next start is a version request again.
    const auto again = runOnce (*checker);
    ASSERT_TRUE (again.has_value());
    EXPECT_FALSE (again->isChangeLog);
    // Four runs gave four deliveries: a version, a change log, a failed change log and a version
    // again.
    EXPECT_EQ (listener.deliveries.size(), 4u);
}

TEST_F (CheckerTest, ChangeLogFailures)
{
    struct Case
    {
        const char* name;
        Reply reply;
    };

    // The first row comes with status 200, so just its wording shows that the page is missing; the
    // mixed case checks that capitals do not matter. The third row is one byte above the limit of
    // 262144, and the fourth passes it without announcing a length.
    const Case cases[] = {
        { "not-found page", { 200, "<html>Sorry, THE PAGE You're Looking For Is Not Available.</html>" } },
        { "404", { 404, "a change log that is none" } },
        { "over 256 KB", { 200, juce::String::repeatedString ("x", 256 * 1024 + 1) } },
        { "over 256 KB without a length",
          Reply (200, juce::String::repeatedString ("x", 300 * 1024)).withoutContentLength() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serveChangeLog (c.reply);
        auto checker = makeChecker();
        checker->setChangeLogMode (true);

        const auto delivery = runOnce (*checker);
        ASSERT_TRUE (delivery.has_value());
        EXPECT_TRUE (delivery->isChangeLog);
        EXPECT_FALSE (delivery->succeeded);
        // Nothing of a rejected body may reach the listener, not even the part up to the limit.
        EXPECT_TRUE (delivery->changeLog.isEmpty());
        ASSERT_TRUE (server.waitUntilIdle (5000));
    }

    // Exactly at the limit is still accepted. The text is ASCII, so its length in characters
    // equals its size in bytes.
    serveChangeLog ({ 200, juce::String::repeatedString ("y", 256 * 1024) });
    auto checker = makeChecker();
    checker->setChangeLogMode (true);
    const auto delivery = runOnce (*checker);
    ASSERT_TRUE (delivery.has_value());
    EXPECT_TRUE (delivery->succeeded);
    EXPECT_EQ (delivery->changeLog.length(), 256 * 1024);
}

TEST_F (CheckerTest, DestroyingTheCheckerDuringARequestReturnsAtOnce)
{
    // Both kinds of request are tried, since a hanging transfer has to be cancelled in either
    // mode.
    for (const bool changeLogMode : { false, true })
    {
        SCOPED_TRACE (changeLogMode ? "change log" : "version");
        serveVersion (Reply().hanging());
        serveChangeLog (Reply().hanging());

        const auto before = server.getRequests().size();
        auto checker = makeChecker();
        checker->setChangeLogMode (changeLogMode);
        ASSERT_TRUE (checker->startThread());
        // Once the request has arrived, the worker is waiting for an answer that will not come, so
        // the destruction below falls into the middle of the transfer.
        ASSERT_TRUE (server.waitForRequests ((int) before + 1, 10000));

        // The worker sees the cancellation when its stream's current wait step ends (JUCE's curl
        // stream waits at most about a second on its sockets); the server never answers at all.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Destroying the checker includes ending its worker, so the time measured covers the
        // cancellation.
        checker.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);

        // The transfer was really dropped, and nothing is delivered afterwards.
        ASSERT_TRUE (server.waitUntilIdle (5000));
        // The server's count runs on over both passes: one dropped client after the first, two
        // after the second.
        EXPECT_EQ (server.getNumClientsGone(), changeLogMode ? 2 : 1);
        // Flushes messages already posted, so a delivery that was queued before the destruction
        // would show up in the check below.
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_TRUE (listener.deliveries.empty());
    }
}

TEST_F (CheckerTest, StoppedDuringTheSettleWaitItAsksNothing)
{
    serveVersion ({ 200, "macVersion:1.3.0" });
    auto options = testOptions();
    // A long settling wait, so that the checker is destroyed before it gets as far as a request.
    options.settleWaitSteps = 49;
    auto checker = makeChecker (options);
    ASSERT_TRUE (checker->startThread());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    // Much tighter than the limit for a running request: no transfer has to be dropped, and the
    // wait must break off instead of running to its end.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 200.0);

    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_TRUE (listener.deliveries.empty());
}

TEST_F (CheckerTest, AServerThatNeverAnswersTimesOut)
{
    serveVersion (Reply().hanging());
    auto options = testOptions();
    // Shortened to one second so that the timeout, and not the deadline in runOnce(), ends the
    // request.
    options.connectionTimeoutMs = 1000;

    auto checker = makeChecker (options);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto delivery = runOnce (*checker);
    ASSERT_TRUE (delivery.has_value());
    // A timeout is still delivered, as a failure, so a listener is not left waiting.
    EXPECT_FALSE (delivery->succeeded);
    EXPECT_FALSE (delivery->updateAvailable);
    // Leaves ample room above the one-second timeout, so a slow machine does not fail the test.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 8000.0);
}

TEST_F (CheckerTest, NoServerMeansAQuietFailure)
{
    // A port nobody listens on: refused at once.
    int freePort = 0;
    {
        // Port 0 lets the system choose a free port. The number is read while the socket is open;
        // the end of the scope closes it, after which connections to that port are refused.
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        freePort = probe.getBoundPort();
    }

    auto checker = makeChecker();
    // Replaces the address of the test server that makeChecker() has set.
    checker->setBaseUrl (juce::URL ("http://127.0.0.1:" + juce::String (freePort) + basePath));
    const auto delivery = runOnce (*checker);
    ASSERT_TRUE (delivery.has_value());
    EXPECT_FALSE (delivery->succeeded);
    EXPECT_FALSE (delivery->updateAvailable);
    EXPECT_EQ (delivery->releaseDate, 0);

    // Without listeners a delivery goes nowhere, quietly.
    checker->removeListener (&listener);
    // Started by hand because runOnce() waits for a delivery, and without a listener it would run
    // into its deadline.
    EXPECT_TRUE (checker->startThread());
    checker->waitForThreadToExit (10000);
    ASSERT_TRUE (deliverPostedMessages());
    // Still the one delivery from before the listener was removed.
    EXPECT_EQ (listener.deliveries.size(), 1u);
}

//==============================================================================
TEST (UpdateVersionNumbers, ParsesAndCompares)
{
    struct Case
    {
        const char* text;
        int major, minor, patch;
        bool isBeta;
        int betaNumber;
        juce::int64 comparison;
    };

    // The comparison number is major * 10000 + minor * 1000 + patch * 100 + beta number, with 99
    // standing in for a final release: 1.2.3 beta 7 gives 12307 and 1.2.3 gives 12399. Parsing is
    // lenient: a part that does not start with a number becomes 0, as in "v1.2.3", and text after
    // the digits is dropped. The smallest int is written as a difference because 2147483648 does
    // not fit an int.
    const Case cases[] = {
        { "1.0.1", 1, 0, 1, false, 99, 10199 },
        { "1.0.1 beta 3", 1, 0, 1, true, 3, 10103 },
        { "1.0.2 beta 1", 1, 0, 2, true, 1, 10201 },
        { "1.0.2beta2", 1, 0, 2, true, 2, 10202 },
        { "1.2.0 Beta", 1, 2, 0, true, 0, 12000 },
        { "2", 2, 0, 0, false, 99, 20099 },
        { "0.0.0", 0, 0, 0, false, 99, 99 },
        { "", 0, 0, 0, false, 99, 99 },
        { "  1.2.3  ", 1, 2, 3, false, 99, 12399 },
        { "1.2.3 BETA 7", 1, 2, 3, true, 7, 12307 },
        { "1.2.3 beta7", 1, 2, 3, true, 7, 12307 },
        { "1..3", 1, 0, 3, false, 99, 10399 },
        { "v1.2.3", 0, 2, 3, false, 99, 2399 },
        { "0-.3rc.1", 0, 3, 1, false, 99, 3199 },
        { "1.0.10", 1, 0, 10, false, 99, 11099 },
        { "1.1.0", 1, 1, 0, false, 99, 11099 },
        // Beyond int: limited instead of overflowing, and the comparison has room for it.
        { "99999999999.0.0", 2147483647, 0, 0, false, 99, 21474836470099 },
        { "1.0.0 beta 99999999999", 1, 0, 0, true, 2147483647, 10000 + 2147483647LL },
        { "-99999999999", -2147483647 - 1, 0, 0, false, 99, -21474836480000 + 99 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starting values that the table does not expect, with isBeta reversed, so an output that
        // the parser leaves unset is noticed.
        int major = -1, minor = -1, patch = -1, betaNumber = -1;
        bool isBeta = ! c.isBeta;
        UpdateChecker::parseVersionNumber (c.text, major, minor, patch, isBeta, betaNumber);

        EXPECT_EQ (major, c.major);
        EXPECT_EQ (minor, c.minor);
        EXPECT_EQ (patch, c.patch);
        EXPECT_EQ (isBeta, c.isBeta);
        EXPECT_EQ (betaNumber, c.betaNumber);
        // Takes the same text through the other entry point, so the two ways of parsing cannot
        // drift apart.
        EXPECT_EQ (UpdateChecker::VersionNumber::fromText (c.text).getComparisonNumber(), c.comparison);
    }

    // A beta without a number counts as beta 0, so 12300 is below 12301.
    EXPECT_LT (UpdateChecker::VersionNumber::fromText ("1.2.3 beta").getComparisonNumber(),
               UpdateChecker::VersionNumber::fromText ("1.2.3 beta 1").getComparisonNumber());
    // Even beta 98 (12398) stays below the final release (12399).
    EXPECT_LT (UpdateChecker::VersionNumber::fromText ("1.2.3 beta 98").getComparisonNumber(),
               UpdateChecker::VersionNumber::fromText ("1.2.3").getComparisonNumber());
}

TEST (UpdateVersionNumbers, WhatTheServerMaySend)
{
    // Stricter than parseVersionNumber(), since this decides whether a server's answer is
    // believed. One to four numeric parts are accepted, with an optional beta, in either case and
    // with or without a space before it or its number.
    for (const auto* text : { "1", "1.2", "1.2.3", "1.2.3.4", " 1.2.3 ", "1.2.0 beta", "1.2.0 beta 3", "1.2.0beta3",
                              "1.2.0 BETA 3", "99999.0.0" })
        EXPECT_TRUE (UpdateChecker::isWellFormedVersionText (text)) << text;

    // Several of these would pass the lenient parser, such as "1..3" and "v1.2". The upper bound
    // shows in the pair 99999.0.0, accepted above, and 100000.0.0, refused here; a beta number of
    // 100000 is refused too.
    for (const auto* text : { "", " ", "beta 3", "1.2.3.4.5", "1..3", ".1", "1.", "v1.2", "1.2.3rc", "\"1.2.3\"",
                              "-1.2.3", "100000.0.0", "1.2.3 beta x", "1.2.3 beta -1", "1.2.3 beta 100000", "1 2 3" })
        EXPECT_FALSE (UpdateChecker::isWellFormedVersionText (text)) << text;
}

TEST (UpdateCheckSwitch, TheReadmeRecipeTurnsTheCheckOff)
{
    // The settings file as the README tells a user to write it.
    const ScopedTempFolder folder;
    // The value is itself a small XML document, escaped to fit into an attribute. Unescaped it
    // reads <settings checkForUpdates="0"/>, so two levels of parsing have to work for the switch
    // to take effect.
    const auto file = folder / "Zorch2.settings";
    ASSERT_TRUE (
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"settings\" val=\"&lt;settings checkForUpdates=&quot;0&quot;/&gt;\"/>\n"
                              "</PROPERTIES>\n"));

    const vn::pluginCore::PluginGlobalSettings::InnerData settings (file);
    EXPECT_EQ (settings.settings.getProperty (vn::pluginCore::SettingsIds::checkForUpdates).toString(), "0");
}

TEST_F (CheckerTest, TheProductAddressWithoutAServerFailsQuietly)
{
    // The product's own address, a name that never resolves: no answer, no message, no wait.
    auto options = UpdateChecker::RequestOptions();
    // The one departure from the product's options; plain HTTP stays forbidden, as it is for
    // users.
    options.settleWaitSteps = 0;

    // The pass without waiting must come first, because it expects an empty listener and the other
    // pass adds a delivery.
    for (const bool waitForTheResult : { false, true })
    {
        auto checker = std::make_unique<UpdateChecker> (*processor, options);
        checker->setBaseUrl (juce::URL (processor->getReleaseNotesUrl()));
        checker->addListener (&listener);
        // Passing true would include the query parameters; none appear, as no request id has been
        // set.
        EXPECT_EQ (checker->getRequestUrl ("lastVersion.php").toString (true),
                   "https://vornak.example/releaseNotes/zorch2/lastVersion.php");
        EXPECT_TRUE (checker->isAllowedAddress (checker->getRequestUrl ("lastVersion.php")));

        if (waitForTheResult)
        {
            const auto delivery = runOnce (*checker);
            ASSERT_TRUE (delivery.has_value());
            EXPECT_FALSE (delivery->succeeded);
            EXPECT_FALSE (delivery->updateAvailable);
        }
        else
        {
            ASSERT_TRUE (checker->startThread());
            // Gives the worker a chance to begin, without a guarantee. The checker has to stop
            // promptly whether or not the request is under way.
            juce::Thread::yield();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            checker.reset();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
            EXPECT_TRUE (listener.deliveries.empty());
        }
    }
}

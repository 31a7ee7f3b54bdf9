/*
 * Answers HTTP requests on a background thread with replies chosen by the test. run() accepts one
 * connection at a time and hands it to serve(), which reads the request, records it, looks up the
 * reply, waits if told to, and sends. The test's thread sets replies and reads the records, so
 * replies, requests, clientsGone and busy are used under lock, and changed wakes the waiting
 * functions. A reply must be set before its request arrives, or the client gets the 404.
 */
#include "LoopbackHttpServer.h"

#include "PollUntil.h"

#include <csignal>

namespace vn::test
{

LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("Loopback HTTP")
{
    // A client that hangs up mid-reply must not end the test program.
    std::signal (SIGPIPE, SIG_IGN);

    // Port 0 lets the system pick a free port, which is then read back. If listening fails, port
    // stays 0, isListening() is false and no thread is started.
    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread has to end before the listener is closed, because run() uses it. The waits in the
    // serving code last 20 ms at most between checks of the exit flag, so the timeout is ample.
    signalThreadShouldExit();
    stopThread (10000);
    listener.close();
}

juce::String LoopbackHttpServer::getAddress() const { return "http://127.0.0.1:" + juce::String (port); }

void LoopbackHttpServer::setReply (const juce::String& path, Reply reply)
{
    const std::lock_guard scopedLock (lock);
    replies[path] = std::move (reply);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard scopedLock (lock);
    return requests;
}

int LoopbackHttpServer::getNumClientsGone() const
{
    const std::lock_guard scopedLock (lock);
    return clientsGone;
}

bool LoopbackHttpServer::waitForRequests (int count, int timeoutMs) const
{
    const auto haveCome = [&] {
        const std::lock_guard scopedLock (lock);
        return (int) requests.size() >= count;
    };

    // The wait is capped at 20 ms because a signal wakes a single waiter: if another thread takes
    // it, the condition is still checked again soon.
    return pollUntil (haveCome, std::chrono::milliseconds (timeoutMs), [this] { changed.wait (20); });
}

bool LoopbackHttpServer::waitUntilIdle (int timeoutMs) const
{
    // busy covers a connection already accepted, not one still queued at the listener. To include
    // a certain request, call waitForRequests() first: it is recorded while busy is set.
    const auto isIdle = [this] {
        const std::lock_guard scopedLock (lock);
        return ! busy;
    };

    return pollUntil (isIdle, std::chrono::milliseconds (timeoutMs), [this] { changed.wait (20); });
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        // waitForNextConnection() would block, so it is called once a client is there; until then
        // the exit flag is checked between short waits.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection == nullptr)
            continue;

        {
            const std::lock_guard scopedLock (lock);
            busy = true;
        }

        serve (*connection);
        // Closed before busy is cleared, so an idle server has really hung up. Closing also marks
        // the end of a body sent without a length.
        connection->close();

        {
            const std::lock_guard scopedLock (lock);
            busy = false;
        }

        changed.signal();
    }
}

bool LoopbackHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
{
    juce::MemoryBlock received;
    auto failed = false;
    // The empty line ends the request head. A request body is not waited for.
    const auto headCame = [&] { return received.toString().indexOf ("\r\n\r\n") >= 0; };

    pollUntil ([&] { return failed || headCame(); }, std::chrono::seconds (5),
               [&] {
        // The size is checked before each read, so up to 1024 bytes beyond the 65536 can be held
        // before the request is given up.
        if (threadShouldExit() || received.getSize() > 65536)
        {
            failed = true;
            return;
        }

        if (connection.waitUntilReady (true, 20) != 1)
            return;

        char buffer[1024];
        const auto numRead = connection.read (buffer, (int) sizeof (buffer), false);

        // A socket that is ready but yields no bytes has been closed by the client or has failed.
        if (numRead <= 0)
            failed = true;
        else
            received.append (buffer, (size_t) numRead);
    });

    // The head is checked again because the polling may also have ended at its five-second
    // deadline, with failed still false.
    if (failed || ! headCame())
        return false;

    auto lines = juce::StringArray::fromLines (received.toString().upToFirstOccurrenceOf ("\r\n\r\n", false, false));
    lines.removeEmptyStrings();

    if (lines.isEmpty())
        return false;

    juce::StringArray requestLine;
    // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1"; a missing token reads
    // as an empty string.
    requestLine.addTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.target = requestLine[1];

    for (int i = 1; i < lines.size(); ++i)
    {
        request.headerLines.add (lines[i]);

        if (lines[i].upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("User-Agent"))
            request.userAgent = lines[i].fromFirstOccurrenceOf (":", false, false).trim();
    }

    return true;
}

// Waits the given time or until the client closes the connection (true) or the server stops.
bool LoopbackHttpServer::waitOrClientGone (juce::StreamingSocket& connection, int milliseconds)
{
    auto clientGone = false;
    pollUntil ([&] { return clientGone || threadShouldExit(); },
               milliseconds < 0 ? noDeadline : std::chrono::milliseconds (milliseconds),
               [&] {
        char byte;
        // Bytes the client still sends are read and dropped; ready with nothing to read means it
        // has hung up.
        clientGone = connection.waitUntilReady (true, 10) == 1 && connection.read (&byte, 1, false) <= 0;
    });

    return clientGone;
}

void LoopbackHttpServer::serve (juce::StreamingSocket& connection)
{
    Request request;

    // A request that can't be read is neither recorded nor answered, and doesn't count as a client
    // gone.
    if (! readRequest (connection, request))
        return;

    Reply reply;
    reply.status = 404;
    reply.body = "not found";

    {
        const std::lock_guard scopedLock (lock);
        // Recorded before any delay, so waitForRequests() can return while the reply is still held
        // back. The lookup ignores the query: "/a?b=1" finds the reply for "/a", while the
        // recorded target keeps it.
        requests.push_back (request);

        const auto path = request.target.upToFirstOccurrenceOf ("?", false, false);

        if (const auto found = replies.find (path); found != replies.end())
            reply = found->second;
    }

    changed.signal();

    const auto noteClientGone = [this] {
        const std::lock_guard scopedLock (lock);
        ++clientsGone;
    };

    if (reply.hang || reply.delayMs > 0)
    {
        if (waitOrClientGone (connection, reply.hang ? -1 : reply.delayMs))
        {
            noteClientGone();
            return;
        }

        // The wait also returns false when the server is stopping, and then no reply may be
        // started.
        if (threadShouldExit())
            return;
    }

    juce::String extraHeaders;

    for (const auto& line : reply.headers)
        extraHeaders << line << "\r\n";

    juce::String head;
    head << "HTTP/1.1 " << reply.status << " Reply\r\n";

    if (reply.headersFirst)
        head << extraHeaders;

    // The length counts UTF-8 bytes, not characters: "é" counts as 2.
    if (! reply.withoutLength)
        head << "Content-Length: " << (int) reply.body.getNumBytesAsUTF8() << "\r\n";

    head << "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";

    if (! reply.headersFirst)
        head << extraHeaders;

    head << "\r\n";

    juce::MemoryBlock bytes (head.toRawUTF8(), head.getNumBytesAsUTF8());
    bytes.append (reply.body.toRawUTF8(), reply.body.getNumBytesAsUTF8());

    // A large reply leaves send() in parts.
    for (size_t sent = 0; sent < bytes.getSize();)
    {
        if (threadShouldExit())
            return;

        if (connection.waitUntilReady (false, 20) != 1)
            continue;

        const auto numSent = connection.write (static_cast<const char*> (bytes.getData()) + sent,
                                               (int) juce::jmin ((size_t) 65536, bytes.getSize() - sent));

        if (numSent <= 0)
        {
            noteClientGone();
            return;
        }

        // A write may take fewer bytes than offered, so the position moves by what was really
        // sent. Of 100000 bytes, the first write offers 65536 and, if all are taken, the second
        // 34464.
        sent += (size_t) numSent;
    }
}

} // namespace vn::test

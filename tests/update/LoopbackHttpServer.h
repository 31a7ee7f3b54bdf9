#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vn::test
{

/** A small HTTP/1.1 server on 127.0.0.1 and a free port, for the update check's tests.

    It serves one connection at a time, with the reply set for the request's path (404
    when none is set). Replies can wait before answering, never answer, or come without a
    length. Every request it reads is recorded.
*/
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        Reply (int statusToUse = 200, juce::String bodyToUse = {}, juce::StringArray headersToUse = {})
            : status (statusToUse),
              body (std::move (bodyToUse)),
              headers (std::move (headersToUse))
        {}

        Reply delayedBy (int ms) const
        {
            auto r = *this;
            r.delayMs = ms;
            return r;
        }
        Reply hanging() const
        {
            auto r = *this;
            r.hang = true;
            return r;
        }
        Reply withoutContentLength() const
        {
            auto r = *this;
            r.withoutLength = true;
            return r;
        }
        Reply withHeadersFirst() const
        {
            auto r = *this;
            r.headersFirst = true;
            return r;
        }

        int status = 200;
        juce::String body;
        /** Extra header lines, e.g. "Location: /b". */
        juce::StringArray headers;
        /** Wait this long before answering. */
        int delayMs = 0;
        /** Never answer; the connection stays open until the client closes it. */
        bool hang = false;
        /** Leave out Content-Length; the body then ends with the connection. */
        bool withoutLength = false;
        /** The extra header lines right after the status line, before the server's own. */
        bool headersFirst = false;
    };

    struct Request
    {
        juce::String method, target, userAgent;
        juce::StringArray headerLines;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }
    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    void setReply (const juce::String& path, Reply reply);

    std::vector<Request> getRequests() const;
    /** Waits until at least the given number of requests has arrived. */
    bool waitForRequests (int count, int timeoutMs) const;
    /** Waits until every connection the server took has been closed by the client or by the server. */
    bool waitUntilIdle (int timeoutMs) const;
    /** The number of connections whose client went away before the answer was complete. */
    int getNumClientsGone() const;

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool readRequest (juce::StreamingSocket& connection, Request& request);
    bool waitOrClientGone (juce::StreamingSocket& connection, int milliseconds);

    juce::StreamingSocket listener;
    int port = 0;

    mutable std::mutex lock;
    std::map<juce::String, Reply> replies;
    std::vector<Request> requests;
    int clientsGone = 0;
    bool busy = false;
    juce::WaitableEvent changed;
};

} // namespace vn::test

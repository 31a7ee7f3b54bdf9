/*
 * Carries out one GET over juce::WebInputStream: the factory returns a configured but unconnected
 * stream, and the caller's virtual calls then pass straight through to it.
 */
#include "update/UpdateTransfer.h"

namespace vn::pluginCore
{

namespace
{
    class WebTransfer final : public UpdateTransfer
    {
    public:
        // The false keeps the address's parameters, such as "tsid", in the query string rather
        // than in a request body.
        explicit WebTransfer (const Request& request)
            : stream (request.address, false)
        {
            // Options must be set before connect(), so the constructor sets them all; the CRLF
            // ends the header line.
            stream.withExtraHeaders ("User-Agent: " + request.userAgent + "\r\n");
            stream.withConnectionTimeout (request.connectionTimeoutMs);
            // Redirects are followed by the checker, where their targets are checked.
            stream.withNumRedirectsToFollow (0);
        }

        // No listener is passed, since it would only report upload progress and a GET sends no
        // body.
        bool connect() override { return stream.connect (nullptr); }
        bool isError() const override { return stream.isError(); }
        int getStatusCode() override { return stream.getStatusCode(); }
        juce::StringPairArray getResponseHeaders() override { return stream.getResponseHeaders(); }
        juce::int64 getTotalLength() override { return stream.getTotalLength(); }
        bool isExhausted() override { return stream.isExhausted(); }
        int read (void* destination, int maxBytes) override { return stream.read (destination, maxBytes); }
        void cancel() override { stream.cancel(); }

    private:
        juce::WebInputStream stream;
    };
} // namespace

std::unique_ptr<UpdateTransfer> UpdateTransfer::openWebRequest (const Request& request)
{
    return std::make_unique<WebTransfer> (request);
}

} // namespace vn::pluginCore

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vn::pluginCore
{

/** One HTTP GET of the update checker: the part of juce::WebInputStream that the checker
    uses, so that a test or a fuzzer can hand the checker's request loop answers without a
    network. The product always goes through openWebRequest.
*/
class UpdateTransfer
{
public:
    struct Request
    {
        juce::URL address;
        juce::String userAgent;
        int connectionTimeoutMs = 0;
    };

    /** Makes the transfer of one request, which connects only when asked to. */
    using Opener = std::function<std::unique_ptr<UpdateTransfer> (const Request&)>;

    /** A GET through juce::WebInputStream that follows no redirect itself. */
    static std::unique_ptr<UpdateTransfer> openWebRequest (const Request& request);

    virtual ~UpdateTransfer() = default;

    /** Sends the request and reads the answer's status line and headers; false when no answer came. */
    virtual bool connect() = 0;
    virtual bool isError() const = 0;
    virtual int getStatusCode() = 0;
    virtual juce::StringPairArray getResponseHeaders() = 0;
    /** The body length the answer declares, or -1 when it declares none. */
    virtual juce::int64 getTotalLength() = 0;
    virtual bool isExhausted() = 0;
    /** Up to maxBytes of the body; 0 or less at its end or on an error. */
    virtual int read (void* destination, int maxBytes) = 0;
    /** From any thread: a connect or read in progress returns at once, and later ones fail. */
    virtual void cancel() = 0;
};

} // namespace vn::pluginCore

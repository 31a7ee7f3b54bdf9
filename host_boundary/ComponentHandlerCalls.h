#pragma once

#include "MessagesForHost.h"

namespace vn::hostBoundary
{
/** MessagesForHost's calls into a VST3 host, made through the host's component handlers.

    Each call is prepared inside the gate and made outside it, holding the handler in a `Ptr` (the
    SDK's IPtr): the host may release the instance while the call is in the host. None is made
    while the host has given no handler. `Handler` is the SDK's IComponentHandler, `Handler2` its
    IComponentHandler2.
*/
template <template <typename> typename Ptr, typename Handler, typename Handler2>
class ComponentHandlerCalls : public MessagesForHost::Instance
{
public:
    std::function<void()> prepareDirtyMark() override
    {
        if (handlerForHostCalls() == nullptr)
            return {};

        return [handler2 = Ptr<Handler2> (handler2ForHostCalls())] { if (handler2 != nullptr) handler2->setDirty (true); };
    }

    std::function<void()> prepareRestart (juce::int32 flags) override
    {
        if (handlerForHostCalls() == nullptr)
            return {};

        return [handler = Ptr<Handler> (handlerForHostCalls()), flags] { handler->restartComponent (flags); };
    }

    std::function<void()> prepareEdit (const EditForHost& edit) override
    {
        if (handlerForHostCalls() == nullptr)
            return {};

        return [handler = Ptr<Handler> (handlerForHostCalls()), edit]
        {
            switch (edit.kind)
            {
                case EditForHost::Kind::begin:   handler->beginEdit (edit.id); break;
                case EditForHost::Kind::perform: handler->performEdit (edit.id, edit.value); break;
                case EditForHost::Kind::end:     handler->endEdit (edit.id); break;
            }
        };
    }

protected:
    /** Inside the gate: the host's handlers, null where it has given none. */
    virtual Handler* handlerForHostCalls() const = 0;
    virtual Handler2* handler2ForHostCalls() const = 0;
};
} // namespace vn::hostBoundary

#pragma once

#include "MessagesForHost.h"

namespace vn::hostBoundary
{
/** MessagesForHost's calls into a VST3 host, made through the host's component handlers.

    Each call is prepared inside the gate and made outside it, holding the handler in a `Ptr` (the
    SDK's IPtr): the host may release the instance while the call is in the host. None is made
    while the host has given no handler. `Controller` is the SDK's EditController, `Handler` its
    IComponentHandler, `Handler2` its IComponentHandler2.
*/
template <typename Controller, template <typename> typename Ptr, typename Handler, typename Handler2>
class ComponentHandlerCalls : public MessagesForHost::Instance
{
public:
    /** `controllerIn` is the instance itself, whose handler it reads and whose values it sets. */
    explicit ComponentHandlerCalls (Controller* controllerIn)
        : controller (*controllerIn)
    {}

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

    /** Through the SDK controller's own setter: this is inside the gate already, which the
        controller's override would enter again.
    */
    void valueGoesToHost (const EditForHost& perform) override
    {
        controller.Controller::setParamNormalized (perform.id, perform.value);
    }

protected:
    /** Inside the gate: the host's IComponentHandler2, null where it has given none. The SDK's
        controller keeps it to itself.
    */
    virtual Handler2* handler2ForHostCalls() const = 0;

private:
    /** Inside the gate: the host's handler, null where it has given none. */
    Handler* handlerForHostCalls() const { return controller.getComponentHandler(); }

    Controller& controller;
};
} // namespace vn::hostBoundary

#include "HostDrivenEventLoop.h"

#include "PluginCodeGate.h"

namespace vn::hostBoundary
{
HostDrivenEventLoop::HostDrivenEventLoop()
{
    // Inside the gate, so that a message the plug-in's thread is running finishes as the message
    // thread's, unless it is in the host: that is not waited for (see MessageThread).
    const ScopedPluginCodeEntry entry;
    messageThread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

HostDrivenEventLoop::~HostDrivenEventLoop()
{
    messageThread->start();
}

void HostDrivenEventLoop::processPendingEvents()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    dispatchNextMessageInsidePluginCodeGate();
}
} // namespace vn::hostBoundary

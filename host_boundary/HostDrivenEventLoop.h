#pragma once

#include "MessageThread.h"

namespace vn::hostBoundary
{
/** The message loop while a host drives it from its UI thread (an LV2 host's idle calls): the
    plug-in's own message thread stops for as long as this lives, and starts again after.
*/
class HostDrivenEventLoop
{
public:
    HostDrivenEventLoop();
    ~HostDrivenEventLoop();

    /** One turn of the loop: the messages pending when it began. A host calls this from its UI
        thread at its own pace, and it must return however fast new messages come (an editor's
        updates of parameters automated on the audio thread, a timer due again after a long
        repaint).
    */
    void processPendingEvents();

private:
    juce::SharedResourcePointer<MessageThread> messageThread;

    JUCE_DECLARE_NON_COPYABLE (HostDrivenEventLoop)
    JUCE_DECLARE_NON_MOVEABLE (HostDrivenEventLoop)
};
} // namespace vn::hostBoundary

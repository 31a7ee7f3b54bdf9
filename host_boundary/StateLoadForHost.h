#pragma once

#include "MessagesForHost.h"

namespace vn::hostBoundary
{
/** A host's load of a VST3 controller's state (setComponentState), as the host is told of it.

    Made inside the gate as the load begins, it withdraws what the load replaces
    (MessagesForHost::withdrawWhatALoadReplaces). Each value goes to the controller through set(),
    which notes whether it changed. postValuesRestartIfNeeded() then posts the values restart only
    where the host needs one (MessagesForHost::restartForLoadedValues): posted, not called, as the
    host is inside its own state or preset load and may hold the lock its restartComponent waits
    for (Ardour 7 hangs). The values are already in place for a host that reads them at once.
*/
class StateLoadForHost
{
public:
    StateLoadForHost (MessagesForHost& messagesIn, juce::int32 valuesFlagIn)
        : messages (messagesIn),
          valuesFlag (valuesFlagIn)
    {
        messages.withdrawWhatALoadReplaces (valuesFlag);
    }

    /** Sets a value through the controller's own setParamNormalized. */
    template <typename Controller, typename Id, typename Value>
    void set (Controller& controller, Id id, Value value)
    {
        anyValueChanged |= controller.getParamNormalized (id) != value;
        controller.setParamNormalized (id, value);
    }

    void postValuesRestartIfNeeded() { messages.restartForLoadedValues (valuesFlag, anyValueChanged); }

private:
    MessagesForHost& messages;
    const juce::int32 valuesFlag;
    bool anyValueChanged = false;

    JUCE_DECLARE_NON_COPYABLE (StateLoadForHost)
    JUCE_DECLARE_NON_MOVEABLE (StateLoadForHost)
};
} // namespace vn::hostBoundary

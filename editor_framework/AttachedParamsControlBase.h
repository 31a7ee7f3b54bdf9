#pragma once

#include "editor_framework/MessageThreadMailbox.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vn::pluginCore
{

/** Listens to several parameters of a tree and hands each change to the control on the
    message thread: at once when the change is made there, otherwise through a lock-free
    mailbox with one slot per parameter, fixed at construction. The listener may be called
    on a host's audio thread; it never locks, allocates or posts a message.
*/
class AttachedParamsControlBase : public juce::AudioProcessorValueTreeState::Listener
{
public:
    AttachedParamsControlBase (juce::AudioProcessorValueTreeState& state, const juce::StringArray& parameterIDs);
    ~AttachedParamsControlBase() override;

    /** Any thread. The value is in the parameter's own units. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Message thread: applies the changes that are still waiting. */
    void handleAsyncUpdate() { pending.deliverPending(); }

    /** Message thread: applies one parameter value to the control. */
    virtual void setValue (const juce::String& parameterID, float value) = 0;

    bool isUpdatePending() const noexcept;

protected:
    juce::AudioProcessorValueTreeState& state;
    const juce::StringArray parameterIDs;

private:
    MessageThreadMailbox pending;

    JUCE_DECLARE_NON_COPYABLE (AttachedParamsControlBase)
};

} // namespace vn::pluginCore

#pragma once

#include "editor_framework/MessageThreadMailbox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vn::pluginCore
{

/** Links a control to one parameter, in both directions, with host gestures.

    Plays the part of juce::ParameterAttachment, but a change made on another thread (a
    host automating on its audio thread) is handed over through a MessageThreadMailbox:
    the listener never locks, allocates or posts a message. Changes made on the message
    thread reach the callback at once.

    Values are in the parameter's own units. Every write that reaches the parameter is
    part of a host gesture: outside an open gesture a write is a complete gesture of its
    own. Message thread only, apart from the parameter listener.
*/
class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterLink (juce::RangedAudioParameter& parameter,
                   std::function<void (float)> parameterChangedCallback,
                   juce::UndoManager* undoManager = nullptr);
    ~ParameterLink() override;

    /** Sends the parameter's current value to the callback now. */
    void sendInitialUpdate();

    /** One complete gesture (a new undo transaction, begin, value, end) when the value differs. */
    void setValueAsCompleteGesture (float newPlainValue);

    /** Opens a gesture (with a new undo transaction) unless one is open already. */
    void beginGesture();
    /** Within an open gesture sends the value when it differs; otherwise a complete gesture. */
    void setValueAsPartOfGesture (float newPlainValue);
    /** Closes the gesture opened by beginGesture; nothing when none is open. */
    void endGesture();

    bool isGestureOpen() const noexcept { return gestureDepth > 0; }
    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    bool differsFromParameter (float normalisedValue) const;
    void deliver (float normalisedValue);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager = nullptr;
    std::function<void (float)> setValue;
    int gestureDepth = 0;
    MessageThreadMailbox mailbox { 1, [this] (int, float value) { deliver (value); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};

} // namespace vn::pluginCore

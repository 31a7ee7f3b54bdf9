#include "editor_framework/ParameterLink.h"

#include "core/ApproxEqual.h"

namespace vn::pluginCore
{

ParameterLink::ParameterLink (juce::RangedAudioParameter& parameterToUse,
                              std::function<void (float)> parameterChangedCallback,
                              juce::UndoManager* undoManagerToUse)
    : parameter (parameterToUse),
      undoManager (undoManagerToUse),
      setValue (std::move (parameterChangedCallback))
{
    parameter.addListener (this);
}

ParameterLink::~ParameterLink()
{
    parameter.removeListener (this);

    // A control going away in the middle of a drag must not leave the host's gesture open.
    if (gestureDepth > 0)
        parameter.endChangeGesture();
}

void ParameterLink::sendInitialUpdate()
{
    mailbox.cancel (0);
    deliver (parameter.getValue());
}

void ParameterLink::setValueAsCompleteGesture (float newPlainValue)
{
    const auto normalised = parameter.convertTo0to1 (newPlainValue);

    if (! differsFromParameter (normalised))
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void ParameterLink::beginGesture()
{
    if (gestureDepth++ > 0)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    parameter.beginChangeGesture();
}

void ParameterLink::setValueAsPartOfGesture (float newPlainValue)
{
    if (gestureDepth == 0)
    {
        setValueAsCompleteGesture (newPlainValue);
        return;
    }

    const auto normalised = parameter.convertTo0to1 (newPlainValue);

    if (differsFromParameter (normalised))
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::endGesture()
{
    if (gestureDepth == 0 || --gestureDepth > 0)
        return;

    parameter.endChangeGesture();
}

bool ParameterLink::differsFromParameter (float normalisedValue) const
{
    return ! vn::approxEqual (parameter.getValue(), normalisedValue);
}

void ParameterLink::parameterValueChanged (int, float newValue)
{
    // Any thread; on the audio thread a post: atomic operations, and on the first post after the
    // mailboxes' poller went to sleep the eventfd write that wakes it (a system call that never blocks).
    mailbox.postOrDeliver (0, newValue);
}

void ParameterLink::deliver (float normalisedValue)
{
    if (setValue != nullptr)
        setValue (parameter.convertFrom0to1 (normalisedValue));
}

} // namespace vn::pluginCore

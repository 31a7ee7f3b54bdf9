/*
 * Turns each parameter change into a slot number for the mailbox, whose callback turns the slot
 * back into the ID and calls setValue.
 */
#include "editor_framework/AttachedParamsControlBase.h"

namespace vn::pluginCore
{

// The mailbox is sized from parameterIDs, so that member must stay declared before it. A slot is
// the ID's position in this list, which is const and keeps the mapping stable.
AttachedParamsControlBase::AttachedParamsControlBase (juce::AudioProcessorValueTreeState& stateToUse,
                                                      const juce::StringArray& parameterIDsToUse)
    : state (stateToUse),
      parameterIDs (parameterIDsToUse),
      pending (parameterIDs.size(), [this] (int slot, float value) { setValue (parameterIDs[slot], value); })
{
    for (const auto& id : parameterIDs)
        state.addParameterListener (id, this);
}

AttachedParamsControlBase::~AttachedParamsControlBase()
{
    for (const auto& id : parameterIDs)
        state.removeParameterListener (id, this);
}

void AttachedParamsControlBase::parameterChanged (const juce::String& parameterID, float newValue)
{
    pending.postOrDeliver (parameterIDs.indexOf (parameterID), newValue);
}

bool AttachedParamsControlBase::isUpdatePending() const noexcept
{
    for (int i = 0; i < pending.getNumSlots(); ++i)
        if (pending.isPending (i))
            return true;

    return false;
}

} // namespace vn::pluginCore

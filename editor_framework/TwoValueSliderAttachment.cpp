/*
 * Keeps the two thumbs of a range slider and two parameters in step. Parameter changes arrive in
 * setValue, which moves a thumb; slider changes reach writeBack, which compares both thumbs with
 * their parameters and writes those that differ. During a drag, gestures stay open across writes
 * and gestureOpen tracks them until the drag ends or the object is destroyed. The flags
 * followingParameter and writingBack keep the two directions from triggering each other.
 */
#include "editor_framework/TwoValueSliderAttachment.h"

#include <array>

namespace vn::pluginCore
{

// Slot 0 stands for the minimum thumb and ids[0], slot 1 for the maximum thumb and ids[1]. A
// missing ID reads as an empty string, for which parameterOf returns null.
class TwoValueSliderAttachment::Pimpl : public AttachedParamsControlBase,
                                        private juce::Slider::Listener
{
public:
    Pimpl (juce::AudioProcessorValueTreeState& stateToUse, const juce::StringArray& ids, juce::Slider& sliderToUse)
        : AttachedParamsControlBase (stateToUse, ids),
          slider (sliderToUse),
          minParameterID (ids[0]),
          maxParameterID (ids[1])
    {
        if (auto* minParameter = state.getParameter (minParameterID))
        {
            const auto range = state.getParameterRange (minParameterID);
            slider.setRange (range.start, range.end, range.interval);
            slider.setSkewFactor (range.skew, range.symmetricSkew);

            slider.textFromValueFunction = [minParameter] (double value) {
                return minParameter->getText (minParameter->convertTo0to1 ((float) value), 0);
            };
            slider.valueFromTextFunction = [minParameter] (const juce::String& text) {
                return (double) minParameter->convertFrom0to1 (minParameter->getValueForText (text));
            };
        }

        // The range is set by now, so the current values are not clamped to the slider's earlier
        // range. The listener is added afterwards, so loading them writes nothing back.
        for (const auto& id : parameterIDs)
            if (auto* value = state.getRawParameterValue (id))
                parameterChanged (id, value->load());

        slider.addListener (this);
    }

    ~Pimpl() override
    {
        slider.removeListener (this);
        // If the object goes away in the middle of a drag, the host still gets the end of each
        // gesture it saw begin.
        endOpenGestures();
    }

    void setValue (const juce::String& parameterID, float value) override
    {
        // A thumb following its parameter writes nothing back, not even a thumb it nudges:
        // that write would overwrite host automation of the other parameter still on its way.
        const juce::ScopedValueSetter<bool> following (followingParameter, true);

        // The last argument lets a thumb push the other one: with thumbs at 2 and 5, a new minimum
        // of 7 moves the maximum to 7 too. The notification is synchronous so that it arrives
        // while followingParameter is still set.
        if (parameterID == minParameterID)
            slider.setMinValue (value, juce::sendNotificationSync, true);
        else if (parameterID == maxParameterID)
            slider.setMaxValue (value, juce::sendNotificationSync, true);
    }

private:
    juce::RangedAudioParameter* parameterOf (int slot) const
    {
        const auto& id = slot == 0 ? minParameterID : maxParameterID;
        return id.isEmpty() ? nullptr : state.getParameter (id);
    }

    void sliderValueChanged (juce::Slider*) override
    {
        if (juce::ModifierKeys::currentModifiers.isRightButtonDown())
            return;

        writeBack();
    }

    void sliderDragStarted (juce::Slider*) override
    {
        // One transaction for the whole drag lets it be undone as one step.
        if (state.undoManager != nullptr)
            state.undoManager->beginNewTransaction();

        dragging = true;
        draggedThumb = slider.getThumbBeingDragged();
        // JUCE numbers the minimum thumb 1 and the maximum thumb 2.
        openGesture (draggedThumb == 1 ? 0 : 1);
    }

    void sliderDragEnded (juce::Slider*) override
    {
        // A range slider reports drag moves asynchronously: write what is still unsent
        // before the gesture closes.
        writeBack();
        endOpenGestures();
        // Cleared last, because the writeBack above must still use the drag's open gestures
        // instead of making complete ones of its own.
        dragging = false;
    }

    void writeBack()
    {
        // Setting a parameter can move the slider again before the call returns, which would
        // re-enter this method.
        if (writingBack || followingParameter)
            return;

        const juce::ScopedValueSetter<bool> writing (writingBack, true);

        std::array<float, 2> newValues {};
        std::array<bool, 2> changed {};

        // Both thumbs are read before either parameter is written, so the first write cannot alter
        // what the second is compared with.
        for (int slot = 0; slot < 2; ++slot)
        {
            auto* parameter = parameterOf (slot);

            if (parameter == nullptr)
                continue;

            const auto& id = slot == 0 ? minParameterID : maxParameterID;
            const auto plain = slot == 0 ? slider.getMinValue() : slider.getMaxValue();
            // The comparison uses normalised values: a thumb at 25 in a linear range of 0 to 100
            // becomes 0.25. It is approximate so that float rounding alone does not count as a
            // change.
            newValues[(size_t) slot] = state.getParameterRange (id).convertTo0to1 ((float) plain);
            changed[(size_t) slot] = ! juce::approximatelyEqual (parameter->getValue(), newValues[(size_t) slot]);
        }

        if (! changed[0] && ! changed[1])
            return;

        // A drag has begun its transaction already, and another one here would split it into
        // several undo steps.
        if (! dragging && state.undoManager != nullptr)
            state.undoManager->beginNewTransaction();

        for (int slot = 0; slot < 2; ++slot)
        {
            if (! changed[(size_t) slot])
                continue;

            // Cannot be null here, since changed is set only for a slot that has a parameter.
            auto* parameter = parameterOf (slot);

            if (dragging)
            {
                // Does nothing for the dragged thumb, whose gesture is open; for a nudged thumb it
                // opens one at its first change.
                openGesture (slot);
                parameter->setValueNotifyingHost (newValues[(size_t) slot]);
            }
            else
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (newValues[(size_t) slot]);
                parameter->endChangeGesture();
            }
        }
    }

    void openGesture (int slot)
    {
        if (gestureOpen[(size_t) slot])
            return;

        if (auto* parameter = parameterOf (slot))
        {
            parameter->beginChangeGesture();
            // Set only after a begin was really sent, so each end has its begin.
            gestureOpen[(size_t) slot] = true;
        }
    }

    void endOpenGestures()
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            if (gestureOpen[(size_t) slot])
            {
                // Cleared before the call, so that a nested call cannot end the same gesture
                // twice.
                gestureOpen[(size_t) slot] = false;

                if (auto* parameter = parameterOf (slot))
                    parameter->endChangeGesture();
            }
        }
    }

    juce::Slider& slider;
    int draggedThumb = 0;
    const juce::String minParameterID, maxParameterID;

    bool dragging = false;
    bool writingBack = false;
    bool followingParameter = false;
    std::array<bool, 2> gestureOpen {};
};

//==============================================================================
TwoValueSliderAttachment::TwoValueSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                    const juce::StringArray& parameterIDs,
                                                    juce::Slider& slider)
    : pimpl (std::make_unique<Pimpl> (state, parameterIDs, slider))
{}

// Defined here because unique_ptr needs the complete Pimpl to delete it, and the header only
// declares that class.
TwoValueSliderAttachment::~TwoValueSliderAttachment() = default;

} // namespace vn::pluginCore

#pragma once

#include "ProcessorTestSupport.h"

#include "editor_framework/MessageThreadMailbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vn::test
{

/** Values a control shows equal what was set, within display rounding. */
inline bool near (double a, double b) { return std::abs (a - b) < 1.0e-3; }

/** A processor as the host gets it, with clean settings, for tests of controls bound to it. */
struct ProcessorFixture : ::testing::Test
{
    ScopedCleanSettings settings;
    std::unique_ptr<Zorch2::PluginAudioProcessor> processor = makeProcessor();

    juce::RangedAudioParameter& param (const juce::String& id) { return parameter (*processor, id); }
};

/** Runs the message loop until the controls' shared delivery timer has handed over everything
    posted to any mailbox before this call (mailboxes are delivered in one tick, in the order
    they were made, so a marker posted to a new one arrives last). */
inline bool deliverMailboxes()
{
    bool arrived = false;
    pluginCore::MessageThreadMailbox marker (1, [&arrived] (int, float) { arrived = true; });
    marker.post (0, 1.0f);
    return pollUntil ([&arrived] { return arrived; }, messageLoopDeadline, serveMessageLoop) && deliverPostedMessages();
}

/** Runs the message loop until a timer of the given period has fired this many times, so that
    a component polling at that period has had as many turns. */
inline bool letTimerTicksPass (int ticks, int periodMs)
{
    struct Ticker : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } ticker;

    ticker.startTimer (periodMs);
    return pollUntil ([&ticker, ticks] { return ticker.count >= ticks; }, messageLoopDeadline, serveMessageLoop);
}

/** What a host sees of one parameter: "begin", "value <plain>" and "end", in order. */
class HostGestureRecorder : private juce::AudioProcessorListener
{
public:
    HostGestureRecorder (juce::AudioProcessor& processorToWatch, juce::RangedAudioParameter& parameterToWatch)
        : processor (processorToWatch),
          parameter (parameterToWatch)
    {
        processor.addListener (this);
    }

    ~HostGestureRecorder() override { processor.removeListener (this); }

    std::vector<std::string> events;

    void clear() { events.clear(); }

    /** Drops each begin followed at once by its end: a press that wrote nothing. */
    void removeEmptyGestures()
    {
        for (size_t i = 0; i + 1 < events.size();)
        {
            if (events[i] == "begin" && events[i + 1] == "end")
                events.erase (events.begin() + (long) i, events.begin() + (long) i + 2);
            else
                ++i;
        }
    }

    /** True when the events are exactly begin, at least one value, end. */
    bool isOneCompleteGesture() const
    {
        return events.size() >= 3 && events.front() == "begin" && events.back() == "end"
               && std::all_of (events.begin() + 1, events.end() - 1,
                               [] (const auto& e) { return e.rfind ("value", 0) == 0; });
    }

    std::string text() const
    {
        std::string s;
        for (const auto& e : events)
            s += e + "; ";
        return s;
    }

private:
    bool isMine (int index) const { return index == parameter.getParameterIndex(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        if (isMine (index))
            events.push_back ("value " + juce::String (parameter.convertFrom0to1 (newValue), 3).toStdString());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (isMine (index))
            events.push_back ("begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (isMine (index))
            events.push_back ("end");
    }

    juce::AudioProcessor& processor;
    juce::RangedAudioParameter& parameter;
};

/** A mouse event of the main mouse source on a component, for driving handlers directly in
    tests that run without a display.
*/
inline juce::MouseEvent mouseEventOn (juce::Component& component,
                                      juce::Point<float> position,
                                      juce::ModifierKeys mods,
                                      int numberOfClicks = 1,
                                      bool wasDragged = false,
                                      juce::Point<float> mouseDownPosition = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
                             wasDragged ? mouseDownPosition : position, juce::Time::getCurrentTime(), numberOfClicks,
                             wasDragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

} // namespace vn::test

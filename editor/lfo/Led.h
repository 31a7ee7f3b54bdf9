#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vn::Zorch2
{

/** A round LED split into one pie sector per channel, clockwise from twelve o'clock: with two
    channels the left channel lights the left half and the right channel the right half.
*/
class Led : public juce::Component,
            public juce::SettableTooltipClient
{
public:
    static constexpr int maxChannels = 8;

    /** numChannels is clamped to 1..maxChannels. */
    explicit Led (int numChannels = 2);
    ~Led() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Each repaints only when the colour differs from the stored one. */
    void setChannelColour (int channel, juce::Colour colour);
    void setBackgroundColour (juce::Colour colour);

    int getNumChannels() const noexcept { return numChannels; }
    juce::Colour getChannelColour (int channel) const noexcept;

private:
    const int numChannels;
    juce::Path outline;
    std::array<juce::Path, maxChannels> sectors;
    juce::Colour backgroundColour { 0xff1e1e1e };
    juce::Colour ellipseColour { 0xff1a1a1a };
    std::array<juce::Colour, maxChannels> channelColours {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Led)
};

} // namespace vn::Zorch2

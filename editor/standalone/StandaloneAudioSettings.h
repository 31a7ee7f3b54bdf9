#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace vn::Zorch2
{

/** The content of the standalone program's audio settings dialog: the device selector and,
    when the effect could feed its output back into its input, the choice to mute the input.
*/
class StandaloneAudioSettings : public juce::Component
{
public:
    StandaloneAudioSettings (juce::AudioDeviceManager&,
                             int maxInputChannels,
                             int maxOutputChannels,
                             bool showMidiOutput,
                             juce::Value muteInput,
                             bool canFeedBack);
    ~StandaloneAudioSettings() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    /** Takes the height the device selector wants at the current width. */
    void setToRecommendedSize();

private:
    int getExtraHeight() const;

    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label muteLabel { {}, TRANS ("Feedback Loop:") };
    juce::ToggleButton muteButton { TRANS ("Mute audio input") };
    const bool canFeedBack;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneAudioSettings)
};

} // namespace vn::Zorch2
